// How a run ends: the termination decision, the termination tasks and their
// order per setup type, the once-only guard, the bounded wait for the
// language-chooser marker, and the end of the setup session.

#include "app/entry/DelegateTestSupport.h"
#include "flow/neighbours/HXServiceBounds.h"

#include "app/panes/PelwickViewController.h"
#include "app/system/FrankenDrummetManager.h"
#include "app/system/HXQuitManagerProtocol.h"
#include "app/window/PelwickWindowController.h"
#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/HXLocalSecretCache.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Sync.h"
#include "platform/ui/Application.h"
#include "support/fakes/FakeLocalUserAccountManager.h"

#include <fmt/format.h>

#include <thread>
#include <utility>

namespace {

using Lines = std::vector<std::string>;

// --- fakes that write into one journal, so the order across them shows

class JournalingDaemon : public FakeDelegateDaemon {
public:
    // The journal is kept by reference, so the CallRecorder must still be alive whenever a call
    // reaches this fake.
    explicit JournalingDaemon(CallRecorder& journal) : journal_(journal) {}
    void shutdown(SuccessReply r) override { note("shutdown", [&] { FakeDelegateDaemon::shutdown(std::move(r)); }); }
    void postPelwickTasks(SuccessReply r) override {
        note("postPelwickTasks", [&] { FakeDelegateDaemon::postPelwickTasks(std::move(r)); });
    }
    void removeLanguageChooserCookie(SuccessReply r) override {
        note("removeLanguageChooserCookie", [&] { FakeDelegateDaemon::removeLanguageChooserCookie(std::move(r)); });
    }
    void removeResumeDrummetCookie(SuccessReply r) override {
        note("removeResumeDrummetCookie", [&] { FakeDelegateDaemon::removeResumeDrummetCookie(std::move(r)); });
    }
    void terminateDrummetSessionTransitioningToUID(std::uint32_t uid, SuccessReply r) override {
        // The uid is part of the line, so an expected entry such as "daemon
        // terminateDrummetSessionTransitioningToUID 502" also checks which account the session is
        // handed to.
        note(fmt::format("terminateDrummetSessionTransitioningToUID {}", uid),
             [&] { FakeDelegateDaemon::terminateDrummetSessionTransitioningToUID(uid, std::move(r)); });
    }

private:
    // The line is written before the call is forwarded. A test that holds the daemon's replies can
    // therefore wait for the line and know that the request has arrived, though its answer is
    // still outstanding. The forward runs before note() returns, which is what lets the callers
    // capture their reply by reference and move it inside the lambda.
    void note(const std::string& what, const std::function<void()>& forward) {
        journal_.add("daemon " + what);
        forward();
    }
    CallRecorder& journal_;
};

class JournalingAgent : public FakeUserAgent {
public:
    explicit JournalingAgent(CallRecorder& journal) : journal_(journal) {}
    // Keep the login transition's reply until releaseLoginTransition().
    std::atomic<bool> holdLoginTransition{false};

