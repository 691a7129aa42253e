// The tour of new features: the item's decisions as one table, and the pane
// in the real setup window over a scripted showcase, moved by Continue, Back,
// Skip and the player's own transitions.

#include "legal/newfeatures/NewFeaturesFlowItem.h"
#include "legal/newfeatures/NewFeaturesPageControl.h"
#include "legal/newfeatures/NewFeaturesShowcaseContentProtocol.h"
#include "legal/newfeatures/NewFeaturesTextView.h"
#include "legal/newfeatures/NewFeaturesViewController.h"

#include "ShowcaseFakes.h"
#include "app/panes/HXLogManager.h"
#include "flow/state/HXPerUserState.h"
#include "platform/accessibility/AccessibilityAnnouncer.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/controls/TextField.h"
#include "support/LogChecks.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeNewFeaturesShowcaseManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
using namespace showcase_fakes;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;
using Pane = NewFeaturesViewController;

// The state object's showcase manager, serving the content contract over a fake provider.
class FakeShowcaseContent : public fakes::FakeNewFeaturesShowcaseManager, public NewFeaturesShowcaseContentProtocol {
public:
    std::shared_ptr<platform::showcase::ShowcaseProvider> featuresProvider() override { return provider; }
    std::vector<ShowcaseContext> contexts() const override { return loaded; }
    // Passes the load on to the fake provider and stores the pages before answering, so a
    // completion that reads contexts() finds the new ones. On an error the earlier pages stay.
    void loadContexts(std::function<void(std::optional<platform::Error>)> completion) override {
        provider->loadContexts([&, completion](std::optional<platform::Error> error, std::vector<ShowcaseContext> pages) {
            if (!error) loaded = std::move(pages);
            completion(error);
        });
    }
    std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
    std::vector<ShowcaseContext> loaded;
};

std::vector<ShowcaseContext> threePages() {
    // One page for each kind of title: a real one makes a cover with title and body, while a
    // missing one and an empty one both have to show as a feature page with only the body.
    return {page("cover", "New in Kivora", "A look at what changed"), page("one", std::nullopt, "Widgets on the desktop"),
            page("two", "", "Notes that follow you")};
}

// Gives the user an earlier system version on record, which sets an upgraded account apart from a
// new one.
void makeEligible() {
    auto& state = HXPerUserState::currentPerUserState();
    state.setPreviousSystemVersion("15.7", std::nullopt);
    state.setInitialSetupProductVersion("15.7");
}

TEST(NewFeaturesFlowItem, RunsForAUserWhoGetsTheTourWhenPagesLoad) {
    struct Case {
        const char* name;
        bool eligible;
        std::optional<platform::Error> loadError;
        std::size_t pages;
        bool runs;
        const char* fault;
    };
    // Ineligibility is an ordinary answer and names no fault. An eligible user whose load fails or
    // brings no pages also gets no tour, but there a fault has to be logged.
    const Case cases[] = {
        {"eligible, three pages", true, std::nullopt, 3, true, nullptr},
        {"not eligible", false, std::nullopt, 3, false, nullptr},
        {"load fails", true, serviceError(), 0, false, "Error loading new features contexts: <Error domain: platform.showcase, code 2>"},
        {"no pages", true, std::nullopt, 0, false, "No error from loading asset, but contexts is empty."},
    };
    for (const Case& c : cases) {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        if (c.eligible) makeEligible();
        platform::log::Capture log;
        auto content = std::make_shared<FakeShowcaseContent>();
        content->provider->loadError = c.loadError;
        content->provider->pages = threePages();
        // Cuts the three pages down to the case's count; 0 leaves an empty list, which the
        // provider delivers without an error in the last case.
        content->provider->pages.resize(c.pages);
        NewFeaturesFlowItem item(HXPerUserState::currentPerUserState(), content);
        int replies = 0;
        // Starts as the opposite of the expected answer, so a reply that never comes cannot pass
        // for a correct one.
        bool answer = !c.runs;
        item.needsToRun([&](bool runs) {
            ++replies;
            answer = runs;
        });
        EXPECT_EQ(replies, 1) << c.name;
        EXPECT_EQ(answer, c.runs) << c.name;
        // Shows the order of the checks: an ineligible user is turned away before the provider is
        // asked for anything.
        EXPECT_EQ(content->provider->calls().size(), c.eligible ? 1u : 0u) << c.name << ": loads only when eligible";
        if (c.fault) {
            EXPECT_TRUE(testing_support::loggedFault(log, c.fault)) << c.name;
        }
    }
    HXPerUserState::resetCurrentPerUserStateForTesting();
}

