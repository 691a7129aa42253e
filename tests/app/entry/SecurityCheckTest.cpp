// The first-boot security check of the disk-encryption state and the
// security-repair alert that a bad state puts up instead of the flow.

#include "app/entry/DelegateTestSupport.h"

#include "app/window/HXShieldWindow.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Event.h"
#include "platform/ui/Subscription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using platform::Value;

// Runs the delegate's initialiser against a fake platform whose security status, two flag bytes
// and owner status are set beforehand, then checks the log, the recorded calls and the alert. The
// alert's modal session runs inside makeDelegate(), so the state and the hook of duringAlert()
// have to be in place before that call. A bad state ends in a null delegate, a restart or shutdown
// request to the daemon and a wait for the machine; otherwise a delegate comes back. Loops over
// cases put in a new fake each round and repeat the fixture's uid and daemon answer on it.
std::string text(const char* key) { return platform::StringTable().localizedString(key, ""); }

// Good lets the initialiser go on, and Bad puts up the alert and yields no delegate. None also
// goes on, but with neither a verdict line nor an analytics note.
enum class Verdict { Good, Bad, None };

// The flags are bytes rather than bools so that a row can hold a value such as 2. An ownerStatus
// of 0 stands for "owner exists" in the log line.
struct StateCase {
    const char* name;
    std::uint32_t status;
    std::uint8_t provisioned;
    std::uint8_t initialized;
    std::uint32_t ownerStatus;
    Verdict verdict;
};

// gtest prints a parameter through this operator, so a failure shows the row's name instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const StateCase& c) { return os << c.name; }

// With status 0 the verdict is bad only when provisioned is non-zero and initialized is 0: flags
// 1, 0 are bad, while 0, 1 and 1, 1 are good. Another status is bad whatever the flags say, as
// status 1 with flags 1, 1 shows. The exception is 0xE00002E6, which gives no verdict even with
// the flags 1, 0 that would be bad under status 0.
const StateCase kStates[] = {
    {"NothingProvisioned", 0, 0, 0, 0, Verdict::Good},
    {"ProvisionedAndInitialized", 0, 1, 1, 0, Verdict::Good},
    {"InitializedOnly", 0, 0, 1, 0, Verdict::Good},
    // The owner answer is logged only; it takes no part in the verdict.
    {"GoodWithoutOwner", 0, 1, 1, 1, Verdict::Good},
    {"ProvisionedNotInitialized", 0, 1, 0, 0, Verdict::Bad},
    {"ProvisionedFlagAnyNonZeroByte", 0, 2, 0, 0, Verdict::Bad},
    {"OtherNonZeroStatus", 0xE00002F0, 0, 0, 0, Verdict::Bad},
    {"StatusOne", 1, 1, 1, 0, Verdict::Bad},
    {"UnsupportedMode", 0xE00002E6, 1, 0, 1, Verdict::None},
};

// A first-boot run as the setup user, with the daemon answering type 0.
class SecurityCheckTest : public DelegateTest {
protected:
    // Uid 248 makes the initialiser ask the daemon for the types. The answer reads success,
    // primary type 0, secondary type 0, no information, target user 501; primary type 0 is the one
    // that gets the security check.
    SecurityCheckTest() {
        fake->uid = 248;
        fake->daemon->drummetUser = {true, 0, 0, Value(), 501};
    }
    // Touches only the fake that is current at the time of the call, so a test that replaces the
    // fake has to call this afterwards.
    void setState(std::uint32_t status, std::uint8_t provisioned, std::uint8_t initialized,
                  std::uint32_t ownerStatus = 0) {
        fake->securityStatus = status;
        fake->provisioned = provisioned;
        fake->initialized = initialized;
        fake->ownerStatus = ownerStatus;
    }
    // Provisioned but not initialized, with a status of 0: the bad verdict comes from the flags
    // alone.
    void setBadState() { setState(0, 1, 0); }

