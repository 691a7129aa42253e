// The system key bag: unlocked with an administrator's credentials before
// the migration leaves the first pane, locked again when it is skipped,
// cancelled there or finished.
//
// The unlock never blocks the main thread: while the key bag answers, the
// pane's controls are disabled; after kUnlockTimeout the person is told it
// failed and the controls come back, and a late success still moves on.

#include "app/panes/HXLogManager.h"
#include "migration/hub/WelcomeController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/controls/RadioGroup.h"

#include <fmt/format.h>

namespace {

constexpr const char* kUnlockFunction = "-[WelcomeController unlockSystemAndProceedIfNeeded:]";
constexpr const char* kLockFunction = "-[WelcomeController lockSystem]";

// Codes used here: 4 for missing credentials, 5 for an unlock that failed or timed out, 6 for a
// lock that failed.
platform::Error cannotMigrate(std::int64_t code, std::string description) {
    return platform::Error(kCannotUseMachineToMigrateErrorDomain, code,
                           platform::Value::dictionary({{platform::kErrorLocalizedDescriptionKey, std::move(description)}}));
}

// The administrator's uid as an unsigned 32-bit value; nothing when absent.
std::optional<std::uint32_t> adminUID(const std::optional<platform::ipc::SecretDictionary>& credentials) {
    // Missing credentials, a missing key and a value that isn't an integer all come out as
    // nothing. The cast keeps the low 32 bits, so a stored -2 becomes 4294967294.
    const platform::Value* uid = credentials ? credentials->value(kSwAuthenticatedAdminUIDKey) : nullptr;
    auto number = uid ? uid->integerValue() : std::nullopt;
    if (!number) return std::nullopt;
    return static_cast<std::uint32_t>(*number);
}

}  // namespace

// Runs then at once, inside the call, when the answer is cached or there is no key bag; otherwise
// later on the main queue. Callers have to work both ways. The false given for a missing key bag
// isn't cached, so the next call looks again.
void WelcomeController::whenPerOSKeysKnown(std::function<void(bool supported)> then) {
    if (supportsPerOSKeys_) {
        then(*supportsPerOSKeys_);
        return;
    }
    if (!deps_.services.keyBag) {
        then(false);
        return;
    }
    deps_.services.keyBag->supportsPerOSKeys([weak = weak_from_this(), then = std::move(then)](bool supported) {
        // Hub state is touched on the main queue. If the hub is gone or torn down by then, the
        // continuation is dropped and doesn't run at all.
        platform::DispatchQueue::main()->async([weak, then, supported] {
            auto hub = weak.lock();
            if (!hub || hub->tornDown_) return;
            hub->supportsPerOSKeys_ = supported;
            then(supported);
        });
    });
}

void WelcomeController::unlockSystemAndProceedIfNeeded(bool proceed) {
    if (unlocking_) return;  // an attempt is under way; its answer decides
    unlocking_ = true;
    setControlsEnabled(false);
    whenPerOSKeysKnown([weak = weak_from_this(), proceed](bool supported) {
        auto hub = weak.lock();
        if (!hub) return;
        // Released before unlockSupported, which takes the flag again once it really starts an
        // attempt. Its early returns, already unlocked or no credentials, therefore leave the
        // controls usable.
        hub->unlocking_ = false;
        hub->setControlsEnabled(true);
        if (supported) {
            hub->unlockSupported(proceed);
            return;
        }
        HXLOG_AT(kUnlockFunction, "Skipping unlocking as pok isn't supported.");
        if (proceed) hub->proceedFromWelcomePane();
    });
}

void WelcomeController::unlockSupported(bool proceed) {
    // Each attempt starts with no time-out alert on record, so unlockAnswered may show its own
    // failure.
    displayedUnlockTimedOutError_ = false;
    if (systemIsUnlocked_) {
        HXLOG_AT(kUnlockFunction, "Warning: Not attempting to unlock system as it is already unlocked.");
        if (proceed) proceedFromWelcomePane();
        return;
    }
    HXLOG_AT(kUnlockFunction, "Attempting to unlock system.");
    const auto uid = adminUID(swCredentials_);
    const platform::Secret* password = swCredentials_ ? swCredentials_->secret(kSwAuthenticatedAdminPasswordKey) : nullptr;
    if (!uid && !password) {
        auto error = cannotMigrate(4, fmt::format("Missing SW admin credentials [UID: {} | {}]", "nil",
                                                  password ? "pwd available" : "No pwd"));
        logUnlockFailure(error);
        displayAlertOwingTo(4);
        return;
    }
    // The timer and the answer both carry this number. If attempt 1 times out and the person tries
    // again, the counter is 2, so a late answer to 1 can't cancel the second timer or enable the
    // controls early.
    const std::uint64_t attempt = ++unlockAttempt_;
    unlocking_ = true;
    setControlsEnabled(false);
    unlockTimer_ = platform::DispatchQueue::main()->asyncAfter(kUnlockTimeout, [weak = weak_from_this(), attempt] {
        if (auto hub = weak.lock()) hub->unlockTimedOut(attempt);
    });
    std::optional<platform::Secret> authentication;
    // A copy goes to the key bag; swCredentials_ keeps its own for another attempt.
    if (password) authentication = *password;
    deps_.services.keyBag->unlock(uid.value_or(0), std::move(authentication),
                                  [weak = weak_from_this(), attempt, proceed](std::int32_t status) {
                                      // The answer and the time-out both run on the main queue,
                                      // one after the other, so whichever comes first settles the
                                      // attempt by clearing unlocking_.
                                      platform::DispatchQueue::main()->async([weak, attempt, proceed, status] {
                                          auto hub = weak.lock();
                                          if (hub && !hub->tornDown_) hub->unlockAnswered(attempt, status, proceed);
                                      });
                                  });
}