    // The flag shows in the journal as 0 or 1, so the task lists can tell an upgrade's first login
    // ("agent drummetIsExiting 1") from the other runs. The reply is given at once and the base
    // fake is not called.
    void drummetIsExiting(bool flo, SuccessReply r) override {
        journal_.add(fmt::format("agent drummetIsExiting {}", flo ? 1 : 0));
        r(true);
    }
    // Answers at once by default. With holdLoginTransition set it stores the reply and returns,
    // which leaves the caller waiting until releaseLoginTransition() or its own time limit.
    void beginLoginTransition(SuccessReply r) override {
        if (!holdLoginTransition) {
            journal_.add("agent beginLoginTransition");
            return r(true);
        }
        {
            // Kept before the call shows, so a test that saw it can let it go.
            std::lock_guard lock(mutex_);
            held_ = std::move(r);
        }
        journal_.add("agent beginLoginTransition");
    }
    // The reply is moved out under the lock but called after the lock is released, so whatever it
    // triggers can call this agent again without deadlocking on mutex_. With no reply kept, the
    // call does nothing, and tests may call it for runs that never asked for a login transition.
    void releaseLoginTransition() {
        SuccessReply reply;
        {
            std::lock_guard lock(mutex_);
            reply = std::move(held_);
        }
        if (reply) reply(true);
    }

private:
    CallRecorder& journal_;
    std::mutex mutex_;
    SuccessReply held_;
};

class JournalingNotifications : public RecordingDistributedNotifications {
public:
    explicit JournalingNotifications(CallRecorder& journal) : journal_(journal) {}
    void postNotification(const std::string& name) override {
        // The prefix keeps these apart from the "system" lines that start() writes for system
        // notifications, as both kinds go into the same journal.
        journal_.add("distributed " + name);
        RecordingDistributedNotifications::postNotification(name);
    }

private:
    CallRecorder& journal_;
};

class JournalingAnalytics : public FakeDelegateAnalytics {
public:
    explicit JournalingAnalytics(CallRecorder& journal) : journal_(journal) {}
    void sendMessages() override {
        journal_.add("analytics sendMessages");
        FakeDelegateAnalytics::sendMessages();
    }

private:
    CallRecorder& journal_;
};

// The account made in the run, if any: the shared fake, which creates none itself.
std::shared_ptr<fakes::FakeLocalUserAccountManager> createdUserAccounts(std::optional<std::uint32_t> uid) {
    auto accounts = std::make_shared<fakes::FakeLocalUserAccountManager>();
    // Without a uid no created user is set on the fake, which is how a run that ends before an
    // account was made is set up.
    if (uid) accounts->setCreatedUser(LocalUserAccountManagerProtocol::CreatedUser{*uid});
    accounts->answers.set("shouldCreateUser", false);
    return accounts;
}

// Stands in for the quit prompt: a request to ask the person is recorded by its reason instead of
// being shown, and the test sets the answers through allowed and confirmed.
class FakeQuitManager : public HXQuitManagerProtocol {
public:
    bool allowed = true;
    // Atomic because a person's answer can come from another thread, as it does in
    // PaneThatHandlesTheQuitDecides.
    std::atomic<bool> confirmed{false};
    std::vector<std::int64_t> prompts;
    void promptForExitWith(std::int64_t reason) override { prompts.push_back(reason); }
    bool allowedToExit() override { return allowed; }
    bool userConfirmedQuit() const override { return confirmed.load(); }
    void setUserConfirmedQuit(bool value) override { confirmed = value; }
};

// A pane that takes over the person's quit request and keeps the handler.
class QuitHandlingPane : public PelwickViewController {
public:
    bool handles = true;
    std::function<void(bool)> handler;
    bool handlesUserAttemptedQuit() const override { return handles; }
    // The quit stays undecided until the test calls the stored handler. Tests take it out with
    // std::exchange, so finding a handler again proves that a new request reached the pane.
    void handleUserAttemptedQuit(std::function<void(bool)> h) override { handler = std::move(h); }
    void forwardPaneWithHandler(NavigationHandler h) override { h(*this, true); }
    void backwardPaneWithHandler(NavigationHandler h) override { h(*this, true); }
    void alternatePaneWithHandler(NavigationHandler h) override { h(*this, true); }
    void cancelPaneWithHandler(NavigationHandler h) override { h(*this, true); }
};

// A flow item with a single pane. It returns the same object on each call, so a test can compare
// the window's current controller with its own pointer.
class OnePaneItem : public HXFlowItem {
public:
    explicit OnePaneItem(std::shared_ptr<PelwickViewController> pane) : pane_(std::move(pane)) {}
    std::shared_ptr<PelwickViewController> viewController() override { return pane_; }

private:
    std::shared_ptr<PelwickViewController> pane_;
};

class TerminationTest : public DelegateTest {
protected:
    // The journaling fakes have to be in place before fake->platform() is called, since the
    // delegate is created from the platform that call returns.
    TerminationTest() {
        fake->daemon = daemon;
        fake->userAgent = agent;
        fake->notifications = std::make_shared<JournalingNotifications>(journal);
        fake->analytics = std::make_shared<JournalingAnalytics>(journal);
    }