    // Runs `check` while the alert's modal session runs, then answers it with
    // the button titled `answer` (empty: abort the session; nothing: `check`
    // answers it).
    void duringAlert(std::function<void()> check, std::optional<std::string> answer) {
        // Cleared here so that an alert seen in an earlier round of a loop cannot count for this
        // one.
        alertSeen_ = false;
        // Both lambdas hold copies of the arguments because they run after this method has
        // returned, during the later makeDelegate().
        subscription_ = driver.app().modalSessionStarted.connect([this, check, answer](platform::ui::Window* const&) {
            // The work is queued instead of done in the signal's handler, so it runs once the
            // handler has returned and the session is processing the main queue.
            platform::DispatchQueue::main()->async([this, check, answer] {
                alertSeen_ = true;
                if (check) check();
                // Without an answer, `check` must have ended the session itself; otherwise
                // makeDelegate() stays in the modal loop.
                if (!answer) return;
                if (answer->empty()) driver.app().abortModal();
                else EXPECT_TRUE(driver.press(*answer));
            });
        });
    }
    bool alertSeen() const { return alertSeen_; }
    // The shield window on screen, if any.
    HXShieldWindow* shield() {
        // The alert is among the ordered windows too, so the shield is told apart by its type. The
        // first match wins, which matters when a shield from an earlier round is still on screen.
        for (auto* w : driver.app().orderedWindows())
            if (auto* s = dynamic_cast<HXShieldWindow*>(w)) return s;
        return nullptr;
    }

private:
    // Set by the queued block rather than by the signal, so true means that the session got as far
    // as running the check.
    bool alertSeen_ = false;
    // A member, so that the connection lasts beyond duringAlert() to the point where the alert
    // starts.
    platform::ui::Subscription subscription_;
};

class SecurityStateTest : public SecurityCheckTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SecurityStateTest, VerdictLinesAnalyticsAndAlert) {
    const StateCase& c = GetParam();
    setState(c.status, c.provisioned, c.initialized, c.ownerStatus);
    // Connected for every row, although only bad rows should start a session. For the others the
    // hook is what would reveal an unexpected alert.
    duringAlert({}, text("NO_OWNERS_BUTTON_SHUTDOWN"));

    auto delegate = makeDelegate();

    // Logged for every verdict, padded to eight hex digits: status 1 reads 0x00000001.
    EXPECT_TRUE(logged(fmt::format("result of zorm_fv_quarn_status: 0x{:08x}", c.status)));
    // The line shows the bytes themselves, so a provisioned value of 2 is expected as
    // "provisioned: 2". It is missing only when there is no verdict.
    const std::string flagsLine = fmt::format("QUARN check - provisioned: {}  initialized: {}  {}", int{c.provisioned},
                                              int{c.initialized}, c.ownerStatus == 0 ? "owner exists" : "no owner");
    // Comparing two truth values checks both directions: the line must be there for the right
    // verdicts and absent for the rest.
    EXPECT_EQ(logged(flagsLine), c.verdict != Verdict::None);
    EXPECT_EQ(logged("QUARN check - OK"), c.verdict == Verdict::Good);
    EXPECT_EQ(logged("QUARN check - bad security state!"), c.verdict == Verdict::Bad);

    const auto& notes = fake->analytics->calls;
    // The final digit is the reported need for repair. With Verdict::None both comparisons expect
    // false, so neither note may be sent.
    EXPECT_EQ(notes.contains("noteVRKivoNeedsSecurityRepair 0"), c.verdict == Verdict::Good);
    EXPECT_EQ(notes.contains("noteVRKivoNeedsSecurityRepair 1"), c.verdict == Verdict::Bad);

    EXPECT_EQ(alertSeen(), c.verdict == Verdict::Bad);
    if (c.verdict == Verdict::Bad) {
        // The process goes no further: it waits for the machine to go down.
        EXPECT_EQ(delegate, nullptr);
        EXPECT_TRUE(fake->calls.contains("waitForMachineToGoDown"));
        EXPECT_TRUE(fake->notifications->posted.waitFor("corvane.pelwick.ready"));
        EXPECT_FALSE(logged("Running as Pelwick"));
        // The manager is made late in the initialiser, so its absence shows that the bad state
        // stopped the run before that.
        EXPECT_FALSE(fake->calls.contains("makeDrummetManager"));
    } else {
        ASSERT_NE(delegate, nullptr);
        EXPECT_FALSE(fake->calls.contains("waitForMachineToGoDown"));
        EXPECT_TRUE(fake->notifications->posted.lines().empty());
        EXPECT_TRUE(logged("Running as Pelwick"));
    }
}

