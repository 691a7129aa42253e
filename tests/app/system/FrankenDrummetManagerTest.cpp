/*
 * Tests the lifecycle manager with recording doubles for the daemon, the notifications and the key
 * bag, but with preference files on disk under a temporary root and real child processes for the
 * firmware tool. A typical test builds a manager with makeManager(), runs one step and compares
 * the daemon calls, log lines, notifications and stored keyboard mode with expected values. The
 * doubles are handed over at construction, so a test that replaces one does so before it makes the
 * manager. The return to the language chooser also needs a UI driver, because hiding the window
 * and quitting wait for the main queue.
 */
#include "app/system/FrankenDrummetManager.h"

#include "app/system/FrankenDrummetManagerHost.h"
#include "app/system/HXDistributedNotificationPosting.h"
#include "app/system/HXKeyBagService.h"
#include "platform/firmware/FirmwareVariables.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "platform/process/Subprocess.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeSystemAdministration.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using fakes::FakeSystemAdministration;

using platform::Value;

// This path is resolved inside the temporary root. Its home directory must match the one given to
// setCurrentUserHome(), or the tests would look at a file the manager does not write.
constexpr const char* kGlobalDomainFile = "/home/tester/.config/arvenel/preferences/arvenel.global.plist";
// The built tool lies outside the temporary root and learns of that root through ARVENEL_ROOT.
const std::string kFirmwareTool = std::string(ARVENEL_BINARY_DIR) + "/bin/firmwarevar";

// The lock lets a manager post from another thread while a test reads the names, and names()
// returns a copy for the same reason.
class RecordingNotifications : public HXDistributedNotificationPosting {
public:
    void postNotification(const std::string& name) override {
        std::lock_guard lock(mutex_);
        names_.push_back(name);
    }
    void postStateNotification(const std::string& name, std::uint64_t state) override {
        // The state becomes part of the recorded name, so "x" with state 3 is kept as "x 3". The
        // lock is taken inside postNotification(), so taking it here as well would block.
        postNotification(name + " " + std::to_string(state));
    }
    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> names_;
};

class FakeKeyBag : public HXKeyBagService {
public:
    unsigned long unloadKeyBag(int handle) override {
        handles.push_back(handle);
        return result;
    }
    std::vector<int> handles;
    // The value that unloadKeyBag() answers. The manager puts it at the end of its log line, so 3
    // gives "Unloaded keybag: 3".
    unsigned long result = 0;
};

// The application delegate as the lifecycle manager finds it through the
// application object; it notes the quit flags at the moment it is asked to quit.
class RecordingAppDelegate : public platform::ui::ApplicationDelegate, public FrankenDrummetManagerHost {
public:
    explicit RecordingAppDelegate(std::shared_ptr<FrankenDrummetManager> manager) : manager_(std::move(manager)) {}
    void orderOutWindow() override { events.push_back("orderOutWindow"); }
    void quit() override {
        events.push_back(std::string("quit okToQuit=") + (manager_->okToQuit() ? "YES" : "NO") +
                         " goingBack=" + (manager_->isGoingBackToLanguageChooser() ? "YES" : "NO"));
    }
    std::vector<std::string> events;

private:
    // This pointer keeps the manager alive as long as the delegate. The test of a manager that
    // goes away early therefore gives its delegate a different one.
    std::shared_ptr<FrankenDrummetManager> manager_;
};

// ARVENEL_ROOT for the tool the manager starts, for one test.
class ScopedRootEnvironment {
public:
    explicit ScopedRootEnvironment(const std::filesystem::path& root) {
        // The old value is copied into a string, because the pointer from getenv() may stop being
        // valid once setenv() runs.
        if (const char* old = std::getenv("ARVENEL_ROOT")) previous_ = old;
        ::setenv("ARVENEL_ROOT", root.c_str(), 1);
    }
    // Puts back what was there before. A variable that was not set is removed again instead of
    // being left with some value, since child processes inherit the environment.
    ~ScopedRootEnvironment() {
        if (previous_) {
            ::setenv("ARVENEL_ROOT", previous_->c_str(), 1);
        } else {
            ::unsetenv("ARVENEL_ROOT");
        }
    }

private:
    std::optional<std::string> previous_;
};

class FrankenDrummetManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Preferences keep cached values and the current home for the whole process, so what one
        // test read or wrote could otherwise show up in the next.
        platform::Preferences::resetProcessState();
        platform::Preferences::setCurrentUserHome("/home/tester");
    }
    void TearDown() override { platform::Preferences::resetProcessState(); }

    // The manager gets the doubles that the fixture holds at this moment, and a null daemon or key
    // bag is passed on as it is. Replacing a fixture field later does not reach a manager already
    // made, while changing a field of a shared double does.
    std::shared_ptr<FrankenDrummetManager> makeManager(std::string tool = kFirmwareTool) {
        return std::make_shared<FrankenDrummetManager>(
            FrankenDrummetManager::Services{daemon, notifications, keyBag, std::move(tool)});
    }

    // The keyboard mode as stored on disk; nothing when absent.
    std::optional<std::int64_t> storedKeyboardMode() const {
        // The file is read directly and not through Preferences, so a value that was cached but
        // never written cannot pass for a stored one.
        if (!root.exists(kGlobalDomainFile)) return std::nullopt;
        const Value domain = platform::plist::parse(root.read(kGlobalDomainFile)).value_or(Value());
        const Value* mode = domain.find("CorvaneKeyboardUIMode");
        return mode ? mode->integerValue() : std::nullopt;
    }
    void storeKeyboardMode(std::int64_t mode) {
        platform::Preferences global(platform::Preferences::kAnyApplication);
        global.set("CorvaneKeyboardUIMode", Value(mode));
        // A failed write is reported here, but the assertion leaves only this helper and the
        // calling test goes on.
        ASSERT_TRUE(global.synchronize());
    }
    std::optional<bool> servicesInContextMenus() const {
        return platform::Preferences(FrankenDrummetManager::kApplicationDomain)
            .boolValue(FrankenDrummetManager::kServicesInContextMenusKey);
    }

    // Declared before the other members, so it is built first and destroyed last, after the
    // doubles are gone.
    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<FakeSystemAdministration> daemon = std::make_shared<FakeSystemAdministration>();
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    std::shared_ptr<FakeKeyBag> keyBag = std::make_shared<FakeKeyBag>();
};

// Primary type 1 leaves daemon and keyboard alone and logs nothing. For the other types the
// keyboard mode is changed, but the daemon is asked only for type 0 with secondary 0 or 1. The
// remaining pairs log why its tasks were skipped.
TEST_F(FrankenDrummetManagerTest, TheWorkBeforeTheWindowDependsOnTheSetupType) {
    struct Case {
        std::uint64_t primary;
        std::uint64_t secondary;
        bool daemonAnswers;
        std::vector<std::string> daemonCalls;
        // Empty when the mode must not be written at all. The 2 in the table is what the manager
        // stores when there was no mode before.
        std::optional<std::int64_t> keyboardMode;
        std::vector<std::string> lines;
    };
    const std::string skip = "Skipping HXSA pre Pelwick tasks since primaryDrummetType is ";
    const Case cases[] = {
        {1, 0, true, {}, std::nullopt, {}},  // the per-user run leaves the user's keyboard alone
        {1, 9, true, {}, std::nullopt, {}},
        {0, 0, true, {"prePelwickTasks"}, 2, {"HXSA pre Pelwick tasks: SUCCESS"}},
        {0, 1, false, {"prePelwickTasks"}, 2, {"HXSA pre Pelwick tasks: FAILURE"}},
        {0, 2, true, {}, 2, {skip + "0 and secondaryDrummetType is 2"}},  // resumed after an update
        {2, 0, true, {}, 2, {skip + "2 and secondaryDrummetType is 0"}},
        {2, 3, true, {}, 2, {skip + "2 and secondaryDrummetType is 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.primary << "/" << c.secondary);
        // Each case gets its own root, because the mode 2 written by one case would look like the
        // user's own mode to the next. The preferences are reset after that, so no value cached
        // from the earlier root survives.
        testing_support::TempRoot caseRoot;
        platform::Preferences::resetProcessState();
        platform::Preferences::setCurrentUserHome("/home/tester");
        log.clear();
        daemon = std::make_shared<FakeSystemAdministration>();
        daemon->answer = c.daemonAnswers;
        notifications = std::make_shared<RecordingNotifications>();

        // The results are read as soon as this call returns, so the step has to finish its daemon
        // work and its writes before then.
        makeManager()->preDrummetTasks(c.primary, c.secondary);

        EXPECT_EQ(servicesInContextMenus(), false);  // every run
        EXPECT_EQ(daemon->calls.lines(), c.daemonCalls);
        EXPECT_EQ(log.texts(), c.lines);
        const bool keyboardChanged = c.keyboardMode.has_value();
        EXPECT_EQ(notifications->names(),
                  keyboardChanged ? std::vector<std::string>{"corvane.KeyboardUIModeDidChange"}
                                  : std::vector<std::string>{});
        // A run that leaves the keyboard alone may not create the file. The empty dictionary then
        // makes the lookup find nothing, which matches the empty expectation.
        const Value domain = caseRoot.exists(kGlobalDomainFile)
                                 ? platform::plist::parse(caseRoot.read(kGlobalDomainFile)).value_or(Value())
                                 : Value::dictionary();
        const Value* mode = domain.find("CorvaneKeyboardUIMode");
        EXPECT_EQ(mode ? mode->integerValue() : std::nullopt, c.keyboardMode);
    }
}

TEST_F(FrankenDrummetManagerTest, TheFirstBootWaitsForTheDaemonsTasksBeforeSetup) {
    daemon->holdReplies(true);
    auto manager = makeManager();
    // Written by the launch thread and read by the test thread, hence atomic.
    std::atomic<bool> returned{false};
    // The step blocks until the daemon answers, and the answer is released by the test. It
    // therefore needs a thread of its own, or the test would wait for itself.
    std::thread launch([&] {
        manager->preDrummetTasks(0, 0);
        returned = true;
    });
    ASSERT_TRUE(daemon->waitForCall("prePelwickTasks"));
    EXPECT_FALSE(returned.load());  // the reply has not come yet
    daemon->releaseReplies();
    // The join comes before the log is read, so the line written by the other thread is sure to be
    // there.
    launch.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"HXSA pre Pelwick tasks: SUCCESS"}));
}