void WelcomeController::unlockAnswered(std::uint64_t attempt, std::int32_t status, bool proceed) {
    // An answer after the time-out (the attempt is no longer the one waited
    // for) has had its alert already.
    const bool awaited = attempt == unlockAttempt_ && unlocking_;
    if (awaited) {
        if (unlockTimer_) unlockTimer_->cancel();
        unlockTimer_.reset();
        unlocking_ = false;
        setControlsEnabled(true);
    }
    // Success is recorded even for an attempt no longer waited for: the system is unlocked by
    // then, and lockSupported does nothing unless this flag is set.
    if (status == 0) {
        systemIsUnlocked_ = true;
        HXLOG_AT(kUnlockFunction, "Unlock status: Success.");
        // A late success moves on only from the pane it was asked on.
        if (proceed && currentPaneID_ == MigrationPaneWelcome) proceedFromWelcomePane();
        return;
    }
    logUnlockFailure(cannotMigrate(5, fmt::format("Unlock failed with status [{}]", status)));
    // A late failure is logged without a second alert.
    if (awaited && !displayedUnlockTimedOutError_) displayAlertOwingTo(5);
}

void WelcomeController::unlockTimedOut(std::uint64_t attempt) {
    // Does nothing for an attempt already answered or replaced by a newer one.
    if (attempt != unlockAttempt_ || !unlocking_) return;
    // From here on the answer to this attempt counts as late in unlockAnswered, though the request
    // itself isn't withdrawn.
    unlocking_ = false;
    unlockTimer_.reset();
    setControlsEnabled(true);
    displayedUnlockTimedOutError_ = true;
    logUnlockFailure(cannotMigrate(5, "Unlock timed out"));
    displayAlertOwingTo(5);
}

void WelcomeController::logUnlockFailure(const platform::Error& error) const {
    HXLOGF_AT(kUnlockFunction, "Unlock status: Failure [{}]", HXSafeErrorString(&error));
}

// Disabling turns Next off directly. Enabling goes through setupRightButton, which sets Next by
// the current pane, so on the pairing pane, for instance, it stays disabled.
void WelcomeController::setControlsEnabled(bool enabled) {
    if (choices_) choices_->enabled.set(enabled);
    if (!enabled) {
        if (auto host = host_.lock()) host->setAssistantNextButtonEnabled(false);
        return;
    }
    setupRightButton();
}

// Goes through the same support check as the unlock and doesn't wait for the lock itself; the
// outcome is only logged and kept in systemIsUnlocked_.
void WelcomeController::lockSystem() {
    whenPerOSKeysKnown([weak = weak_from_this()](bool supported) {
        auto hub = weak.lock();
        if (!hub) return;
        if (!supported) {
            HXLOG_AT(kLockFunction, "Skipping locking as pok isn't supported.");
            return;
        }
        hub->lockSupported();
    });
}

void WelcomeController::lockSupported() {
    if (!systemIsUnlocked_) {
        HXLOG_AT(kLockFunction, "Warning: Not attempting to lock system as it is already locked.");
        return;
    }
    HXLOG_AT(kLockFunction, "Attempting to lock system.");
    const auto uid = adminUID(swCredentials_);
    // Unlike the unlock, a lock needs the uid. Without it the flag stays set, so a later call
    // tries again.
    if (!uid) {
        auto error = cannotMigrate(4, "Missing SW admin credentials [UID: nil]");
        HXLOGF_AT(kLockFunction, "Warning: Lock status: Failure [{}]", HXSafeErrorString(&error));
        return;
    }
    deps_.services.keyBag->lock(*uid, [weak = weak_from_this()](std::int32_t status) {
        auto hub = weak.lock();
        if (status == 0) {
            // Cleared on status 0 alone. After any other status the system still counts as
            // unlocked and the next lockSystem asks again.
            if (hub) hub->systemIsUnlocked_ = false;
            HXLOG_AT(kLockFunction, "Lock status: Success");
            return;
        }
        auto error = cannotMigrate(6, fmt::format("Lock failed with status [{}]", status));
        HXLOGF_AT(kLockFunction, "Warning: Lock status: Failure [{}]", HXSafeErrorString(&error));
    });
}

// Locks the system and nothing more; no pane is changed here.
void WelcomeController::skippingMigration() {
    if (!isOriginatingAppPelwick_) {
        HXLOGF_FAULT_AT("-[WelcomeController skippingMigration]",
                        "Welcome pane: Skip migration button action is being invoked when the originating app ({}) is "
                        "not Pelwick!",
                        originatingApp_);
        return;
    }
    lockSystem();
}

void WelcomeController::unlockSystemWithPrimaryID(const std::string& volume) {
    // The prompt's result is only logged, so neither outcome moves the hub to another pane.
    // Without a host the prompt gets a null window.
    onMain([volume](WelcomeController& hub) {
        hub.displayAlertOwingToLosingConnectedDisk(false);
        HXLOGF_AT("-[WelcomeController unlockSystemWithPrimaryID:]", "WelcomeController: Will try to unlock disk: {}",
                  volume);
        auto host = hub.host_.lock();
        if (!hub.deps_.services.volumeUnlockPrompt) return;
        hub.deps_.services.volumeUnlockPrompt(volume, host ? host->window() : nullptr, [volume](bool unlocked) {
            if (unlocked)
                HXLOGF_AT("-[WelcomeController unlockSystemWithPrimaryID:]_block_invoke",
                          "WelcomeController: Successfully unlocked disk: {}", volume);
            else
                HXLOGF_AT("-[WelcomeController unlockSystemWithPrimaryID:]_block_invoke",
                          "WelcomeController: Failed to unlock disk: {}", volume);
        });
    });
}
