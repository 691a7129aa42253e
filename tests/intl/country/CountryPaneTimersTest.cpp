// The country pane's timers and observers in the real window, headless, on
// the driver's manual clock: the greeting and the auto-advance delays that
// follow it, sleep and wake, the enrollment configuration's region, the
// first change of the Wi-Fi list, the nearby enrollment device, and that
// nothing fires for a pane that was left or destroyed.

#include "app/panes/PelwickStrings.h"
#include "app/system/HXSleep.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/LanguageCookieHandlerProtocol.h"
#include "flow/neighbours/ProximityZeltEnrollmentManagerProtocol.h"
#include "support/fakes/FakeProximityZeltEnrollmentManager.h"
#include "flow/state/SetupStateManager.h"
#include "intl/country/CountryController.h"
#include "intl/country/CountryFlowItem.h"
#include "intl/country/CountryGreeting.h"
#include "intl/country/CountryList.h"
#include "intl/country/CountryManager.h"
#include "platform/accessibility/AccessibilityAnnouncer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/LogChecks.h"
#include "support/PaneHarness.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeFrankenDrummetManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Codes = std::vector<std::string>;
using platform::Value;
using std::chrono::seconds;

constexpr const char* kIntroductionPath = "/usr/share/screenreader/introduction.plist";
constexpr const char* kIntroductionText = "To use the screen reader, press Escape now.";

void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }

// Looks for the exact introduction text among all announcements kept since the last clear(). The
// announcer is shared by the process, so a test that expects silence after an earlier greeting has
// to clear it first.
bool introductionSpoken() {
    for (const auto& said : platform::accessibility::AccessibilityAnnouncer::shared().announcements())
        if (said.text == kIntroductionText) return true;
    return false;
}

// Offers no countries, so the suggestions come from elsewhere, and answers only whether the screen
// reader was in use. The answer is fixed at construction, so a test that wants another one
// replaces cookie_ before show().
class FakeLanguageCookie : public LanguageCookieHandlerProtocol {
public:
    explicit FakeLanguageCookie(bool inUse) : inUse_(inUse) {}
    std::optional<std::vector<std::string>> countries() const override { return std::nullopt; }
    bool screenReaderWasInUse() const override { return inUse_; }

private:
    bool inUse_;
};

using FakeEnrollmentDevice = fakes::FakeProximityZeltEnrollmentManager;

// The screen reader's facts on the machine: what it speaks, whether it runs,
// its tutorial and its spoken introduction (a sound of three seconds).
struct ScreenReaderFacts {
    // The defaults describe a machine on which the introduction plays, so a case names only the
    // fact it changes. With present false the other fields have no effect, because writeFacts()
    // returns before using them.
    bool present = true;
    Codes languages{"en"};
    bool running = false;
    bool tutorial = true;
    bool introduction = true;
    bool introductionReadable = true;
};

// Turns the facts into the files the pane finds under the harness's root. Call it after restart(),
// which brings a new root, and before show().
void writeFacts(const testing_support::TempRoot& root, const ScreenReaderFacts& facts) {
    if (!facts.present) return;
    platform::Array languages;
    for (const auto& code : facts.languages) languages.emplace_back(code);
    platform::Dictionary plist{{"Languages", Value(languages)},
                               {"Running", facts.running},
                               {"Tutorial", facts.tutorial}};
    // Only the key is left out when there is no introduction. The sound file is written anyway, so
    // the missing entry alone makes the difference.
    if (facts.introduction) plist.emplace("Introduction", kIntroductionPath);
    root.write("/var/lib/arvenel/services/screenreader.plist", platform::plist::serialize(Value(plist)));
    // An unreadable introduction is a file that exists but holds no property list, which is a
    // different case from a missing entry.
    root.write(kIntroductionPath,
               facts.introductionReadable
                   ? platform::plist::serialize(Value::dictionary({{"Text", kIntroductionText}, {"Duration", 3.0}}))
                   : std::string("not a sound"));
}

// Fixture for the real item and model on a clock that moves only when a test advances it. The
// harness sits behind a pointer so that restart() can replace it within one test, while drummet_,
// cookie_ and enrollment_ carry over unless the test replaces them. The shared announcer is
// cleared at the start, or words spoken in an earlier test would count in this one.
class CountryPaneTimers : public ::testing::Test {
protected:
    CountryPaneTimers() {
        platform::StringTable::setPreferredLanguages({"en-US"});
        platform::Preferences::setCurrentUserHome("/var/setup");
        platform::accessibility::AccessibilityAnnouncer::shared().clear();
    }
    ~CountryPaneTimers() override {
        platform::StringTable::setPreferredLanguages({});
        platform::Preferences::resetProcessState();
    }