TEST_F(FrankenDrummetManagerTest, WithoutADaemonClientTheTasksEndAsFailures) {
    // Cleared before makeManager(), so the manager has no daemon at all. The first step must then
    // not wait for a reply that cannot come, and each operation logs a failure.
    daemon = nullptr;
    auto manager = makeManager();
    manager->preDrummetTasks(0, 0);
    manager->shutdown();
    manager->restart();
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"HXSA pre Pelwick tasks: FAILURE", "Shutdown: FAILURE",
                                                     "Restart: FAILURE"}));
}

TEST_F(FrankenDrummetManagerTest, TheWorkAfterTheWindowDependsOnThePrimaryType) {
    struct Case {
        std::uint64_t primary;
        std::vector<std::string> daemonCalls;
        bool keyboardRestored;
        std::vector<std::string> lines;
    };
    // Type 1 does nothing here either. Types 0 and 2 both restore the keyboard and unload the key
    // bag with handle 0, and type 0 also sends the daemon its closing tasks.
    const Case cases[] = {
        {1, {}, false, {}},
        {0, {"postPelwickTasks"}, true, {"HXSA post Pelwick tasks: SUCCESS", "Unloaded keybag: 0"}},
        {2, {}, true, {"Unloaded keybag: 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.primary);
        daemon = std::make_shared<FakeSystemAdministration>();
        keyBag = std::make_shared<FakeKeyBag>();
        notifications = std::make_shared<RecordingNotifications>();
        // The stored 7 differs from the original mode 1 set below, so the value on disk tells a
        // restored mode from an untouched one. It is written again for each case because the cases
        // share one root.
        storeKeyboardMode(7);
        auto manager = makeManager();
        // The original mode is set by hand, since enableFullKeyboardAccess(), which would save it,
        // does not run in this test.
        manager->setOriginalKeyboardAccessMode(1);
        log.clear();

        manager->postDrummetTasks(c.primary, 0, 501);

        EXPECT_EQ(daemon->calls.lines(), c.daemonCalls);
        EXPECT_EQ(log.texts(), c.lines);
        EXPECT_EQ(storedKeyboardMode(), c.keyboardRestored ? 1 : 7);
        EXPECT_EQ(notifications->names().size(), c.keyboardRestored ? 1u : 0u);
        EXPECT_EQ(keyBag->handles, c.keyboardRestored ? std::vector<int>{0} : std::vector<int>{});
    }
}

TEST_F(FrankenDrummetManagerTest, TheDaemonsAnswersAndTheKeyBagResultAreLogged) {
    daemon->answer = false;
    keyBag->result = 3;
    auto manager = makeManager();
    // The daemon's failure does not stop the step: the key bag is still unloaded, and its result 3
    // is logged after the failure line.
    manager->postDrummetTasks(0, 0, 501);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"HXSA post Pelwick tasks: FAILURE", "Unloaded keybag: 3"}));

    // Without a key-bag service there is nothing to unload.
    log.clear();
    keyBag = nullptr;
    daemon->answer = true;
    // Type 2 asks the daemon for nothing, so its one possible line is that of the key bag. The
    // empty log shows that a missing service is passed over silently.
    makeManager()->postDrummetTasks(2, 0, 501);
    EXPECT_EQ(log.texts(), std::vector<std::string>{});
}