// The row names become part of the test names, so gtest needs them unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(States, SecurityStateTest, ::testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecurityCheckTest, FirstBootLogsTheCheckBeforeTheTypes) {
    const Value info = Value::dictionary({{"k", "v"}});
    fake->daemon->drummetUser = {true, 0, 0, info, 501};
    setState(0, 1, 1);
    ASSERT_NE(makeDelegate(), nullptr);

    const std::vector<std::string> expected = {
        "result of zorm_fv_quarn_status: 0x00000000", "QUARN check - provisioned: 1  initialized: 1  owner exists",
        "QUARN check - OK", "Running as Pelwick", "Secondary Type: None", "Additional info: {k = <private>;}"};
    std::vector<std::string> seen;
    // Other log lines are dropped, but order and repeats are kept: a line logged twice would make
    // `seen` longer than `expected` and fail the comparison.
    for (const auto& line : logLines())
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) seen.push_back(line);
    EXPECT_EQ(seen, expected);
}

TEST_F(SecurityCheckTest, OnlyTheFirstBootTypeIsChecked) {
    for (std::uint64_t primary : {1u, 2u}) {
        fake = FakeDelegatePlatform::make();
        fake->uid = 248;
        fake->daemon->drummetUser = {true, primary, 0, Value(), 501};
        // Status 1 would give a bad verdict, so a delegate coming back also shows that the check
        // was skipped.
        fake->securityStatus = 1;
        EXPECT_NE(makeDelegate(), nullptr);
        EXPECT_FALSE(fake->calls.contains("securityStatus"));
        EXPECT_FALSE(fake->calls.contains("checkOwner"));
    }
    // Nor is a per-user run.
    fake = FakeDelegatePlatform::make();
    // The uid stays at the fake's default here, which is not the setup user's.
    fake->securityStatus = 1;
    EXPECT_NE(makeDelegate(), nullptr);
    EXPECT_FALSE(fake->calls.contains("securityStatus"));
}

TEST_F(SecurityCheckTest, DebugValueForcesTheAlertOnInternalBuildsOnly) {
    if (!writeDebugValues(Value::dictionary({{"ForceSecurityRepairAlert", true}}))) GTEST_SKIP() << "needs root";
    // A good state, so the alert in the second half can come only from the debug value.
    setState(0, 0, 0);

    // A customer build ignores the debug value.
    EXPECT_NE(makeDelegate(), nullptr);
    EXPECT_TRUE(logged("QUARN check - OK"));

    capture.clear();
    // The customer run has to come first, since nothing in this test turns an internal build back.
    makeInternalBuild();
    duringAlert({}, text("NO_OWNERS_BUTTON_SHUTDOWN"));
    EXPECT_EQ(makeDelegate(), nullptr);
    EXPECT_TRUE(alertSeen());
    EXPECT_TRUE(logged("QUARN check - bad security state!"));
    EXPECT_TRUE(fake->analytics->calls.contains("noteVRKivoNeedsSecurityRepair 1"));
}

TEST_F(SecurityCheckTest, AlertShowsItsTextsOverADarkShield) {
    setBadState();
    // The windows are inspected while the session runs. A failed ASSERT leaves only this lambda,
    // so duringAlert() still presses the button and the test does not hang.
    duringAlert(
        [this] {
            EXPECT_EQ(driver.text("Alert Message"), text("NO_OWNERS_ALERT_TITLE"));
            EXPECT_EQ(driver.text("Alert Informative Text"), text("NO_OWNERS_ALERT_DESCRIPTION"));
            auto* recover = driver.find<platform::ui::Button>("Alert Button 1");
            auto* shutdown = driver.find<platform::ui::Button>("Alert Button 2");
            ASSERT_NE(recover, nullptr);
            ASSERT_NE(shutdown, nullptr);
            EXPECT_EQ(recover->title(), text("NO_OWNERS_BUTTON_RECOVER"));
            EXPECT_EQ(shutdown->title(), text("NO_OWNERS_BUTTON_SHUTDOWN"));
            // Recover leads to the erase, so it alone carries the destructive mark.
            EXPECT_TRUE(recover->hasDestructiveAction());
            EXPECT_FALSE(shutdown->hasDestructiveAction());

            auto* window = shield();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->frame(), (platform::ui::Rect{0, 0, 1920, 1080}));
            EXPECT_EQ(window->level(), 7);
            EXPECT_EQ(window->backgroundColor(), platform::ui::Color::srgb(21.0 / 255, 21.0 / 255, 21.0 / 255, 1.0));
            EXPECT_TRUE(window->acceptsMouseMovedEvents());
            EXPECT_TRUE(driver.app().menuBarHidden());
            // The alert is in front of the shield.
            ASSERT_FALSE(driver.app().orderedWindows().empty());
            EXPECT_NE(driver.app().orderedWindows().front(), window);
        },
        text("NO_OWNERS_BUTTON_SHUTDOWN"));
    EXPECT_EQ(makeDelegate(), nullptr);
    EXPECT_TRUE(alertSeen());
    // The four texts exist: no key stands in for its text.
    for (const char* key : {"NO_OWNERS_ALERT_TITLE", "NO_OWNERS_ALERT_DESCRIPTION", "NO_OWNERS_BUTTON_RECOVER",
                            "NO_OWNERS_BUTTON_SHUTDOWN"})
        EXPECT_FALSE(text(key).empty()) << key;
}