TEST(NewFeaturesFlowItem, LeavingRecordsTheVersionSeenAndBackClearsIt) {
    HXPerUserState::resetCurrentPerUserStateForTesting();
    auto& state = HXPerUserState::currentPerUserState();
    NewFeaturesFlowItem item(state, std::make_shared<FakeShowcaseContent>());
    const std::string current = HXPerUserState::currentSystemProductVersion();
    struct Case {
        Navigation navigation;
        std::optional<std::string> recorded;
        Action action;
    };
    // Back is the odd one out: it clears the record, so the tour can be offered again. Next,
    // Alternate and Cancel record the current version and go forward.
    for (const Case& c : {Case{Navigation::Next, current, Action::Forward}, Case{Navigation::Back, std::nullopt, Action::Back},
                          Case{Navigation::Alternate, current, Action::Forward},
                          Case{Navigation::Cancel, current, Action::Forward}}) {
        // Seeds the opposite of the expected result: nothing where a version should be written,
        // and "1.0" where Back should clear it. An item that left the state untouched would fail
        // every case.
        state.setLastSeenNewFeaturesProductVersion(c.recorded ? std::nullopt : std::optional<std::string>("1.0"));
        int replies = 0;
        item.flowItemCompleted(c.navigation, [&](Action action) {
            ++replies;
            EXPECT_EQ(action, c.action);
        });
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(state.lastSeenNewFeaturesProductVersion(), c.recorded) << static_cast<int>(c.navigation);
    }
    HXPerUserState::resetCurrentPerUserStateForTesting();
}

class NewFeaturesPaneTest : public ::testing::Test {
protected:
    NewFeaturesPaneTest() {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        makeEligible();
        // The announcer is shared by the process, so texts spoken in an earlier test would
        // otherwise still be in its list.
        platform::accessibility::AccessibilityAnnouncer::shared().clear();
        // The tour's texts live in the subsystem's own table.
        std::filesystem::copy_file(ARVENEL_SOURCE_DIR "/resources/strings/en/Legal.plist",
                                   platform::StringTable::resourceRoot() / "strings" / "en" / "Legal.plist",
                                   std::filesystem::copy_options::overwrite_existing);
        // Has to follow the copy: a table cached earlier would hide the file just put in place.
        platform::StringTable::clearCache();
    }
    ~NewFeaturesPaneTest() override { HXPerUserState::resetCurrentPerUserStateForTesting(); }

    // Static because it runs while the harness member is being initialised, before the fixture is
    // complete. It puts this test's content in the place of the default showcase manager.
    static testing_support::FakeNeighbours neighboursWith(const std::shared_ptr<FakeShowcaseContent>& content) {
        auto neighbours = testing_support::FakeNeighbours::all();
        neighbours.showcase = content;
        return neighbours;
    }