    // A delegate past launch for a run of these types, with its state object;
    // `createdUser` is the account a first-boot or migration run has made.
    void start(HXPrimaryType primary, HXSecondaryType secondary, std::optional<std::uint32_t> createdUser = 502) {
        auto platform = fake->platform();
        // The existing callback is copied before it is replaced, so the wrapper can write its line
        // and then pass the name on. Calling through the platform's own member instead would make
        // the wrapper call itself.
        auto post = platform.postSystemNotification;
        platform.postSystemNotification = [this, post](const std::string& name) {
            journal.add("system " + name);
            if (post) post(name);
        };
        // createdUser is captured by value because the factory can be called long after start()
        // has returned. Each call makes a new manager that reports the same account.
        platform.factories.localUserAccountManager = [createdUser] { return createdUserAccounts(createdUser); };
        delegate = PelwickAppDelegate::create(std::move(platform));
        // A failed ASSERT leaves this helper only, not the test that called it.
        ASSERT_TRUE(delegate);
        delegate->setPrimaryDrummetType(primary);
        delegate->setSecondaryDrummetType(secondary);
        delegate->setMiniDrummetTargetUID(501);
        // The state takes its factories from the delegate's platform, so it sees the same created
        // account as the delegate. The types and the target uid 501 repeat what was just set on
        // the delegate, and the two must agree.
        state = SetupStateManager::create(primary, secondary, 501, delegate->platform().factories, delegate.get());
        state->setDrummetManager(delegate->pelwickManager());
        delegate->setSetupStateManager(state);
        driver.app().setDelegate(delegate);
        // Work queued by the setup is run off here, so that it does not show up later among the
        // lines a test collects with journalOf().
        driver.runUntilIdle();
    }

    // The marker is an empty file: the tests switch between a finished and an unfinished setup by
    // its presence.
    void markSetupDone() { root.write(kHXSetupDoneCookiePath, ""); }

    // The flow controller's road: the tasks on a work queue, awaited.
    void runTasksAsTheFlowDoes() {
        platform::DispatchSemaphore done;
        delegate->performPreterminationTasksWithCompletion([&done] { done.signal(); });
        // The ten seconds are real time and only guard against a hang, so tasks that never
        // complete fail the test instead of blocking it.
        ASSERT_TRUE(done.waitFor(std::chrono::seconds(10)));
        // Main-queue work left behind by the tasks runs before this returns, so its lines still
        // fall within a surrounding journalOf().
        driver.runUntilIdle();
    }

