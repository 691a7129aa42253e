/*
 * Prepares the system for a setup run, undoes the keyboard change afterwards, and carries out
 * requests to shut down, restart or go back to the language chooser. The work before setup saves
 * the user's keyboard mode in a member and the work after setup writes it back, so both must run
 * on the same instance and in that order. Requests to the daemon share one helper that also
 * answers when there is no client; only the request made before setup is waited for, and the
 * others just log their outcome.
 */
#include "app/system/FrankenDrummetManager.h"

#include "app/panes/HXLogManager.h"
#include "app/system/FrankenDrummetManagerHost.h"
#include "app/system/HXDistributedNotificationPosting.h"
#include "app/system/HXKeyBagService.h"
#include "flow/engine/HXPrimaryType.h"
#include "flow/engine/HXSecondaryType.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Sync.h"
#include "platform/foundation/Error.h"
#include "platform/prefs/Preferences.h"
#include "platform/process/Subprocess.h"
#include "platform/ui/Application.h"

#include <utility>

namespace {

using SuccessReply = HXSAConnectionProtocol::SuccessReply;

// The task methods receive the run types as plain numbers, so the enumerators are converted once
// here for comparison.
constexpr std::uint64_t kPelwick = static_cast<std::uint64_t>(HXPrimaryType::Pelwick);
constexpr std::uint64_t kMiniDrummet = static_cast<std::uint64_t>(HXPrimaryType::MiniDrummet);
constexpr std::uint64_t kResumeDrummet = static_cast<std::uint64_t>(HXSecondaryType::ResumeDrummet);

const char* successWord(bool success) { return success ? "SUCCESS" : "FAILURE"; }

// Without a daemon client the request ends as an unreachable daemon's does.
void askDaemon(const std::shared_ptr<HXSAConnectionProtocol>& daemon,
               void (HXSAConnectionProtocol::*operation)(SuccessReply), SuccessReply reply) {
    // The reply then runs on the caller's thread before this function returns, so whatever it uses
    // must be ready before the call.
    if (!daemon) return reply(false);
    ((*daemon).*operation)(std::move(reply));
}

// The user's global domain, where the keyboard mode lives.
platform::Preferences globalDomain() {
    return platform::Preferences(platform::Preferences::kAnyApplication, platform::PrefUser::Current,
                                 platform::PrefHost::Any);
}

// A failure is logged but not returned, so callers carry on with whatever value the preferences
// object gives them.
void synchronizeLogged(platform::Preferences& preferences, const char* caller) {
    platform::Error error;
    if (!preferences.synchronize(&error)) {
        HXLOGF_AT(caller, "Failed to synchronize {}: {}", preferences.domain(), HXSafeErrorString(&error));
    }
}

}  // namespace

FrankenDrummetManager::FrankenDrummetManager(Services services) : services_(std::move(services)) {}

FrankenDrummetManager::~FrankenDrummetManager() = default;

// MARK: - Before and after the setup window

void FrankenDrummetManager::preDrummetTasks(std::uint64_t primaryDrummetType, std::uint64_t secondaryDrummetType) {
    // Comes before the test for the run type, so it applies to every kind of run.
    disableServicesInContextMenus();
    if (primaryDrummetType == kMiniDrummet) return;
    enableFullKeyboardAccess();
    // A migration run, or a first boot with the resume type, goes past this block to the log line
    // and does not wait.
    if (primaryDrummetType == kPelwick && secondaryDrummetType != kResumeDrummet) {
        // The reply comes on the connection's queue, and always comes: an
        // unreachable daemon answers FAILURE.
        auto done = std::make_shared<platform::DispatchSemaphore>();
        // The reply holds its own reference to the semaphore, which keeps it alive if the waiting
        // thread wakes and returns while signal() is still finishing. Without a client the signal
        // comes before the wait, which then returns at once.
        askDaemon(services_.systemAdministration, &HXSAConnectionProtocol::prePelwickTasks, [done](bool success) {
            HXLOGF_AT("-[FrankenDrummetManager preDrummetTasks:secondaryDrummetType:]_block_invoke",
                      "HXSA pre Pelwick tasks: {}", successWord(success));
            done->signal();
        });
        // Blocks with no time limit, so the reply must not depend on this thread. FAILURE releases
        // it just as SUCCESS does, and setup goes on either way.
        done->wait();
        return;
    }
    HXLOGF_AT("-[FrankenDrummetManager preDrummetTasks:secondaryDrummetType:]",
              "Skipping HXSA pre Pelwick tasks since primaryDrummetType is {} and secondaryDrummetType is {}",
              primaryDrummetType, secondaryDrummetType);
}

void FrankenDrummetManager::postDrummetTasks(std::uint64_t primaryDrummetType, std::uint64_t /*secondaryDrummetType*/,
                                             uid_t /*targetUID*/) {
    // This run type also left preDrummetTasks before the keyboard mode was saved; going on would
    // write back the initial 0 over the user's setting.
    if (primaryDrummetType == kMiniDrummet) return;
    disableFullKeyboardAccess();
    if (primaryDrummetType == kPelwick) {
        // Nothing waits for this reply, and its handler captures nothing, so it does not need the
        // manager to be alive when it arrives.
        askDaemon(services_.systemAdministration, &HXSAConnectionProtocol::postPelwickTasks, [](bool success) {
            HXLOGF_AT("-[FrankenDrummetManager postDrummetTasks:secondaryDrummetType:targetUID:]_block_invoke",
                      "HXSA post Pelwick tasks: {}", successWord(success));
        });
    }
    unloadKeyBag();
}

