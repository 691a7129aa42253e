// The summary, languages, keyboards and dictation panes shown headless in
// the real window by their real flow items over a fake multilingual model:
// what they show, the Add, Remove and reorder controls a person uses, and
// what leaving them forward hands to the model.

#include "app/panes/NavigateItem.h"
#include "intl/keyboards/MultilingualKeyboardController.h"
#include "intl/keyboards/MultilingualKeyboardFlowItem.h"
#include "intl/multilingual/MultilingualDictationController.h"
#include "intl/multilingual/MultilingualFlowItems.h"
#include "intl/multilingual/MultilingualLanguageController.h"
#include "intl/multilingual/MultilingualSetupController.h"
#include "platform/foundation/StringTable.h"
#include "platform/inputsources/InputSourceService.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/ui/controls/PopUpButton.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::Array;
using platform::Value;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Strings = std::vector<std::string>;

// Builds an entry of the shape the model deals in. The tests compare whole entries and their
// descriptions, so the label and the default flag count as well as the identifier.
Value language(const std::string& identifier, const std::string& label) {
    return Value::dictionary({{"languageIdentifier", identifier}, {"localizedLabel", label}, {"default", false}});
}

// The panes run inside the harness and talk to its fake model. A test fills the model first, then
// shows a flow item, works the controls, and finally reads the recorded calls to see what was
// handed over.
class MultilingualPanesTest : public ::testing::Test {
protected:
    MultilingualPanesTest() {
        // The harness points the resources at its root: bring ours along.
        std::filesystem::copy(sourceResources / "intl", harness.root.path() / "resources" / "intl",
                              std::filesystem::copy_options::recursive);
        // Copying a single file creates no directories, so the strings folder for "en" must
        // already exist under the harness root. An existing file of that name would make the copy
        // throw.
        std::filesystem::copy_file(sourceResources / "strings" / "en" / "Multilingual.plist",
                                   harness.root.path() / "resources" / "strings" / "en" / "Multilingual.plist");
        // The cache is cleared after the copy, since a table looked up before the file was in
        // place would otherwise still be used.
        platform::StringTable::clearCache();
        // A locale that needs multilingual setup, and a person who chose to customise.
        platform::locale::LanguageInfo::setCurrentLocaleIdentifier("fr_CA");
        model().setCustomized(true);
        // Choosing to customise is itself recorded as a call. It is cleared so that tests can
        // compare the complete list of calls with what the pane did.
        model().calls.clear();
    }
    ~MultilingualPanesTest() override { platform::locale::LanguageInfo::setCurrentLocaleIdentifier({}); }

    fakes::FakeMultilingualManager& model() { return *harness.neighbours.multilingual; }
    // Gives null when the pane on show is of another type, which is why each test asserts the
    // result before using it.
    template <typename Pane>
    std::shared_ptr<Pane> pane() {
        return std::dynamic_pointer_cast<Pane>(harness.pane());
    }
    // The wait starts only if the button could be pressed, so an unavailable Continue button fails
    // at once instead of waiting for a completion.
    bool leaveForward(std::size_t completions = 1) {
        return harness.press(PaneHarness::kContinueButton) && harness.waitForCompletions(completions);
    }

    // This must stay declared before the harness: members are built in order, and the harness
    // moves the resource root to its own directory. Declared later, it would name that directory
    // and the copies would have no source.
    const std::filesystem::path sourceResources = platform::StringTable::resourceRoot();
    PaneHarness harness;
};