    // The lines of the journal written by `action`.
    Lines journalOf(const std::function<void()>& action) {
        // Remembers how long the journal was and returns what was added since: with 7 lines before
        // and 9 after, the result is the last two. The table tests can thus share one journal
        // across their rows without clearing it. Lines from other threads count too if they arrive
        // while the action runs.
        const std::size_t before = journal.lines().size();
        action();
        Lines all = journal.lines();
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    // Usable only once a delegate exists, as it dereferences the delegate's manager.
    FrankenDrummetManager& lifecycle() { return *delegate->pelwickManager(); }

    // Must stay declared ahead of daemon and agent: members are initialised in declaration order,
    // and both of their initialisers take a reference to the journal.
    CallRecorder journal;
    std::shared_ptr<JournalingDaemon> daemon = std::make_shared<JournalingDaemon>(journal);
    std::shared_ptr<JournalingAgent> agent = std::make_shared<JournalingAgent>(journal);
    std::shared_ptr<PelwickAppDelegate> delegate;
    std::shared_ptr<SetupStateManager> state;
};

// --- the termination decision

TEST_F(TerminationTest, TerminationDecisionFirstMatchWins) {
    struct Case {
        const char* name;
        std::function<void(FrankenDrummetManager&, PelwickAppDelegate&, FakeQuitManager&)> arrange;
        platform::ui::TerminateReply reply;
        Lines logged;
        Lines notLogged;
        std::vector<std::int64_t> prompts;
        Lines daemonCalls;
    };
    using platform::ui::TerminateReply;
    // The first row sets two conditions that disagree, okToQuit and a forbidding quit manager, and
    // so fixes which one is looked at first. The rows where quitting is forbidden or prevented
    // also require that "Attempting to terminate…" is absent, which places both refusals ahead of
    // that step. The last row sets nothing and is the only one that expects a prompt.
    const std::vector<Case> cases = {
        {"okToQuit beats a forbidding quit manager",
         [](FrankenDrummetManager& m, PelwickAppDelegate&, FakeQuitManager& q) {
             m.setOkToQuit(true);
             q.allowed = false;
         },
         TerminateReply::TerminateNow, {"Arvenel is exiting\u2026"}, {"Preventing quit because it is not allowed at this time"}, {}, {}},
        {"software update quit", [](FrankenDrummetManager& m, PelwickAppDelegate&, FakeQuitManager&) { m.setIsQuittingForSU(true); },
         TerminateReply::TerminateNow, {"Arvenel is exiting\u2026"}, {}, {}, {}},
        {"quit after the account was created",
         [](FrankenDrummetManager& m, PelwickAppDelegate&, FakeQuitManager&) { m.setIsQuittingPostUserAccountCreation(true); },
         TerminateReply::TerminateNow, {"Arvenel is exiting\u2026"}, {}, {}, {}},
        {"quit manager forbids", [](FrankenDrummetManager&, PelwickAppDelegate&, FakeQuitManager& q) { q.allowed = false; },
         TerminateReply::TerminateCancel, {"Preventing quit because it is not allowed at this time"},
         {"Attempting to terminate\u2026"}, {}, {}},
        {"a pane prevents quitting", [](FrankenDrummetManager&, PelwickAppDelegate& d, FakeQuitManager&) { d.setPreventQuitting(true); },
         TerminateReply::TerminateCancel, {}, {"Attempting to terminate\u2026", "Arvenel is exiting\u2026"}, {}, {}},
        {"the user confirmed", [](FrankenDrummetManager&, PelwickAppDelegate&, FakeQuitManager& q) { q.confirmed = true; },
         TerminateReply::TerminateNow,
         {"Attempting to terminate\u2026", "Arvenel is exiting from user-initiated quit\u2026",
          "Removed resume drummet cookie"},
         {}, {}, {"daemon removeResumeDrummetCookie"}},
        {"nobody decided yet: ask the person", [](FrankenDrummetManager&, PelwickAppDelegate&, FakeQuitManager&) {},
         TerminateReply::TerminateCancel, {"Attempting to terminate\u2026"}, {"Arvenel is exiting\u2026"}, {2}, {}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own delegate and quit manager. If isQuittingForSU from the second row
        // carried over, the fourth row would get TerminateNow where it expects TerminateCancel.
        start(HXPrimaryType::Pelwick, HXSecondaryType::None);
        auto quitter = std::make_shared<FakeQuitManager>();
        delegate->setQuitManager(quitter);
        c.arrange(lifecycle(), *delegate, *quitter);
        // Lines from earlier rows must go, or they would decide the checks below: "Arvenel is
        // exiting…" from the third row would break the last row, which requires that it was not
        // logged.
        capture.clear();

        Lines calls;
        TerminateReply reply{};
        calls = journalOf([&] { reply = delegate->applicationShouldTerminate(); });
        EXPECT_EQ(reply, c.reply);
        for (const auto& line : c.logged) EXPECT_TRUE(logged(line)) << line;
        for (const auto& line : c.notLogged) EXPECT_FALSE(logged(line)) << line;
        EXPECT_EQ(quitter->prompts, c.prompts);
        // The whole list is compared, so this also shows that the decision by itself runs no
        // termination task. A confirmed quit removes the resume cookie here, but sends no
        // analytics yet.
        EXPECT_EQ(calls, c.daemonCalls);
    }
}

// Both reasons to refuse are set at once and a plain terminate() is turned down. quit() then gets
// through because it sets okToQuit, which the decision honours before it looks at either refusal.
// The run ends within the call, with no need to run the main queue.
TEST_F(TerminationTest, QuitIsNeverRefusedWhateverTheQuitManagerSays) {
    start(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    auto quitter = std::make_shared<FakeQuitManager>();
    quitter->allowed = false;
    delegate->setQuitManager(quitter);
    delegate->setPreventQuitting(true);
    bool ended = false;
    driver.app().setTerminationHandler([&] { ended = true; });

    EXPECT_FALSE(driver.app().terminate());
    EXPECT_FALSE(ended);

    delegate->quit();
    EXPECT_TRUE(lifecycle().okToQuit());
    EXPECT_TRUE(ended);
    EXPECT_TRUE(quitter->prompts.empty());
}

TEST_F(TerminationTest, PaneThatHandlesTheQuitDecides) {
    // A launched per-user run whose first pane takes over quit requests.
    auto pane = std::make_shared<QuitHandlingPane>();
    auto registry = std::make_shared<HXFlowItemRegistry>();
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::Country;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
    // The factory hands out the test's own pane, so the pane shown in the window is the one whose
    // handler the test calls.
    descriptor.make = [pane](const std::shared_ptr<SetupStateManager>&) { return std::make_shared<OnePaneItem>(pane); };
    registry->registerDescriptor(std::move(descriptor));
    auto platform = fake->platform();
    platform.flowItemRegistry = registry;
    delegate = PelwickAppDelegate::create(std::move(platform));
    ASSERT_TRUE(delegate);
    driver.app().setDelegate(delegate);
    bool ended = false;
    driver.app().setTerminationHandler([&] { ended = true; });
    driver.app().finishLaunching();
    // The quit request must not be sent before the window shows this pane, because it is the pane
    // on screen that is expected to take it over.
    ASSERT_TRUE(pumpUntil([&] { return delegate->windowController()->currentViewController() == pane; }));
    auto quitter = std::make_shared<FakeQuitManager>();
    delegate->setQuitManager(quitter);

    // NO: the application keeps running and the quit manager asks nothing.
    EXPECT_FALSE(driver.app().terminate());
    ASSERT_TRUE(pane->handler);
    // The member is emptied before the handler is called. Without that, the check before the YES
    // answer could pass on this old handler instead of a new one.
    std::exchange(pane->handler, nullptr)(false);
    driver.runUntilIdle();
    EXPECT_FALSE(ended);
    EXPECT_FALSE(quitter->confirmed.load());
    EXPECT_TRUE(quitter->prompts.empty());

    // YES (from another thread): confirmed, and the second request ends the run.
    EXPECT_FALSE(driver.app().terminate());
    ASSERT_TRUE(pane->handler);
    // Joining the thread means the handler has returned by the next line. A run that had ended
    // inside the handler would be caught there, and the queued request is only carried out by
    // runUntilIdle().
    std::thread([h = std::exchange(pane->handler, nullptr)] { h(true); }).join();
    EXPECT_FALSE(ended) << "the new request goes through the main queue";
    driver.runUntilIdle();
    // The pane still claims to handle quit requests at this point, so the second request can end
    // the run only because the confirmed flag is honoured before the pane is asked again.
    EXPECT_TRUE(quitter->confirmed.load());
    EXPECT_TRUE(ended);
    EXPECT_TRUE(logged("Arvenel is exiting from user-initiated quit\u2026"));
    EXPECT_TRUE(quitter->prompts.empty());
    EXPECT_FALSE(delegate->hasBringToFrontTimer()) << "the termination tasks stop the front-most timer";
}

// --- the termination tasks per setup type

TEST_F(TerminationTest, TasksAndSessionEndInOrderPerSetupType) {
    struct Case {
        const char* name;
        HXPrimaryType primary;
        HXSecondaryType secondary;
        std::optional<std::uint32_t> createdUser;
        bool setupDone;
        std::set<std::string> flags;
        std::function<void(FrankenDrummetManager&)> lifecycleFlags;
        // What the journal must gain while the tasks run, in this exact order; atTermination is
        // the same for the applicationWillTerminate() that follows.
        Lines tasks;
        Lines atTermination;
        Lines logged;
    };
    const std::string keyboard = "distributed corvane.KeyboardUIModeDidChange";  // the lifecycle hand-back
    const auto none = [](FrankenDrummetManager&) {};
    // Neighbouring rows differ in one input to show what it changes. Forced enrolment with its
    // flag has no login transition, while the same types without the flag give the same list as a
    // plain per-user run. A migration without a created user skips both agent calls and hands its
    // session to kNoTargetUID instead of 502.
    const std::vector<Case> cases = {
        {"first boot to its end", HXPrimaryType::Pelwick, HXSecondaryType::None, 502, true, {}, none,
         {"analytics sendMessages", "agent drummetIsExiting 0", "system corvane.arvenel.cloudsettingsnew",
          "agent beginLoginTransition", "distributed corvane.pelwick.done", keyboard, "daemon postPelwickTasks"},
         {"daemon terminateDrummetSessionTransitioningToUID 502"},
         {"Posting corvane.arvenel.cloudsettingsnew...", "Login transition succeeded",
          "User Agent drummet exit handler: Ok", "HXSA terminate drummet session: SUCCESS"}},
        {"first boot without the setup-done marker", HXPrimaryType::Pelwick, HXSecondaryType::None, std::nullopt,
         false, {}, none, {"analytics sendMessages", "daemon shutdown"}, {}, {}},
        {"per-user run", HXPrimaryType::MiniDrummet, HXSecondaryType::None, std::nullopt, false, {}, none,
         {"analytics sendMessages", "agent drummetIsExiting 0", "agent beginLoginTransition",
          "system corvane.arvenel.cloudsettingsupdate", "distributed corvane.minidrummet.done"},
         {}, {"Posting corvane.arvenel.cloudsettingsupdate...", "Arvenel is transitioning to the desktop now."}},
        {"first login after an upgrade", HXPrimaryType::MiniDrummet, HXSecondaryType::FLO, std::nullopt, false, {},
         none,
         {"analytics sendMessages", "agent drummetIsExiting 1", "system corvane.arvenel.cloudsettingsupdate",
          "distributed corvane.minidrummet.done"},
         {}, {}},
        {"flagged forced enrolment", HXPrimaryType::MiniDrummet, HXSecondaryType::ForceMDMEnrollment, std::nullopt,
         false, {"force_mdm_enroll"}, none,
         {"analytics sendMessages", "agent drummetIsExiting 0", "system corvane.arvenel.cloudsettingsupdate",
          "distributed corvane.minidrummet.done"},
         {}, {}},
        {"forced enrolment without its flag", HXPrimaryType::MiniDrummet, HXSecondaryType::ForceMDMEnrollment,
         std::nullopt, false, {}, none,
         {"analytics sendMessages", "agent drummetIsExiting 0", "agent beginLoginTransition",
          "system corvane.arvenel.cloudsettingsupdate", "distributed corvane.minidrummet.done"},
         {}, {}},
        {"flagged management migration", HXPrimaryType::MiniDrummet, HXSecondaryType::MDMMigration, std::nullopt,
         false, {"mdm_migration"}, none,
         {"analytics sendMessages", "agent drummetIsExiting 0", "system corvane.arvenel.cloudsettingsupdate",
          "distributed corvane.minidrummet.done"},
         {}, {}},
        {"migration with a created user", HXPrimaryType::MigrationDrummet, HXSecondaryType::None, 502, false, {},
         none, {"analytics sendMessages", "agent drummetIsExiting 0", "agent beginLoginTransition", keyboard},
         {"daemon terminateDrummetSessionTransitioningToUID 502"}, {}},
        {"migration without a user", HXPrimaryType::MigrationDrummet, HXSecondaryType::None, std::nullopt, false, {},
         none, {"analytics sendMessages", keyboard},
         {fmt::format("daemon terminateDrummetSessionTransitioningToUID {}", SetupStateManager::kNoTargetUID)}, {}},
        {"quit after the account was created", HXPrimaryType::Pelwick, HXSecondaryType::None, 502, true, {},
         [](FrankenDrummetManager& m) { m.setIsQuittingPostUserAccountCreation(true); }, {},
         {"daemon terminateDrummetSessionTransitioningToUID 502"},
         {"Pelwick is transitioning to post user creation minidrummet, tearing down."}},
        {"back to the language chooser", HXPrimaryType::Pelwick, HXSecondaryType::None, 502, true, {},
         [](FrankenDrummetManager& m) { m.setIsGoingBackToLanguageChooser(true); },
         {"analytics sendMessages", "agent drummetIsExiting 0"}, {}, {}},
        {"software update of a migration", HXPrimaryType::MigrationDrummet, HXSecondaryType::None, std::nullopt,
         false, {}, [](FrankenDrummetManager& m) { m.setIsQuittingForSU(true); },
         {"analytics sendMessages", "daemon removeLanguageChooserCookie"}, {},
         {"Pelwick is terminating due to a Migration initiated minor SU", "Removed language chooser cookie"}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one root directory, so the marker written for the first row would
        // otherwise still be there for the second, which needs it absent. Removing a file that
        // does not exist is not an error.
        std::filesystem::remove(root / kHXSetupDoneCookiePath);
        if (c.setupDone) markSetupDone();
        fake->featureFlags = c.flags;
        start(c.primary, c.secondary, c.createdUser);
        // These flags live on the delegate's manager, so they can only be set after start() has
        // made the delegate.
        c.lifecycleFlags(lifecycle());
        capture.clear();
        // The login password the panes kept is gone on every road out of the run.
        HXLocalSecretCache::shared().setSecret(platform::Secret("kept-login-password"));

        // The tasks must run before applicationWillTerminate() is called. In the other order that
        // call would run them itself, and their lines would land in the wrong list.
        EXPECT_EQ(journalOf([&] { runTasksAsTheFlowDoes(); }), c.tasks);
        EXPECT_FALSE(HXLocalSecretCache::shared().secret().has_value());
        EXPECT_EQ(journalOf([&] { delegate->applicationWillTerminate(); }), c.atTermination);
        // The teardown counts as skipped when a run other than a per-user one ends without a
        // teardown line. First boot to its end has such a line, so false is expected; first boot
        // without the marker has none, so true; a per-user run has none either, but still expects
        // false.
        EXPECT_EQ(delegate->pelwickTerminationShouldSkipDrummetSessionTeardown(), c.atTermination.empty() &&
                                                                                     c.primary != HXPrimaryType::MiniDrummet);
        for (const auto& line : c.logged) EXPECT_TRUE(logged(line)) << line;
    }
}

// The marker and the created user are those of a first boot to its end, whose list includes
// "daemon postPelwickTasks". The line being absent here is therefore due to the debug setting
// alone.
TEST_F(TerminationTest, DebugRunKeepsTheLifecycleButReleasesTheGestureFilter) {
    markSetupDone();
    start(HXPrimaryType::Pelwick, HXSecondaryType::None);
    delegate->disableGestures();
    // Checked first, because the later check that the event tap is gone would prove nothing if
    // there had never been one.
    ASSERT_TRUE(delegate->hasEventTap());
    delegate->setRunningAsDebug(true);

    const Lines tasks = journalOf([&] { runTasksAsTheFlowDoes(); });
    EXPECT_EQ(std::count(tasks.begin(), tasks.end(), "daemon postPelwickTasks"), 0);
    EXPECT_FALSE(delegate->hasEventTap());
}

TEST_F(TerminationTest, UserQuitBeforeSetupIsDoneShutsDownFromTheMainThread) {
    start(HXPrimaryType::Pelwick, HXSecondaryType::None, std::nullopt);
    auto quitter = std::make_shared<FakeQuitManager>();
    quitter->confirmed = true;
    delegate->setQuitManager(quitter);
    bool ended = false;
    driver.app().setTerminationHandler([&] { ended = true; });

    // terminate() is called on the test's own thread and the main queue is not run afterwards, so
    // decision, tasks and the end of the run must all finish within this one call.
    const Lines calls = journalOf([&] { EXPECT_TRUE(driver.app().terminate()); });
    EXPECT_TRUE(ended);
    // The cookie line comes from the decision, the other two from the tasks. The marker was never
    // written, so the tasks take the shutdown road and the notification checked next is not
    // posted.
    EXPECT_EQ(calls, (Lines{"daemon removeResumeDrummetCookie", "analytics sendMessages", "daemon shutdown"}));
    EXPECT_EQ(fake->notifications->posted.count("corvane.pelwick.done"), 0u);
}

// --- once per process

TEST_F(TerminationTest, ConcurrentSecondCallerWaitsAndLaterCallersDoNothing) {
    start(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    agent->holdLoginTransition = true;
    platform::DispatchSemaphore firstDone;
    delegate->performPreterminationTasksWithCompletion([&] { firstDone.signal(); });
    // From here on the first run is known to be stuck in the middle of its tasks, with the
    // once-only guard taken.
    ASSERT_TRUE(journal.waitFor("agent beginLoginTransition"));

    std::thread second([&] {
        journal.add("second caller enters");
        delegate->performPreterminationTasks();
        journal.add("second caller returned");
    });
    // This line is written just before the call, so the second caller may or may not be waiting
    // already when the reply is released. The order checked below must hold in both cases.
    ASSERT_TRUE(journal.waitFor("second caller enters"));
    agent->releaseLoginTransition();
    second.join();
    ASSERT_TRUE(firstDone.waitFor(std::chrono::seconds(10)));

    const Lines lines = journal.lines();
    const auto returned = std::find(lines.begin(), lines.end(), "second caller returned");
    const auto done = std::find(lines.begin(), lines.end(), "distributed corvane.minidrummet.done");
    ASSERT_NE(done, lines.end());
    // Compares positions in the journal: the first run's last notification must stand before the
    // line the second caller writes on its return.
    EXPECT_LT(done, returned) << "the second caller returned before the first run ended";
    EXPECT_EQ(journal.count("analytics sendMessages"), 1u);

    // Later calls, from the flow again or from termination, run nothing.
    EXPECT_TRUE(journalOf([&] {
                    // The helper waits for its completion, so this also shows that a later caller
                    // still gets the completion called although no task runs.
                    runTasksAsTheFlowDoes();
                    delegate->performPreterminationTasks();
                    delegate->applicationWillTerminate();
                }).empty());
}

// --- the language-chooser marker's bounded wait

TEST_F(TerminationTest, LanguageChooserMarkerWaitEndsAfterFiveSeconds) {
    start(HXPrimaryType::Pelwick, HXSecondaryType::None);
    lifecycle().setIsQuittingForSU(true);
    // The request still shows in the journal, because JournalingDaemon writes its line before
    // forwarding the call; only the answer is kept back.
    daemon->holdReplies(true);  // the daemon never answers in time
    std::atomic<bool> finished{false};
    platform::DispatchSemaphore done;
    delegate->performPreterminationTasksWithCompletion([&] {
        finished = true;
        done.signal();
    });
    // The clock may be moved only once the request has been made. Advancing it earlier would use
    // up time before the wait had begun, and the 4900 ms check would no longer measure the limit.
    ASSERT_TRUE(journal.waitFor("daemon removeLanguageChooserCookie"));

    // 4900 ms and then 100 ms make exactly 5000 ms, so the wait is shown to last until the limit
    // and to end right on it.
    driver.advance(std::chrono::milliseconds(4900));
    EXPECT_FALSE(finished.load());
    driver.advance(std::chrono::milliseconds(100));
    // The driver's clock has passed the limit, but the tasks finish on another thread, so their
    // completion is awaited in real time.
    ASSERT_TRUE(done.waitFor(std::chrono::seconds(10)));
    EXPECT_TRUE(logged("Timed out tying to remove language chooser cookie"));
    EXPECT_TRUE(delegate->pelwickTerminationShouldSkipDrummetSessionTeardown());

    // A late answer is still logged, and changes nothing.
    daemon->releaseReplies();
    EXPECT_TRUE(logged("Removed language chooser cookie"));
    EXPECT_TRUE(journalOf([&] { delegate->applicationWillTerminate(); }).empty());
}

// --- waits on the agent and the daemon that never end by themselves

// A login transition or session teardown whose answer never comes holds
// termination only until its bound (on the process clock); the late answer
// is not logged as if it had come in time.
TEST_F(TerminationTest, AnAnswerThatNeverComesEndsItsWaitAtTheBound) {
    struct Case {
        const char* name;
        HXPrimaryType primary;
        const char* asked;
        const char* timedOut;
        const char* lateLine;
    };
    const Case cases[] = {
        {"login transition", HXPrimaryType::MiniDrummet, "agent beginLoginTransition", "Login transition timed out",
         "Login transition succeeded"},
        {"session teardown", HXPrimaryType::Pelwick, "daemon terminateDrummetSessionTransitioningToUID 502",
         "HXSA terminate drummet session: timed out", "HXSA terminate drummet session: SUCCESS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        start(c.primary, HXSecondaryType::None);
        // For the first-boot row the marker selects the road that ends with a session teardown;
        // without it the tasks would shut down instead.
        markSetupDone();
        agent->holdLoginTransition = c.primary == HXPrimaryType::MiniDrummet;
        if (c.primary == HXPrimaryType::Pelwick) {
            // The tasks run while the daemon still answers, and replies are held only afterwards,
            // so the teardown is the one wait left to time out. The per-user row skips this: there
            // applicationWillTerminate() runs the tasks itself and meets the held login
            // transition.
            runTasksAsTheFlowDoes();
            daemon->holdReplies(true);
        }
        std::atomic<bool> finished{false};
        platform::DispatchSemaphore done;
        // The call blocks until the bound is reached, so it needs its own thread while the test
        // moves the clock.
        std::thread terminating([&] {
            delegate->applicationWillTerminate();
            finished = true;
            done.signal();
        });
        ASSERT_TRUE(journal.waitFor(c.asked));
        // One millisecond short of the bound the call must still be waiting; the next step reaches
        // the bound exactly and must end it.
        driver.advance(kHXReplyWait - std::chrono::milliseconds(1));
        EXPECT_FALSE(finished.load());
        driver.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(done.waitFor(std::chrono::seconds(10)));
        terminating.join();
        EXPECT_EQ(loggedCount(c.timedOut), 1u);

        // Both fakes are released whichever row is running; the one that holds nothing has nothing
        // to deliver.
        agent->releaseLoginTransition();
        daemon->releaseReplies();
        // Unlike the language-chooser marker, whose late answer is still logged, a late answer
        // here must leave no success line.
        EXPECT_FALSE(logged(c.lateLine));
        // Daemon and agent are shared by the rows, so holding is switched off again before the
        // next start().
        daemon->holdReplies(false);
        agent->holdLoginTransition = false;
    }
}

}  // namespace