void FrankenDrummetManager::disableServicesInContextMenus() {
    // Set in the application's domain, where the toolkit reads it; it is
    // stored with the domain's next synchronisation (the per-user record's
    // load or store), not here.
    platform::Preferences(kApplicationDomain).set(kServicesInContextMenusKey, platform::Value(false));
}

void FrankenDrummetManager::unloadKeyBag() {
    if (!services_.keyBag) return;
    // The result code is only logged; a refusal does not hold up the end of setup.
    const unsigned long result = services_.keyBag->unloadKeyBag(0);
    HXLOGF_AT("-[FrankenDrummetManager postDrummetTasks:secondaryDrummetType:targetUID:]", "Unloaded keybag: {}",
              result);
}

// MARK: - Full keyboard access

void FrankenDrummetManager::enableFullKeyboardAccess() {
    constexpr const char* caller = "-[FrankenDrummetManager enableFullKeyboardAccess]";
    auto preferences = globalDomain();
    synchronizeLogged(preferences, caller);  // picks up what other processes wrote
    // A missing key counts as 0, so the mode becomes 2 during setup and is written back as 0.
    const std::int64_t original = preferences.integerValue(kKeyboardUIModeKey).value_or(0);
    // Saved before the write below, since afterwards the user's own value could no longer be told
    // from the changed one.
    setOriginalKeyboardAccessMode(original);
    // The OR keeps the other bits: mode 1 becomes 3, while 2 and 3 stay as they are.
    writeKeyboardUIMode(original | kFullKeyboardAccessBit, caller);
}

void FrankenDrummetManager::disableFullKeyboardAccess() {
    // Writes the whole saved value instead of clearing the bit, so a user who already had full
    // access keeps it: 3 goes back to 3, and 1 goes back to 1.
    writeKeyboardUIMode(originalKeyboardAccessMode(), "-[FrankenDrummetManager disableFullKeyboardAccess]");
}

void FrankenDrummetManager::writeKeyboardUIMode(std::int64_t mode, const char* caller) {
    auto preferences = globalDomain();
    preferences.set(kKeyboardUIModeKey, platform::Value(mode));
    // Synchronised before the notification is posted, so that a process which reads the mode again
    // on hearing it can find the new value. The notification goes out even when synchronising
    // fails.
    synchronizeLogged(preferences, caller);
    postKeyboardUIModeDidChange();
}

void FrankenDrummetManager::postKeyboardUIModeDidChange() {
    if (services_.distributedNotifications) {
        services_.distributedNotifications->postNotification(kKeyboardUIModeDidChangeNotification);
    }
}

// MARK: - Leaving setup

void FrankenDrummetManager::goBackToLanguageChooser() {
    // Quitting without the variable gone would end this setup and skip its
    // session teardown while the next start would not offer the language
    // chooser either: the machine would be left with no setup at all.
    if (!deletePriorLanguageAndKeyboard()) {
        HXLOG_AT("-[FrankenDrummetManager goBackToLanguageChooser]",
                 "Not returning to the language chooser, staying in setup");
        return;
    }
    // The block holds the manager weakly, so a manager destroyed before the main queue gets here
    // means that nothing is hidden and nothing quits.
    platform::DispatchQueue::main()->async([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto* app = platform::ui::Application::current();
        // The cast gives null both when there is no delegate and when the delegate does not
        // implement the host interface.
        auto host = app ? std::dynamic_pointer_cast<FrankenDrummetManagerHost>(app->delegate()) : nullptr;
        if (host) host->orderOutWindow();
        // Both flags are set before the quit is requested, because the delegate's termination
        // rules read them while handling it.
        self->setOkToQuit(true);
        self->setIsGoingBackToLanguageChooser(true);
        if (host) {
            host->quit();
        } else {
            HXLOG_FAULT_AT("-[FrankenDrummetManager goBackToLanguageChooser]_block_invoke",
                           "No application delegate to ask to quit");
        }
    });
}

bool FrankenDrummetManager::deletePriorLanguageAndKeyboard() {
    constexpr const char* caller = "-[FrankenDrummetManager goBackToLanguageChooser]";
    const std::string& tool = services_.firmwareVariableTool;
    platform::Error error;
    // Waits for the tool to end. An empty result means that it could not be run at all, which is a
    // different case from running and failing.
    const auto result = platform::process::Subprocess::run(tool, {"-d", kPriorLanguageAndKeyboardVariable}, {}, &error);
    if (!result) {
        HXLOGF_AT(caller, "Could not run {} to delete {}: {}", tool, kPriorLanguageAndKeyboardVariable,
                  HXSafeErrorString(&error));
        return false;
    }
    // Tested before the exit status because the same field then carries the signal: a tool ended
    // by signal 9 would otherwise be logged as exiting with status 9.
    if (result->terminatedBySignal) {
        HXLOGF_AT(caller, "{} deleting {} ended by signal {}", tool, kPriorLanguageAndKeyboardVariable,
                  result->exitStatus);
        return false;
    }
    if (result->exitStatus != 0) {
        HXLOGF_AT(caller, "{} deleting {} exited with status {}", tool, kPriorLanguageAndKeyboardVariable,
                  result->exitStatus);
        return false;
    }
    return true;
}

void FrankenDrummetManager::shutdown() {
    // The outcome reaches only the log; the caller is not told whether the daemon accepted the
    // request.
    askDaemon(services_.systemAdministration, &HXSAConnectionProtocol::shutdown, [](bool success) {
        HXLOGF_AT("-[FrankenDrummetManager shutdown]_block_invoke", "Shutdown: {}", successWord(success));
    });
}

void FrankenDrummetManager::restart() {
    askDaemon(services_.systemAdministration, &HXSAConnectionProtocol::restart, [](bool success) {
        HXLOGF_AT("-[FrankenDrummetManager restart]_block_invoke", "Restart: {}", successWord(success));
    });
}
