// The country pane and its flow item in the real window, headless: the
// suggested country comes first and is chosen, the separator cannot be
// chosen (by click or by the arrow keys), Continue needs a real country, and
// leaving forward commits through the model and the daemon client.

#include "flow/state/SetupStateManager.h"
#include "intl/country/CountryController.h"
#include "intl/country/CountryFlowItem.h"
#include "intl/country/CountryList.h"
#include "intl/country/CountryManager.h"
#include "platform/foundation/StringTable.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TableView.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeFrankenDrummetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Codes = std::vector<std::string>;

// Fixture that runs the real flow item and the real country model inside a PaneHarness whose other
// neighbours are fakes. A test calls show() first, since pane(), table(), chosenCode() and model()
// all read what it creates. The preferred languages and the preferences home belong to the whole
// process, so the constructor sets them and the destructor puts them back for the next test.
class CountryPane : public ::testing::Test {
protected:
    CountryPane() {
        platform::StringTable::setPreferredLanguages({"en-US"});
        platform::Preferences::setCurrentUserHome("/var/setup");
    }
    ~CountryPane() override {
        platform::StringTable::setPreferredLanguages({});
        platform::Preferences::resetProcessState();
    }

    // The real item over the real model, whose suggestions are `guesses`.
    bool show(Codes guesses) {
        harness.neighbours.country.reset();
        auto drummet = drummet_;
        // The flow calls make later, so the model does not exist yet. The outer pointer is shared
        // by the lambda and the fixture, and model() can read through it whatever make stores.
        auto model = std::make_shared<std::shared_ptr<CountryManager>>();
        model_ = model;
        HXFlowItemDescriptor descriptor = CountryFlowItem::descriptor();
        // The init capture copies the original make before the assignment replaces it, so the
        // wrapper calls the item's own factory and not itself. The model and the drummet manager
        // go into the state before that call, because the item is made from the state.
        descriptor.make = [drummet, model, guesses, make = descriptor.make](
                              const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
            CountryManager::Sources sources;
            sources.languageChooserGuesses = [guesses] { return std::optional<Codes>(guesses); };
            *model = std::make_shared<CountryManager>(state->systemAdministration(), sources);
            state->setCountryManager(*model);
            state->setDrummetManager(drummet);
            return make(state);
        };
        return harness.show(std::move(descriptor)) && harness.waitForIdlePane(CountryController::kIdentifier);
    }

    CountryController& pane() { return dynamic_cast<CountryController&>(*harness.pane()); }
    platform::ui::TableView& table() {
        return *harness.driver.find<platform::ui::TableView>(CountryController::kTableIdentifier);
    }
    std::string chosenCode() { return CountryList::codeOf(pane().userSelectedCountry()); }
    std::shared_ptr<CountryManager> model() { return *model_; }

    PaneHarness harness;
    std::shared_ptr<fakes::FakeFrankenDrummetManager> drummet_ = std::make_shared<fakes::FakeFrankenDrummetManager>();
    std::shared_ptr<std::shared_ptr<CountryManager>> model_;
};

TEST_F(CountryPane, TheFirstSuggestionIsChosenAndTheSeparatorNeverIs) {
    ASSERT_TRUE(show({"DE", "AT"}));
    EXPECT_EQ(chosenCode(), "DE");
    EXPECT_TRUE(harness.driver.isEnabled(PaneHarness::kContinueButton));
    // Two suggestions fill rows 0 and 1, which puts the separator at row 2 and the full list from
    // row 3.
    ASSERT_TRUE(CountryList::isSeparator(pane().rows().at(2)));

    // A click on the separator is refused and the choice stays.
    harness.driver.selectRow(CountryController::kTableIdentifier, 2);
    harness.driver.runUntilIdle();
    EXPECT_EQ(chosenCode(), "DE");
    // Neither the suggestion chosen at the start nor the refused click counts as a change made by
    // the person.
    EXPECT_FALSE(pane().selectionDidChange());

    // The arrow keys pass over it, both ways.
    ASSERT_TRUE(harness.driver.selectRow(CountryController::kTableIdentifier, 1));
    EXPECT_TRUE(pane().selectionDidChange());
    // sendKey names no view, so the table takes the focus before the arrow keys are sent.
    table().window()->makeFirstResponder(&table());
    ASSERT_TRUE(harness.driver.sendKey(platform::ui::Key::Down));
    EXPECT_EQ(table().selectedRow(), 3);
    ASSERT_TRUE(harness.driver.sendKey(platform::ui::Key::Up));
    EXPECT_EQ(table().selectedRow(), 1);
    EXPECT_EQ(chosenCode(), "AT");

    // Without a real country Continue is disabled and asks nothing (the
    // table keeps a row chosen; emptied here to see the rule).
    table().allowsEmptySelection.set(true);
    table().deselectAll();
    harness.driver.runUntilIdle();
    EXPECT_FALSE(harness.driver.isEnabled(PaneHarness::kContinueButton));
    EXPECT_EQ(harness.completions(), 0u);
}