TEST_F(FrankenDrummetManagerTest, FullKeyboardAccessIsTurnedOnAndTheSavedModeRestored) {
    struct Case {
        std::optional<std::int64_t> stored;
        std::int64_t enabled;
        std::int64_t restored;
    };
    // Turning access on adds the bit of value 2 to the stored mode: 1 becomes 3 and 8 becomes 10,
    // while 2 and 3 have the bit already and stay. Turning it off writes the saved mode back. A
    // missing mode counts as 0 and comes back as a stored 0, not as a missing key.
    const Case cases[] = {{std::nullopt, 2, 0}, {0, 2, 0}, {1, 3, 1}, {2, 2, 2}, {3, 3, 3}, {8, 10, 8}};
    for (const Case& c : cases) {
        // In the trace, -1 marks the case with no stored mode.
        SCOPED_TRACE(c.stored.value_or(-1));
        testing_support::TempRoot caseRoot;
        platform::Preferences::resetProcessState();
        platform::Preferences::setCurrentUserHome("/home/tester");
        // Stored only after the root and the process state are new, because the write goes to
        // whichever root is current.
        if (c.stored) storeKeyboardMode(*c.stored);
        notifications = std::make_shared<RecordingNotifications>();
        auto manager = makeManager();

        manager->enableFullKeyboardAccess();
        EXPECT_EQ(manager->originalKeyboardAccessMode(), c.stored.value_or(0));
        const Value afterEnable = platform::plist::parse(caseRoot.read(kGlobalDomainFile)).value_or(Value());
        EXPECT_EQ(afterEnable.find("CorvaneKeyboardUIMode")->integerValue(), c.enabled);

        manager->disableFullKeyboardAccess();
        const Value afterDisable = platform::plist::parse(caseRoot.read(kGlobalDomainFile)).value_or(Value());
        EXPECT_EQ(afterDisable.find("CorvaneKeyboardUIMode")->integerValue(), c.restored);
        // Both steps post a notification even if the number stays the same, as with a stored 2,
        // which remains 2 throughout.
        EXPECT_EQ(notifications->names(), (std::vector<std::string>{"corvane.KeyboardUIModeDidChange",
                                                                    "corvane.KeyboardUIModeDidChange"}));
    }
}

TEST_F(FrankenDrummetManagerTest, AModeAnotherProcessWroteIsTheOneSaved) {
    auto manager = makeManager();
    platform::Preferences global(platform::Preferences::kAnyApplication);
    EXPECT_EQ(global.integerValue("CorvaneKeyboardUIMode"), std::nullopt);  // cached as absent
    // Writing the file directly goes past the cache, as another process would. The manager has to
    // read the mode afresh. With the cached absence it would save 0 and store 2, instead of saving
    // 1 and storing 1 + 2 = 3.
    root.write(kGlobalDomainFile, platform::plist::serialize(Value::dictionary({{"CorvaneKeyboardUIMode", Value(1)}})));
    manager->enableFullKeyboardAccess();
    EXPECT_EQ(manager->originalKeyboardAccessMode(), 1);
    EXPECT_EQ(storedKeyboardMode(), 3);
}