    // Scripts the pages before the pane is shown, because the flow item loads them to decide
    // whether it runs. False means the pane did not appear, did not become idle or has another
    // type, so callers assert on the result before using the pane.
    bool show(std::vector<ShowcaseContext> pages) {
        content->provider->pages = std::move(pages);
        if (!harness.show(NewFeaturesFlowItem::descriptor(), {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}) ||
            !harness.waitForIdlePane(Pane::kIdentifier))
            return false;
        harness.settle();
        pane = std::dynamic_pointer_cast<Pane>(harness.pane());
        return pane != nullptr;
    }
    // Moves the driver's clock and then lets the harness finish the work that fell due.
    void wait(std::chrono::milliseconds time) {
        harness.driver.advance(time);
        harness.settle();
    }
    std::string shownText() {
        auto& text = *pane->textContent();
        // The view marks only the fields of the page shown as accessible, so this flag tells a
        // feature page from a cover. A cover is returned as "title / body".
        if (text.featureDescriptionField()->accessibilityElement().value_or(false))
            return text.featureDescriptionField()->stringValue();
        return text.titleField()->stringValue() + " / " + text.coverBodyField()->stringValue();
    }
    long currentPage() const { return pane->pageControl()->currentPage(); }
    std::vector<std::string> providerCalls() const { return content->provider->calls(); }

    // Must stay above the harness, whose initialiser reads it; members are built in the order they
    // are declared.
    std::shared_ptr<FakeShowcaseContent> content = std::make_shared<FakeShowcaseContent>();
    PaneHarness harness{neighboursWith(content)};
    std::shared_ptr<Pane> pane;
};

TEST_F(NewFeaturesPaneTest, ContinueAndBackMoveThroughThePagesAndLeaveAtTheEnds) {
    ASSERT_TRUE(show(threePages()));
    // The load comes from the flow item's decision to run, and the play from the pane becoming
    // visible. A first showing asks for no reset.
    EXPECT_EQ(providerCalls(), (std::vector<std::string>{"load", "play"}));
    EXPECT_EQ(shownText(), "New in Kivora / A look at what changed");
    EXPECT_TRUE(harness.driver.isShown(PaneHarness::kAlternateButton)) << "Skip on the first page";
    EXPECT_EQ(harness.driver.text(PaneHarness::kAlternateButton), "Skip");
    EXPECT_EQ(pane->pageControl()->accessibilityValue(), "Page 1 of 3");

    // Drops the load and play calls, so the checks below see only what Continue causes.
    content->provider->clearCalls();
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    harness.settle();
    EXPECT_EQ(currentPage(), 1) << "the dots move at once";
    EXPECT_EQ(harness.completions(), 0u) << "the pane stays";
    EXPECT_TRUE(providerCalls().empty()) << "the player follows 50 ms later";
    wait(50ms);
    EXPECT_EQ(providerCalls(), (std::vector<std::string>{"skip one"}));
    // Together with the 50 ms above this makes 550 ms, enough for the delayed skip and the
    // half-second cross-fade after it.
    wait(500ms);
    EXPECT_EQ(shownText(), "Widgets on the desktop") << "within the half-second cross-fade";
    EXPECT_FALSE(harness.driver.isShown(PaneHarness::kAlternateButton)) << "no Skip after the first page";
    EXPECT_TRUE(harness.driver.isShown(PaneHarness::kBackButton));
    EXPECT_EQ(pane->pageControl()->accessibilityValue(), "Page 2 of 3");
    const auto announcements = platform::accessibility::AccessibilityAnnouncer::shared().announcements();
    ASSERT_FALSE(announcements.empty());
    // The announcement joins title and body with a comma, so a missing title leaves the comma in
    // front.
    EXPECT_EQ(announcements.back().text, ", Widgets on the desktop") << "a page without a title";

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    wait(600ms);
    EXPECT_EQ(currentPage(), 2);
    EXPECT_EQ(shownText(), "Notes that follow you") << "an empty title is a feature page";

    // Back on a later page moves within the tour, from index 2 to 1, and completes nothing.
    ASSERT_TRUE(harness.press(PaneHarness::kBackButton));
    wait(600ms);
    EXPECT_EQ(currentPage(), 1);
    EXPECT_EQ(harness.completions(), 0u);

    content->provider->clearCalls();
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    wait(600ms);
    // The first press went from page 1 to 2, the last index, so this one has no page to go to and
    // ends the pane.
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward) << "Continue on the last page leaves";
    const auto calls = providerCalls();
    // Leaving by Continue pauses the player last, in contrast to Skip in the next test.
    EXPECT_EQ(calls.back(), "pause");
    EXPECT_EQ(HXPerUserState::currentPerUserState().lastSeenNewFeaturesProductVersion(),
              HXPerUserState::currentSystemProductVersion());
}