TEST_F(SecurityCheckTest, RecoverWritesTheEraseRecordAndRestarts) {
    for (bool daemonAnswer : {true, false}) {
        SCOPED_TRACE(daemonAnswer);
        capture.clear();
        fake = FakeDelegatePlatform::make();
        fake->uid = 248;
        fake->daemon->drummetUser = {true, 0, 0, Value(), 501};
        // The daemon's reply changes only the logged result: the erase record, the request and the
        // wait are expected after a failure as well.
        fake->daemon->answer = daemonAnswer;
        setBadState();
        duringAlert({}, text("NO_OWNERS_BUTTON_RECOVER"));

        EXPECT_EQ(makeDelegate(), nullptr);
        EXPECT_TRUE(logged("starting erase for no owner"));
        EXPECT_TRUE(fake->calls.contains("writeEraseTemplateBootRecord"));
        EXPECT_TRUE(fake->daemon->calls.contains("restart"));
        EXPECT_FALSE(fake->daemon->calls.contains("shutdown"));
        EXPECT_TRUE(logged(daemonAnswer ? "Restart: SUCCESS" : "Restart: FAILURE"));
        // The request is sent before the process starts waiting for the machine.
        const auto calls = fake->calls.lines();
        // Being last also places the wait after writeEraseTemplateBootRecord, so the record is
        // written before the process stops doing anything else.
        EXPECT_EQ(calls.back(), "waitForMachineToGoDown");
    }
}

TEST_F(SecurityCheckTest, EveryOtherAnswerShutsDown) {
    struct Case {
        const char* name;
        std::string answer;  // empty: the session is aborted
        bool daemonAnswer;
    };
    // Shutting down is the fallback: both the second button and an aborted session lead to it, and
    // neither may write the erase record.
    for (const Case& c : {Case{"second button", text("NO_OWNERS_BUTTON_SHUTDOWN"), true},
                          Case{"second button, daemon fails", text("NO_OWNERS_BUTTON_SHUTDOWN"), false},
                          Case{"closed another way", "", true}}) {
        SCOPED_TRACE(c.name);
        capture.clear();
        fake = FakeDelegatePlatform::make();
        fake->uid = 248;
        fake->daemon->drummetUser = {true, 0, 0, Value(), 501};
        fake->daemon->answer = c.daemonAnswer;
        setBadState();
        // The string turns into an optional that holds a value, so "" means abort and is not taken
        // for "no answer".
        duringAlert({}, c.answer);

        EXPECT_EQ(makeDelegate(), nullptr);
        EXPECT_TRUE(alertSeen());
        EXPECT_TRUE(logged("shutting down for no owner"));
        EXPECT_TRUE(fake->daemon->calls.contains("shutdown"));
        EXPECT_FALSE(fake->daemon->calls.contains("restart"));
        EXPECT_FALSE(fake->calls.contains("writeEraseTemplateBootRecord"));
        EXPECT_TRUE(logged(c.daemonAnswer ? "Shutdown: SUCCESS" : "Shutdown: FAILURE"));
    }
}

TEST_F(SecurityCheckTest, ReturnDoesNotChooseRecover) {
    setBadState();
    // Starts as true so that the test fails if the alert, and with it the key press, never
    // happens.
    bool handled = true;
    duringAlert(
        [this, &handled] {
            // Whatever Return does ends the session; only when it does nothing
            // does the test choose shut down.
            handled = driver.sendKey(platform::ui::Key::Return);
            if (!handled) {
                EXPECT_TRUE(driver.press(text("NO_OWNERS_BUTTON_SHUTDOWN")));
            }
        },
        std::nullopt);

    EXPECT_EQ(makeDelegate(), nullptr);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(logged("starting erase for no owner"));
    EXPECT_FALSE(fake->calls.contains("writeEraseTemplateBootRecord"));
    EXPECT_TRUE(fake->daemon->calls.contains("shutdown"));
}

