#pragma once
// The fingerprint pane: it hosts the biometric enrollment view. On entering
// it asks for the login password (the one setup holds, else the password
// sheet), has the per-user agent turn it into a credential set, gives that
// to the enrollment view and starts the enrollment; then it follows the
// result codes: it names and keeps a new identity, turns the user's
// fingerprint settings on, makes Back a retry that removes the half-made
// identity, and records that the pane was seen.
//
// The password is a secret held only until the credential set is made; the
// credential set goes only to the enrollment view and is dropped there once
// the enrollment is over. Neither is logged. The credential-set request
// waits at most the agent operation's bound, off the main thread; a request
// that does not answer leaves the spinner and offers the retry.
//
// Result reports are handled one at a time on the pane's serial queue; the
// buttons change on the main queue.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "platform/biometrics/BiometricEnrollmentView.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Secret.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class GlimberEnrollmentViewController : public HXSecondPartyHostViewController,
                                        public platform::biometrics::BiometricEnrollmentDelegate {
public:
    static constexpr const char* kIdentifier = "GlimberEnrollment";

    GlimberEnrollmentViewController();

    void setReplyBound(platform::Duration bound) { replyBound_ = bound; }

    bool enrollSucceeded() const { return enrollSucceeded_; }
    bool enrollRestarting() const { return enrollRestarting_; }
    bool userDeclinedPasswordEntry() const { return userDeclinedPasswordEntry_; }
    std::optional<platform::biometrics::BiometricIdentity> identity() const;
    // The enrollment view, obtained on first use (nothing without a sensor).
    std::shared_ptr<platform::biometrics::BiometricEnrollmentViewController> enrollViewController();
    // Managed restrictions forbid changing fingerprints.
    static bool skipDueToConfigurationProfile();

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void cancelPaneWithHandler(NavigationHandler handler) override;
    void enrollResult(std::int32_t result,
                      const std::optional<platform::biometrics::BiometricIdentity>& identity) override;

    // Waits for the result reports handled so far (tests).
    void drainResultQueue();

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    // Asks the password and the credential set; with both, starts (or
    // restarts) the enrollment on the main queue.
    void obtainCredentialSet(bool restart);
    void credentialSetArrived(std::optional<platform::Value> credSet, bool restart);
    void handleResult(std::int32_t result, const std::optional<platform::biometrics::BiometricIdentity>& identity);
    void setBackAsRetry();
    void retry();
    void removeIdentity();
    void applyButtons(const char* backTitleKey, bool backEnabled, bool continueEnabled);
    std::weak_ptr<GlimberEnrollmentViewController> weakSelf();

    std::atomic<bool> enrollSucceeded_{false};
    std::atomic<bool> enrollRestarting_{false};
    std::atomic<bool> userDeclinedPasswordEntry_{false};
    platform::Duration replyBound_;
    platform::QueuePtr enrollmentQueue_;
    mutable std::mutex mutex_;
    std::optional<platform::biometrics::BiometricIdentity> identity_;
    std::shared_ptr<platform::biometrics::BiometricEnrollmentViewController> enrollViewController_;
    bool askedForView_ = false;
};