TEST_F(NewFeaturesPaneTest, AOnePageTourIsLeftByContinueAndSkipAsksNoPause) {
    ASSERT_TRUE(show({page("cover", "New", "Just one")}));
    EXPECT_TRUE(harness.driver.isShown(PaneHarness::kAlternateButton));
    // Without this the load and play of the showing would still be listed, and the empty list
    // expected after Skip could not be met.
    content->provider->clearCalls();
    ASSERT_TRUE(harness.press(PaneHarness::kAlternateButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(providerCalls().empty()) << "Skip leaves without a pause";
}

TEST_F(NewFeaturesPaneTest, ThePlayersTransitionsMoveTextDotsAndButtons) {
    ASSERT_TRUE(show(threePages()));
    // Stands in for the player by calling the pane directly; the fake provider stores its delegate
    // but does not call it.
    pane->contentDidTransition(threePages()[1], -1);
    wait(600ms);
    EXPECT_EQ(currentPage(), 0) << "a negative duration changes nothing";
    EXPECT_EQ(shownText(), "New in Kivora / A look at what changed");

    // With a duration of 1.0 the dots move at 500 ms, half way through, and the text is checked at
    // 1000 ms, when the transition is over.
    pane->contentDidTransition(threePages()[2], 1.0);
    EXPECT_EQ(currentPage(), 0) << "the dots follow after half the transition";
    wait(500ms);
    EXPECT_EQ(currentPage(), 2);
    wait(500ms);
    EXPECT_EQ(shownText(), "Notes that follow you");

    // The text comes from the context handed in, so it shows even though its identifier is in no
    // tour page. Only the dots need a position in the tour, and they fall back to 0. Skip stays
    // hidden, so the buttons cannot be worked out from the dot.
    pane->contentDidTransition(page("elsewhere", "Other", "Not in the tour"), 0.5);
    wait(600ms);
    EXPECT_EQ(currentPage(), 0) << "a page not in the tour: the first dot";
    EXPECT_FALSE(harness.driver.isShown(PaneHarness::kAlternateButton)) << "the buttons of a later page";
    EXPECT_EQ(shownText(), "Other / Not in the tour");
}

TEST_F(NewFeaturesPaneTest, APlayThatFailsMovesToTheSecondPage) {
    // Set before show(), because the pane asks for play as soon as it becomes visible.
    content->provider->playError = serviceError();
    platform::log::Capture log;
    ASSERT_TRUE(show(threePages()));
    // The move to the next page reaches the player after the same 50 ms as a press of Continue.
    wait(50ms);
    EXPECT_TRUE(testing_support::loggedFault(log, "Error beginning flow in didBecomeVisible: " +
                                                      HXSafeErrorString(serviceError())));
    EXPECT_EQ(currentPage(), 1);
    EXPECT_EQ(harness.completions(), 0u) << "the pane stays";
    const auto calls = providerCalls();
    // The failed play moves on by asking the player for the second page, "one" at index 1, so the
    // tour goes on.
    EXPECT_EQ(calls.back(), "skip one");
}

TEST_F(NewFeaturesPaneTest, ComingBackStartsAgainFromTheFirstPage) {
    ASSERT_TRUE(show(threePages()));
    pane->selectPage(2);
    wait(600ms);
    content->provider->clearCalls();
    // Called directly to stand for a return to a pane that was already shown. This time the player
    // is reset before it plays, where the first showing only played.
    pane->didBecomeVisible();
    harness.settle();
    EXPECT_EQ(currentPage(), 0);
    EXPECT_EQ(providerCalls(), (std::vector<std::string>{"reset", "play"}));
}

}  // namespace