TEST_F(MultilingualPanesTest, TheSummaryShowsEachProposalOnItsLinesAndOffersToCustomise) {
    model().languages = {language("fr-CA", "French (Canada)"), language("en-CA", "English (Canada)")};
    platform::inputsources::InputSource keyboard;
    keyboard.identifier = "xkb:ca";
    keyboard.localizedName = "French (Canada)";
    model().inputSources = {keyboard};
    ASSERT_TRUE(harness.show(MultilingualExpressFlowItem::descriptor()));
    auto summary = pane<MultilingualSetupController>();
    ASSERT_TRUE(summary);
    // No dictation list at all: the item stays, with an empty description.
    EXPECT_EQ(summary->itemDescriptions(), (Strings{"French (Canada)\nEnglish (Canada)", "French (Canada)", ""}));
    EXPECT_EQ(summary->alternateNavigateItem()->title(), "Customise Settings");
    EXPECT_FALSE(summary->alternateNavigateItem()->hidden());

    // The alternate button completes forward just as Continue does, so the action alone cannot
    // tell them apart. The difference lies in the model: the customised flag is set and the
    // proposals are not applied.
    ASSERT_TRUE(harness.press(PaneHarness::kAlternateButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(model().calls.contains("setCustomized 1"));
    EXPECT_EQ(model().calls.countOperation("applyLanguageKeyboardDictationSettings"), 0u);
}

TEST_F(MultilingualPanesTest, LanguagesAreRemovedAndReorderedBelowThePrimaryAndCommittedInTheOrderShown) {
    model().languages = {language("en-CA", "English (Canada)"), language("fr-CA", "French (Canada)"),
                         language("de-DE", "German (Germany)")};
    ASSERT_TRUE(harness.show(MultilingualLanguageFlowItem::descriptor()));
    auto languages = pane<MultilingualLanguageController>();
    ASSERT_TRUE(languages);
    EXPECT_TRUE(languages->draggingEnabled());
    EXPECT_TRUE(harness.driver.isShown(MultilingualListController::kHint));

    // The process's first preferred language ("en") is not in the list; the first row can still not move up.
    ASSERT_TRUE(harness.driver.selectRow("Language List", 2));
    // German moves from row 2 to row 1, giving en-CA, de-DE, fr-CA. It now stands directly below
    // the primary language, so Move Up is switched off.
    ASSERT_TRUE(harness.press(MultilingualLanguageController::kMoveUpButton));
    EXPECT_EQ(languages->selectedLanguages()[1], model().languages[2]);
    EXPECT_FALSE(harness.driver.isEnabled(MultilingualLanguageController::kMoveUpButton));
    EXPECT_FALSE(languages->acceptDrop(1, 0));  // nothing above the primary language

    // After the move row 2 is French, so removing it leaves en-CA and de-DE. With two languages
    // only one row could move and it has nowhere to go, so dragging and its hint disappear.
    ASSERT_TRUE(harness.driver.selectRow("Language List", 2));
    ASSERT_TRUE(harness.press(MultilingualListController::kRemoveButton));
    EXPECT_EQ(languages->selectedLanguages().size(), 2u);
    EXPECT_FALSE(languages->draggingEnabled());
    EXPECT_FALSE(harness.driver.isShown(MultilingualListController::kHint));

    ASSERT_TRUE(leaveForward());
    EXPECT_EQ(harness.completion(), Action::Forward);
    const auto calls = model().calls.lines();
    // Exactly two calls: the move and the removal stayed inside the pane until it was left, and
    // the order is set before it is applied.
    ASSERT_EQ(calls.size(), 2u);
    // The model's own list is unchanged, so its entries 0 and 2 are still en-CA and de-DE, the two
    // left in the pane.
    EXPECT_EQ(calls[0], "setLanguageOrder " + Value(Array{model().languages[0], model().languages[2]}).description());
    EXPECT_EQ(calls[1], "applyLanguageSettings");
}

TEST_F(MultilingualPanesTest, AKeyboardIsAddedFromTheChooserAndTheListIsCommittedOnContinueOnly) {
    auto service = std::make_shared<platform::inputsources::InputSourceService>();
    // The pane starts with a single real layout, taken from the same service that the flow item
    // receives.
    model().inputSources = {*service->sourceWithIdentifier("xkb:ca")};
    ASSERT_TRUE(harness.show(MultilingualKeyboardFlowItem::descriptor(service)));
    ASSERT_TRUE(pane<MultilingualKeyboardController>());
    // One source: it cannot be removed.
    ASSERT_TRUE(harness.driver.selectRow("Keyboard List", 0));
    EXPECT_FALSE(harness.driver.isEnabled(MultilingualListController::kRemoveButton));
    auto* chooser = harness.driver.find<platform::ui::PopUpButton>("Keyboard To Add");
    ASSERT_TRUE(chooser);
    const auto offered = chooser->itemTitles();
    // A keyboard already in the list is not offered again; the check goes by the localised name
    // because that is what the chooser shows.
    EXPECT_EQ(std::count(offered.begin(), offered.end(), service->sourceWithIdentifier("xkb:ca")->localizedName), 0);

    ASSERT_TRUE(harness.choose("Keyboard To Add", "German"));
    ASSERT_TRUE(harness.press(MultilingualListController::kAddButton));
    // With a second source in the list, Remove becomes available again.
    EXPECT_TRUE(harness.driver.isEnabled(MultilingualListController::kRemoveButton));
    EXPECT_EQ(model().calls.countOperation("setEnabledInputSources"), 0u);

    ASSERT_TRUE(leaveForward());
    // The first call comes from filling the pane when it was shown. The added keyboard goes to the
    // end of the list, behind the one that was there.
    EXPECT_EQ(model().calls.lines(),
              (Strings{"inputSourcesForCurrentLocale", "setEnabledInputSources xkb:ca xkb:de", "applyKeyboardSettings"}));
}

TEST_F(MultilingualPanesTest, DictationStartsEmptyWithoutLanguagesAndKeepsTheLastOne) {
    // The model supports two languages but proposes none, so the pane has something to offer and
    // nothing to show.
    model().supportedDictationLanguages = {language("fr-CA", "French (Canada)"), language("en-CA", "English (Canada)")};
    ASSERT_TRUE(harness.show(MultilingualDictationFlowItem::descriptor()));
    auto dictation = pane<MultilingualDictationController>();
    ASSERT_TRUE(dictation);
    EXPECT_TRUE(dictation->activeDictactionLanguageList().empty());
    EXPECT_FALSE(harness.driver.isEnabled(MultilingualListController::kRemoveButton));
    auto* chooser = harness.driver.find<platform::ui::PopUpButton>("Dictation Language To Add");
    ASSERT_TRUE(chooser);
    // The titles are in alphabetical order, although the model lists French first.
    EXPECT_EQ(chooser->itemTitles(), (Strings{"English (Canada)", "French (Canada)"}));

    ASSERT_TRUE(harness.choose("Dictation Language To Add", "French (Canada)"));
    ASSERT_TRUE(harness.press(MultilingualListController::kAddButton));
    // The language just added leaves the chooser, which is still the same control with new items.
    EXPECT_EQ(chooser->itemTitles(), Strings{"English (Canada)"});
    ASSERT_TRUE(harness.driver.selectRow("Dictation Language List", 0));
    // A selected row is not enough: the only dictation language left cannot be removed.
    EXPECT_FALSE(harness.driver.isEnabled(MultilingualListController::kRemoveButton));

    ASSERT_TRUE(leaveForward());
    EXPECT_EQ(model().calls.lines(),
              (Strings{"setPreferredDictationLanguages " + Value(Array{language("fr-CA", "French (Canada)")}).description(),
                       "applyDictationSettings"}));
}

}  // namespace