TEST_F(FrankenDrummetManagerTest, ShutDownAndRestartGoToTheDaemonAndLogItsAnswer) {
    auto manager = makeManager();
    manager->shutdown();
    // The manager shares this daemon object, so the change reaches the restart below without a new
    // manager.
    daemon->answer = false;
    manager->restart();
    EXPECT_EQ(daemon->calls.lines(), (std::vector<std::string>{"shutdown", "restart"}));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Shutdown: SUCCESS", "Restart: FAILURE"}));

    // Both return before the daemon answers.
    daemon->holdReplies(true);
    log.clear();
    manager->shutdown();
    // The log is still empty because the reply is being held. A shutdown that waited for it would
    // never come back, since the release follows on this same thread.
    EXPECT_EQ(log.texts(), std::vector<std::string>{});
    daemon->releaseReplies();
    // The daemon still answers false from the change further up, hence the failure.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Shutdown: FAILURE"}));
}

TEST_F(FrankenDrummetManagerTest, TheQuitFlagsStartOffAndKeepWhatTheyAreGiven) {
    auto manager = makeManager();
    // The flags are used through the protocol, as a caller that knows only the interface would use
    // them.
    FrankenDrummetManagerProtocol& flags = *manager;
    EXPECT_FALSE(flags.okToQuit());
    EXPECT_FALSE(flags.isQuittingForSU());
    EXPECT_FALSE(flags.isQuittingPostUserAccountCreation());
    EXPECT_FALSE(flags.isGoingBackToLanguageChooser());
    EXPECT_EQ(flags.originalKeyboardAccessMode(), 0);

    flags.setOkToQuit(true);
    flags.setIsQuittingForSU(true);
    flags.setIsQuittingPostUserAccountCreation(true);
    flags.setIsGoingBackToLanguageChooser(true);
    // A negative mode is kept as given, so the setter applies no range check.
    flags.setOriginalKeyboardAccessMode(-5);
    EXPECT_TRUE(flags.okToQuit());
    EXPECT_TRUE(flags.isQuittingForSU());
    EXPECT_TRUE(flags.isQuittingPostUserAccountCreation());
    EXPECT_TRUE(flags.isGoingBackToLanguageChooser());
    EXPECT_EQ(flags.originalKeyboardAccessMode(), -5);

    flags.setIsQuittingForSU(false);  // the migration pane takes its markers back
    EXPECT_FALSE(flags.isQuittingForSU());
    // The flags are independent: taking one back leaves the others as they were.
    EXPECT_TRUE(flags.okToQuit());
}

class LanguageChooserReturnTest : public FrankenDrummetManagerTest {
protected:
    // Runs the return with the given tool; answers what the delegate saw.
    std::vector<std::string> goBack(const std::string& tool) {
        // The driver supplies the application object through which the manager finds its delegate,
        // so it is made before the manager runs.
        platform::ui::UITestDriver driver;
        auto manager = makeManager(tool);
        auto delegate = std::make_shared<RecordingAppDelegate>(manager);
        driver.app().setDelegate(delegate);

        manager->goBackToLanguageChooser();
        // The window and the quit wait for the main queue.
        EXPECT_EQ(delegate->events, std::vector<std::string>{});
        // The flags wait for the main queue together with the window and the quit. Until the queue
        // has run, the manager does not look ready to quit.
        EXPECT_FALSE(manager->okToQuit());
        driver.runUntilIdle();
        EXPECT_TRUE(manager->okToQuit());
        EXPECT_TRUE(manager->isGoingBackToLanguageChooser());
        return delegate->events;
    }

    // The order counts: the window goes first, and both flags are already set when the quit
    // request arrives.
    const std::vector<std::string> delegateSteps{"orderOutWindow", "quit okToQuit=YES goingBack=YES"};
};

TEST_F(LanguageChooserReturnTest, TheLanguageVariableIsDeletedAndTheApplicationQuits) {
    // The tool runs as a child process and inherits this variable. Without it, the tool would not
    // delete from the root in which the test sets its variables.
    ScopedRootEnvironment environment(root.path());
    ASSERT_TRUE(platform::FirmwareVariables::setValue("prior-lang-kbd", "en:0"));
    ASSERT_TRUE(platform::FirmwareVariables::setValue("skip-language-setup", "true"));

    EXPECT_EQ(goBack(kFirmwareTool), delegateSteps);
    EXPECT_EQ(platform::FirmwareVariables::value("prior-lang-kbd"), std::nullopt);
    EXPECT_EQ(platform::FirmwareVariables::value("skip-language-setup"), "true");  // only the one variable
    // A successful return writes nothing to the log.
    EXPECT_EQ(log.texts(), std::vector<std::string>{});
}