    // The real item over the real model, suggesting `guesses`.
    bool show(Codes guesses = {"DE", "AT"}) {
        harness->neighbours.country.reset();
        // Local copies let the lambda hold the fakes themselves and not the fixture. They are
        // taken when show() is called, so replacing cookie_ or enrollment_ afterwards does not
        // reach the pane.
        auto drummet = drummet_;
        auto cookie = cookie_;
        auto enrollment = enrollment_;
        HXFlowItemDescriptor descriptor = CountryFlowItem::descriptor();
        descriptor.make = [=, make = descriptor.make](
                              const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
            CountryManager::Sources sources;
            sources.languageChooserGuesses = [guesses] { return std::optional<Codes>(guesses); };
            state->setCountryManager(std::make_shared<CountryManager>(state->systemAdministration(), sources));
            state->setDrummetManager(drummet);
            state->setLanguageCookieHandler(cookie);
            state->setProximityZeltEnrollmentManager(enrollment);
            return make(state);
        };
        return harness->show(std::move(descriptor)) && harness->waitForIdlePane(CountryController::kIdentifier);
    }

    CountryController& pane() { return dynamic_cast<CountryController&>(*harness->pane()); }
    platform::ui::TableView& table() {
        return *harness->driver.find<platform::ui::TableView>(CountryController::kTableIdentifier);
    }
    std::string chosenCode() { return CountryList::codeOf(pane().userSelectedCountry()); }
    // Returns the first row with this code, or -1 if there is none. For a suggested country that
    // is its row at the top: with DE and AT suggested, AT gives 1.
    long rowOf(const std::string& code) {
        const auto& rows = pane().rows();
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (CountryList::codeOf(rows[row]) == code) return static_cast<long>(row);
        return -1;
    }
    fakes::FakeAutoAdvanceManager& autoAdvance() { return *harness->neighbours.autoAdvance; }
    // Keeps only the requests to start an auto-advance, in the order they were made, so back() is
    // the latest one. Cancels and other calls are filtered out.
    std::vector<std::string> autoAdvances() const {
        std::vector<std::string> lines;
        for (const auto& line : harness->neighbours.autoAdvance->calls.lines())
            if (line.rfind("startAutoAdvanceAfterDelay", 0) == 0) lines.push_back(line);
        return lines;
    }
    // The ASSERT macros need a function that returns void, and a failure here ends only this
    // helper, not the test that called it.
    void leaveForward() {
        ASSERT_TRUE(harness->press(PaneHarness::kContinueButton));
        ASSERT_TRUE(harness->waitForCompletions(1));
        harness->settle();
    }

    // A fresh window and fakes, as for another run.
    void restart(testing_support::FakeNeighbours neighbours = testing_support::FakeNeighbours::all()) {
        // The old harness is destroyed before the new one is built. A plain assignment from
        // make_unique would build the new one first and have two alive at once.
        harness.reset();
        harness = std::make_unique<PaneHarness>(std::move(neighbours));
        platform::accessibility::AccessibilityAnnouncer::shared().clear();
    }

    std::unique_ptr<PaneHarness> harness = std::make_unique<PaneHarness>();
    std::shared_ptr<fakes::FakeFrankenDrummetManager> drummet_ = std::make_shared<fakes::FakeFrankenDrummetManager>();
    std::shared_ptr<FakeLanguageCookie> cookie_ = std::make_shared<FakeLanguageCookie>(false);
    std::shared_ptr<FakeEnrollmentDevice> enrollment_ = std::make_shared<FakeEnrollmentDevice>();
};

// When each auto-advance is asked for, in whole seconds after the pane showed.
struct GreetingCase {
    const char* name;
    ScreenReaderFacts facts;
    bool screenReaderInLanguageChooser;
    // Whether the pane shows the screen reader hint, read as a shield text that is not empty.
    bool hint;
    std::vector<std::pair<int, int>> autoAdvances;  // (second asked, delay)
    // A line the log must contain, or null where the case checks none.
    const char* logLine;
};