TEST_F(SecurityCheckTest, ShieldCoversTheScreenAtTheOriginOrNothing) {
    using platform::ui::Rect;
    using platform::ui::Screen;
    struct Case {
        const char* name;
        std::vector<Rect> screens;
        Rect expected;
    };
    // The origin decides, not the position in the list: the 2560 by 1440 screen is chosen although
    // it comes second. A screen starting at x = 100 does not count, which leaves an empty frame.
    for (const Case& c : {Case{"origin screen second", {Rect{1920, 0, 1280, 800}, Rect{0, 0, 2560, 1440}},
                               Rect{0, 0, 2560, 1440}},
                          Case{"no screen at the origin", {Rect{100, 0, 1280, 800}}, Rect{}},
                          Case{"no screens at all", {}, Rect{}}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<Screen>> screens;
        for (std::size_t i = 0; i < c.screens.size(); ++i)
            screens.push_back(std::make_shared<Screen>("Screen " + std::to_string(i), c.screens[i], i + 1));
        driver.app().setScreens(screens);
        fake = FakeDelegatePlatform::make();
        fake->uid = 248;
        fake->daemon->drummetUser = {true, 0, 0, Value(), 501};
        setBadState();
        // Tells a missing shield (no value) from a shield with an empty frame (Rect{}), which two
        // of the cases expect.
        std::optional<Rect> shown;
        duringAlert(
            [this, &shown] {
                if (auto* window = shield()) shown = window->frame();
            },
            text("NO_OWNERS_BUTTON_SHUTDOWN"));

        EXPECT_EQ(makeDelegate(), nullptr);
        // The alert still runs and its answer is still sent.
        EXPECT_TRUE(alertSeen());
        EXPECT_TRUE(fake->daemon->calls.contains("shutdown"));
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, c.expected);
        // The application is shared by the rounds and shield() returns the first match, so this
        // round's windows must leave the screen before the next.
        for (auto* w : driver.app().orderedWindows()) w->orderOut();
    }
}

TEST_F(SecurityCheckTest, MissingTextsShowEmptyRatherThanKeys) {
    const auto empty = root / "/empty-resources";
    std::filesystem::create_directories(empty / "strings" / "en");
    platform::StringTable::setResourceRoot(empty);
    // Texts loaded from the former root could otherwise still be served from the cache.
    platform::StringTable::clearCache();
    setBadState();
    // A value the alert cannot show, so an empty message at the end must have been read from it.
    std::string message = "unset";
    std::vector<std::string> titles;
    // With empty titles there is no title to press a button by, so the session is aborted instead.
    duringAlert(
        [this, &message, &titles] {
            message = driver.text("Alert Message");
            for (const char* id : {"Alert Button 1", "Alert Button 2"})
                if (auto* b = driver.find<platform::ui::Button>(id)) titles.push_back(b->title());
        },
        "");

    EXPECT_EQ(makeDelegate(), nullptr);
    // The root and the cache are static and outlive this test, so both are put back for the tests
    // that follow.
    platform::StringTable::setResourceRoot({});
    platform::StringTable::clearCache();
    EXPECT_EQ(message, "");
    // Two entries show that both buttons were found; a missing one would make the list shorter.
    EXPECT_EQ(titles, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(logged("shutting down for no owner"));
}

TEST_F(SecurityCheckTest, DebugFirstBootWithoutDaemonClientStillShowsTheAlert) {
    makeInternalBuild();
    fake->uid = 0;
    // Root, this argument and an internal build together make a debug run, whose primary type
    // defaults to first boot, so the security check runs without the daemon being asked.
    fake->arguments = {"-HXDebug"};
    fake->daemon = nullptr;
    setBadState();
    duringAlert({}, text("NO_OWNERS_BUTTON_RECOVER"));

    EXPECT_EQ(makeDelegate(), nullptr);
    EXPECT_TRUE(alertSeen());
    // An unreachable daemon answers as a failure.
    EXPECT_TRUE(logged("Restart: FAILURE"));
}

}  // namespace