TEST_F(CountryPane, ContinueCommitsTheChosenCountryOnceThroughTheModelAndTheDaemon) {
    ASSERT_TRUE(show({"DE", "AT"}));
    EXPECT_TRUE(harness.neighbours.multilingual->calls.contains("setLanguageOrder none"));
    const auto& rows = pane().rows();
    long italy = -1;
    // The search starts at row 3, past the two suggestions and the separator. If Italy is missing,
    // italy stays -1 and the ASSERT_GT below stops the test before a row is selected.
    for (std::size_t row = 3; row < rows.size(); ++row)
        if (CountryList::codeOf(rows[row]) == "IT") italy = static_cast<long>(row);
    ASSERT_GT(italy, 3);
    ASSERT_TRUE(harness.driver.selectRow(CountryController::kTableIdentifier, italy));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    harness.settle();

    EXPECT_EQ(CountryList::codeOf(model()->userSelectedCountry()), "IT");
    // IT was not among the guesses DE and AT, so the model must not record it as a suggested
    // country.
    EXPECT_FALSE(model()->userSelectedSuggestedCountry());
    const auto daemon = harness.neighbours.systemAdministration->calls.lines();
    const std::vector<std::string> writes{
        "writeMachineDefaults arvenel.global Country=IT,corvane.CorvaneModemSettingTool.LastCountryCode=IT",
        "writeMachineDefaults arvenel.global CorvaneLocale=en_IT",
        "writeMachineDefaults arvenel.global CorvaneLanguages=<value>"};
    // A count of exactly 1 catches a write that is missing as well as one made twice.
    for (const auto& line : writes) EXPECT_EQ(std::count(daemon.begin(), daemon.end(), line), 1) << line;
    EXPECT_EQ(harness.neighbours.multilingual->calls.count("applyLanguageKeyboardDictationSettings"), 1u);
    platform::Preferences user(platform::Preferences::kAnyApplication, platform::PrefUser::Current);
    // The country also lands in the user's own preferences, read here under the home the
    // constructor set.
    EXPECT_EQ(user.stringValue("Country"), "IT");
}

TEST_F(CountryPane, EscapeCancelsAutoAdvanceAndBackReturnsToTheLanguageChooser) {
    ASSERT_TRUE(show({"FR"}));
    ASSERT_TRUE(harness.driver.sendKey(platform::ui::Key::Escape));
    harness.driver.runUntilIdle();
    EXPECT_TRUE(harness.neighbours.autoAdvance->calls.contains("cancelAutoAdvance"));

    ASSERT_TRUE(harness.driver.isShown(PaneHarness::kBackButton));
    ASSERT_TRUE(harness.press(PaneHarness::kBackButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    // Back ends the pane with Stay, and the return to the chooser goes through the drummet
    // manager.
    EXPECT_EQ(harness.completion(), Action::Stay);
    EXPECT_EQ(drummet_->calls.lines(), std::vector<std::string>{"goBackToLanguageChooser"});
    // Searching with rfind from position 0 can match only at the start of the line, so this is a
    // prefix test.
    for (const auto& line : harness.neighbours.systemAdministration->calls.lines())
        EXPECT_EQ(line.rfind("writeMachineDefaults", 0), std::string::npos) << "Back commits nothing: " << line;
}

}  // namespace