TEST_F(LanguageChooserReturnTest, AToolThatFailsIsLoggedAndSetupStays) {
    // A tool that dies of a signal.
    const auto killed = root.write("/usr/local/bin/killed-firmwarevar", "#!/bin/sh\nkill -KILL $$\n");
    // Without the execute permission the script could not be started, and the case would end as a
    // tool that cannot be run instead of one that dies of a signal.
    ASSERT_EQ(::chmod(killed.c_str(), 0755), 0);
    struct Case {
        std::string tool;
        std::string line;
    };
    // The three ways to fail are an exit status other than 0, a program that cannot be started,
    // and an end by a signal, where SIGKILL is number 9. Each has its own wording in the log.
    const Case cases[] = {
        {"/bin/false", "/bin/false deleting prior-lang-kbd exited with status 1"},
        {"/nonexistent/firmwarevar",
         "Could not run /nonexistent/firmwarevar to delete prior-lang-kbd: <Error domain: platform.process, code 2>"},
        {killed.string(), killed.string() + " deleting prior-lang-kbd ended by signal 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        log.clear();
        platform::ui::UITestDriver driver;
        auto manager = makeManager(c.tool);
        auto delegate = std::make_shared<RecordingAppDelegate>(manager);
        driver.app().setDelegate(delegate);

        manager->goBackToLanguageChooser();
        // The queue is run although nothing should be waiting in it, so that a quit posted by
        // mistake would show up in the events.
        driver.runUntilIdle();
        EXPECT_EQ(delegate->events, std::vector<std::string>{}) << "the window stays and nothing quits";
        EXPECT_FALSE(manager->okToQuit());
        EXPECT_FALSE(manager->isGoingBackToLanguageChooser());
        // The first line gives the cause and the second the decision, which is the same for all
        // three failures.
        EXPECT_EQ(log.texts(),
                  (std::vector<std::string>{c.line, "Not returning to the language chooser, staying in setup"}));
    }
}

TEST_F(LanguageChooserReturnTest, AManagerGoneBeforeTheMainQueueRunsQuitsNothing) {
    platform::ui::UITestDriver driver;
    // /bin/true exits with 0 whatever its arguments are, so the manager takes the path of success
    // and queues its quit without touching a variable.
    auto manager = makeManager("/bin/true");
    auto delegate = std::make_shared<RecordingAppDelegate>(makeManager());
    driver.app().setDelegate(delegate);
    manager->goBackToLanguageChooser();
    // This drops the test's last reference while the quit is still queued. The queued work has to
    // notice that its manager is gone and do nothing, instead of keeping it alive.
    manager.reset();
    driver.runUntilIdle();
    EXPECT_EQ(delegate->events, std::vector<std::string>{});
}

// Runs the tool directly, without a manager. As a plain TEST it has no fixture, so it sets up its
// own root and environment.
TEST(FirmwareVariableTool, DeletesOneVariableAndReportsMisuseByItsExitStatus) {
    testing_support::TempRoot root;
    ScopedRootEnvironment environment(root.path());
    ASSERT_TRUE(platform::FirmwareVariables::setValue("prior-lang-kbd", "de:3"));
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // The cases run in order against the same root, so the second one finds the variable already
    // deleted by the first. Status 0 covers both, 1 stands for a name that is refused, and 2 for
    // arguments of the wrong form.
    const Case cases[] = {
        {{"-d", "prior-lang-kbd"}, 0},
        {{"-d", "prior-lang-kbd"}, 0},  // already absent
        {{"-d", "../escape"}, 1},       // not a variable name
        {{"-d"}, 2},
        {{"prior-lang-kbd"}, 2},
        {{"-x", "prior-lang-kbd"}, 2},
    };
    for (const Case& c : cases) {
        const auto result = platform::process::Subprocess::run(kFirmwareTool, c.arguments);
        // A value here means that the tool could be started and has ended. How it ended is checked
        // separately by its exit status.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitStatus, c.status) << testing::PrintToString(c.arguments);
    }
    EXPECT_EQ(platform::FirmwareVariables::value("prior-lang-kbd"), std::nullopt);
}

}  // namespace