// Three schedules come out of the facts. Without a hint, 60 s are asked for at once. With a hint
// but no speech, the pane waits 20 s and asks for 40, again 60 in all. When the introduction
// plays, it starts at 20, lasts its 3 s and is followed by a request for 10 at second 23. The
// language chooser's cookie drops the first wait, so the same request comes at second 3.
TEST_F(CountryPaneTimers, TheGreetingDecidesWhenTheAutoAdvanceStarts) {
    const std::vector<GreetingCase> cases{
        {"no screen reader", {.present = false}, false, false, {{0, 60}}, nullptr},
        {"a language it does not speak", {.languages = {"de"}}, false, false, {{0, 60}}, nullptr},
        {"no tutorial", {.tutorial = false}, false, false, {{0, 60}}, nullptr},
        {"no introduction", {.introduction = false}, false, true, {{20, 40}}, "Country: No Narrex greeting found."},
        {"an introduction that is no sound", {.introductionReadable = false}, false, true, {{20, 40}}, nullptr},
        {"the screen reader already running", {.running = true}, false, true, {{20, 40}}, nullptr},
        {"the introduction plays", {}, false, true, {{23, 10}}, nullptr},
        {"the screen reader was on in the language chooser", {}, true, true, {{3, 10}},
         "Triggering early narrex due to LanguageChooser cookie value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        writeFacts(harness->root, c.facts);
        cookie_ = std::make_shared<FakeLanguageCookie>(c.screenReaderInLanguageChooser);
        ASSERT_TRUE(show());

        EXPECT_EQ(!pane().shieldText().empty(), c.hint);
        std::vector<std::pair<int, int>> seen;
        // One-second steps give each request the second at which it was made. Second 0 is read
        // before the clock moves, and running on to 30 passes the latest expected request, at 23,
        // so an extra one soon after it would show up.
        for (int second = 0; second <= 30; ++second) {
            if (second > 0) harness->driver.advance(seconds(1));
            // Starting at seen.size() takes only the requests added since the previous step.
            for (std::size_t i = seen.size(); i < autoAdvances().size(); ++i) {
                const std::string line = autoAdvances()[i];
                // The delay is the last word of the recorded line: "startAutoAdvanceAfterDelay 40"
                // gives 40.
                seen.emplace_back(second, std::stoi(line.substr(line.rfind(' ') + 1)));
            }
        }
        EXPECT_EQ(seen, c.autoAdvances);
        // In the table a delay of 10 occurs only in the two cases where the introduction is heard,
        // so it stands for "spoken" here.
        EXPECT_EQ(introductionSpoken(), c.autoAdvances.front().second == 10);
        if (c.logLine) {
            EXPECT_TRUE(testing_support::logged(harness->capture, c.logLine)) << c.logLine;
        }
    }
}

TEST_F(CountryPaneTimers, TheHintNamesTheFingerprintSensorOnlyWhenItCanBeReached) {
    writeFacts(harness->root, {});
    ASSERT_TRUE(show());
    // No sensor on the test machine: the hint offers the ordinary options.
    EXPECT_EQ(pane().shieldText(), PelwickStrings::localized("COUNTRY_NX_TRAINING_GREET") +
                                       PelwickStrings::localized("COUNTRY_ACCESSIBILITY_OPTIONS_GREET"));
}

TEST_F(CountryPaneTimers, TheAutoAdvanceMovesOnOnlyWhenManagementAsksAndNotAfterAChoice) {
    ASSERT_TRUE(show());
    // No screen reader facts were written, so the 60 s request is made as soon as the pane shows.
    ASSERT_EQ(autoAdvance().pendingDelay(), 60.0);

    // Unmanaged: the manager never runs the block, the pane stays.
    EXPECT_FALSE(autoAdvance().fire());
    // Twice the requested delay passes, so the pane has no timer of its own that would move it on.
    harness->driver.advance(seconds(120));
    harness->drain();
    EXPECT_EQ(harness->completions(), 0u);

    // Managed: the block moves the pane on as Continue would.
    restart();
    harness->neighbours.autoAdvance->active = true;
    ASSERT_TRUE(show());
    // fire() runs the pending block directly, so the clock need not reach 60 s.
    ASSERT_TRUE(autoAdvance().fire());
    ASSERT_TRUE(harness->waitForCompletions(1));
    EXPECT_EQ(harness->completion(), Action::Forward);
    EXPECT_TRUE(testing_support::logged(harness->capture, "Beginning auto-advance"));

    // A row the person chose cancels it.
    restart();
    harness->neighbours.autoAdvance->active = true;
    ASSERT_TRUE(show());
    ASSERT_TRUE(harness->driver.selectRow(CountryController::kTableIdentifier, 1));
    EXPECT_FALSE(autoAdvance().pendingDelay());
    // The manager is active here, so fire() refuses because the choice left nothing pending,
    // unlike the unmanaged case above.
    EXPECT_FALSE(autoAdvance().fire());
}

TEST_F(CountryPaneTimers, WithoutAnAutoAdvanceManagerThePaneNeverLeavesByItself) {
    auto neighbours = testing_support::FakeNeighbours::all();
    // The manager is removed before the harness is built, so the pane never receives one.
    neighbours.autoAdvance.reset();
    restart(neighbours);
    // Without an introduction the greeting still reaches the point, at 20 s, where it would ask
    // for an auto-advance. The test therefore covers that path with no manager to ask.
    writeFacts(harness->root, {.introduction = false});
    ASSERT_TRUE(show());
    harness->driver.advance(seconds(600));
    harness->drain();
    EXPECT_EQ(harness->completions(), 0u);
    EXPECT_EQ(harness->current(), CountryController::kIdentifier);
}

TEST_F(CountryPaneTimers, SleepStopsTheGreetingAndWakeQueuesItAgain) {
    writeFacts(harness->root, {});
    ASSERT_TRUE(show());
    // The greeting starts at second 20 and its sound lasts 3 s, so the pane is now in the middle
    // of it.
    harness->driver.advance(seconds(20));
    ASSERT_TRUE(pane().greeting().greetingPlaying());

    post(HXSleep_SystemWillSleep_Notification);
    harness->driver.runUntilIdle();
    EXPECT_FALSE(pane().greeting().greetingPlaying());
    EXPECT_EQ(autoAdvance().cancels(), 1);
    // Undisturbed, the greeting would have ended at second 23 and asked for an auto-advance. These
    // 30 s go well past that.
    harness->driver.advance(seconds(30));
    EXPECT_TRUE(autoAdvances().empty()) << "a stopped greeting starts no auto-advance";

    // The introduction was already announced at second 20. Without this clear, the check for
    // silence at 14 s would find that earlier announcement.
    platform::accessibility::AccessibilityAnnouncer::shared().clear();
    post(HXSleep_SystemWakingUp_Notification);
    harness->driver.runUntilIdle();
    EXPECT_TRUE(pane().greeting().greetingQueued());
    // After a wake the greeting waits 15 s, not the 20 s of the first showing. The steps of 14 and
    // 1 pin down that limit from both sides.
    harness->driver.advance(seconds(14));
    EXPECT_FALSE(introductionSpoken());
    harness->driver.advance(seconds(1));
    EXPECT_TRUE(introductionSpoken());

    // A sleep before the greeting plays cancels it.
    post(HXSleep_SystemWillSleep_Notification);
    // This wake queues a new greeting, and the sleep right after it arrives before the 15 s are
    // over, so it meets a greeting that is queued but not yet playing.
    post(HXSleep_SystemWakingUp_Notification);
    post(HXSleep_SystemWillSleep_Notification);
    harness->driver.runUntilIdle();
    EXPECT_FALSE(pane().greeting().greetingQueued());
}

TEST_F(CountryPaneTimers, EscapeOpensTheTutorialAndStopsTheGreeting) {
    writeFacts(harness->root, {});
    ASSERT_TRUE(show());
    ASSERT_TRUE(pane().greeting().greetingQueued());
    ASSERT_TRUE(harness->driver.sendKey(platform::ui::Key::Escape));
    harness->driver.runUntilIdle();
    EXPECT_TRUE(pane().greeting().tutorialOpen());
    EXPECT_FALSE(pane().greeting().greetingQueued());
    EXPECT_EQ(autoAdvance().cancels(), 1);
    // With the tutorial open, a greeting queued on wake does not speak.
    post(HXSleep_SystemWakingUp_Notification);
    harness->driver.advance(seconds(15));
    EXPECT_FALSE(introductionSpoken());
    // The queued greeting still falls due 15 s after the wake. It stays silent but goes on to ask
    // for 40 s, the delay used when nothing is spoken.
    EXPECT_EQ(autoAdvances().back(), "startAutoAdvanceAfterDelay 40");
}

TEST_F(CountryPaneTimers, TheConfiguredRegionIsChosenUntilThePersonChoosesARow) {
    // The region is set before show(), so it is already there when the pane appears and wins over
    // the suggested DE.
    harness->neighbours.cloudConfiguration->answers.set("region", std::optional<std::string>("IT"));
    ASSERT_TRUE(show());
    EXPECT_EQ(chosenCode(), "IT");
    EXPECT_TRUE(pane().configuredByCloud());

    // A Wi-Fi change leaves a configured selection alone.
    harness->neighbours.wifi->changeNetworkList();
    // An unsettled pane would move to row 0 within 100 ms of the change, so a full second is
    // enough to show that this one stays.
    harness->driver.advance(seconds(1));
    EXPECT_EQ(chosenCode(), "IT");

    // A configuration that arrives later moves it, until the person chooses.
    harness->neighbours.cloudConfiguration->answers.set("region", std::optional<std::string>("FR"));
    post(CloudConfigurationManagerProtocol::notificationNameCloudConfigurationReceived);
    harness->driver.runUntilIdle();
    EXPECT_EQ(chosenCode(), "FR");
    ASSERT_TRUE(harness->driver.selectRow(CountryController::kTableIdentifier, rowOf("AT")));
    // ES arrives just as FR did, but now the person has chosen AT, and that choice outranks the
    // configuration.
    harness->neighbours.cloudConfiguration->answers.set("region", std::optional<std::string>("ES"));
    post(CloudConfigurationManagerProtocol::notificationNameCloudConfigurationReceived);
    harness->driver.runUntilIdle();
    EXPECT_EQ(chosenCode(), "AT");
}

TEST_F(CountryPaneTimers, TheFirstWiFiChangeSelectsRowZeroUnlessTheSelectionIsSettled) {
    // A region that is not in the list selects nothing and settles nothing.
    harness->neighbours.cloudConfiguration->answers.set("region", std::optional<std::string>("XX"));
    ASSERT_TRUE(show());
    EXPECT_FALSE(pane().configuredByCloud());
    // Moves the selection away from row 0 in code. Otherwise DE would already be selected and the
    // later jump to row 0 could not be seen.
    ASSERT_TRUE(pane().selectCountryCode("IT"));  // not the person's choice
    ASSERT_EQ(harness->neighbours.wifi->networkListObservers(), 1u);

    harness->neighbours.wifi->changeNetworkList();
    // The pane stops observing as soon as it takes the first change, before the delayed selection
    // happens, so later changes cannot move the list again.
    EXPECT_TRUE(pane().observerRemoved());
    EXPECT_EQ(harness->neighbours.wifi->networkListObservers(), 0u);
    EXPECT_EQ(chosenCode(), "IT") << "row 0 is selected a moment later";
    harness->driver.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(table().selectedRow(), 0);
    EXPECT_EQ(chosenCode(), "DE");

    // The person's choice is never moved by the list.
    restart();
    ASSERT_TRUE(show());
    ASSERT_TRUE(harness->driver.selectRow(CountryController::kTableIdentifier, rowOf("AT")));
    harness->neighbours.wifi->changeNetworkList();
    harness->driver.advance(seconds(1));
    EXPECT_EQ(chosenCode(), "AT");
    // With a choice made by the person, the change is not acted on and the observer stays
    // registered, in contrast to the first half of the test.
    EXPECT_FALSE(pane().observerRemoved());
}

TEST_F(CountryPaneTimers, LeavingForwardEndsEveryObservationAndTheGreeting) {
    writeFacts(harness->root, {});
    ASSERT_TRUE(show());
    ASSERT_EQ(harness->neighbours.wifi->networkListObservers(), 1u);
    // Holding the pane keeps it alive after the flow has moved on. The checks below therefore show
    // that leaving ends the observations, without help from the destructor.
    auto left = std::dynamic_pointer_cast<CountryController>(harness->pane());
    leaveForward();
    EXPECT_EQ(harness->neighbours.wifi->networkListObservers(), 0u);
    EXPECT_FALSE(left->greeting().greetingQueued());

    post(HXSleep_SystemWakingUp_Notification);
    harness->neighbours.cloudConfiguration->answers.set("region", std::optional<std::string>("IT"));
    post(CloudConfigurationManagerProtocol::notificationNameCloudConfigurationReceived);
    // Long enough for a greeting queued by the wake to speak at 15 s, had the pane still been
    // listening.
    harness->driver.advance(seconds(60));
    EXPECT_FALSE(introductionSpoken());
    EXPECT_EQ(CountryList::codeOf(left->userSelectedCountry()), "DE");
}

// Without the window: a pane made, shown and dropped, then everything it
// listened to speaks, and its timers and its auto-advance fall due.
TEST(CountryPaneLifetime, ADestroyedPaneFiresNothing) {
    // There is no harness here, so the test supplies its own root, driver and log capture, and
    // sets on the pane only the neighbours it needs.
    testing_support::TempRoot root;
    platform::ui::UITestDriver driver;
    platform::log::Capture capture;
    platform::accessibility::AccessibilityAnnouncer::shared().clear();
    auto autoAdvance = std::make_shared<fakes::FakeAutoAdvanceManager>();
    autoAdvance->active = true;
    auto wifi = std::make_shared<fakes::FakeWiFiManager>();
    auto enrollment = std::make_shared<FakeEnrollmentDevice>();
    {
        // This is the test's only owning pointer, and it ends with the block. A timer, observer or
        // auto-advance block that also owned the pane would keep it alive past that point, and the
        // checks below would notice.
        auto pane = std::make_shared<CountryController>(nullptr);
        pane->setAutoAdvanceManager(autoAdvance);
        pane->setWiFiManager(wifi);
        pane->setProximityZeltEnrollmentManager(enrollment);
        pane->view();
        pane->willBecomeVisible();  // no greeting: the 60 s auto-advance is asked for
        ASSERT_EQ(autoAdvance->pendingDelay(), 60.0);
        // The wake queues a greeting, so the pane is dropped with two things outstanding: the
        // greeting's timer and the 60 s auto-advance.
        post(HXSleep_SystemWakingUp_Notification);
        driver.runUntilIdle();
        ASSERT_TRUE(pane->greeting().greetingQueued());
        ASSERT_EQ(wifi->networkListObservers(), 1u);
    }
    EXPECT_EQ(wifi->networkListObservers(), 0u);
    wifi->changeNetworkList();
    post(HXSleep_SystemWakingUp_Notification);
    enrollment->requestTransition();
    // True means the manager still held the block and ran it after the pane was gone. The block
    // must cope with that, and the log check below shows that it began no auto-advance.
    EXPECT_TRUE(autoAdvance->fire());
    // Passes both the 15 s of the queued greeting and the 60 s of the auto-advance.
    driver.advance(seconds(120));
    EXPECT_FALSE(testing_support::logged(capture, "Beginning auto-advance"));
    EXPECT_FALSE(testing_support::logged(capture, "Country: No Narrex greeting found."));
    EXPECT_FALSE(autoAdvance->pendingDelay()) << "no greeting asked for another auto-advance";
}

TEST_F(CountryPaneTimers, TheNearbyEnrollmentDeviceHearsThePaneAndMovesItOn) {
    ASSERT_TRUE(show());
    EXPECT_EQ(enrollment_->broadcasts, 1);
    auto& globe = pane().templateView()->iconView();
    EXPECT_EQ(globe.accessibilityIdentifier(), CountryController::kGlobeIdentifier);
    EXPECT_EQ(pane().templateView()->symbolAnimationRuns(), 1) << "the globe plays when the pane shows";

    enrollment_->requestTransition();
    ASSERT_TRUE(harness->waitForCompletions(1));
    EXPECT_EQ(harness->completion(), Action::Forward);
    // A request from the device moves the pane forward without the log line for a skipped country.
    // The next test reaches that path by setting transition before the pane is shown.
    EXPECT_FALSE(testing_support::logged(harness->capture,
                                         "Skipping country setting and moving ahead to Zelt proximity pairing"));
}

TEST_F(CountryPaneTimers, ContinueWhileTheNearbyDeviceDrivesEnrollmentCommitsNothing) {
    // Set before show(), so the device is already driving enrollment when Continue is pressed. The
    // pane still completes with Forward, but none of the three traces of a commit may appear:
    // machine defaults, the analytics note or the language settings.
    enrollment_->transition = true;
    ASSERT_TRUE(show());
    leaveForward();
    EXPECT_EQ(harness->completion(), Action::Forward);
    EXPECT_TRUE(testing_support::logged(harness->capture,
                                        "Skipping country setting and moving ahead to Zelt proximity pairing"));
    for (const auto& line : harness->neighbours.systemAdministration->calls.lines())
        EXPECT_EQ(line.rfind("writeMachineDefaults", 0), std::string::npos) << line;
    EXPECT_EQ(harness->neighbours.analytics->calls.countOperation("noteSelectedCountry"), 0u);
    EXPECT_EQ(harness->neighbours.multilingual->calls.count("applyLanguageKeyboardDictationSettings"), 0u);
}

}  // namespace
