/*
 * Runs a fingerprint enrollment inside a setup pane. Showing the pane calls obtainCredentialSet,
 * which gets a password, trades it for a credential set on a global queue and passes that to
 * credentialSetArrived, which starts the hosted view on the main queue. The view reports through
 * enrollResult, and handleResult turns each code into button states and changes to the stored
 * identity. A retry removes that identity and runs the same path with restart set. mutex_ guards
 * the identity and the view pointer; it is not recursive, so code holding it must not call
 * enrollViewController().
 */
#include "services/glimber/GlimberEnrollmentViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXPasswordSheetsProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <fmt/format.h>

namespace {

using platform::biometrics::BiometricIdentity;

constexpr const char* kEnrollResult = "-[GlimberEnrollmentViewController enrollResult:identity:]";

std::string uuidOf(const std::optional<BiometricIdentity>& identity) {
    return identity ? identity->uuid : std::string("(null)");
}

}  // namespace

GlimberEnrollmentViewController::GlimberEnrollmentViewController()
    : HXSecondPartyHostViewController("SecondPartyHostView"),
      replyBound_(kHXReplyWait),
      enrollmentQueue_(platform::DispatchQueue::makeSerial("corvane.Arvenel.glimberEnrollment")) {
    setIdentifier(kIdentifier);
    setLogicalSection("Glimber");
    // The window shows the template it is given before the view loads; the
    // enrollment view fills its content area.
    setTemplateView(std::make_shared<platform::ui::OnboardingTemplateView>(""));
}

std::weak_ptr<GlimberEnrollmentViewController> GlimberEnrollmentViewController::weakSelf() {
    return std::static_pointer_cast<GlimberEnrollmentViewController>(shared_from_this());
}

bool GlimberEnrollmentViewController::skipDueToConfigurationProfile() {
    const platform::Preferences restrictions{"corvane.applicationaccess", platform::PrefUser::Any};
    // Only a managed (forced) value counts; an ordinary preference is ignored.
    if (!restrictions.isForced("allowFingerprintModification")) return false;
    const auto value = restrictions.value("allowFingerprintModification");
    // Forced false gives true, meaning skip. Forced true, a missing value or one that is not a
    // boolean gives false.
    return value && value->isBool() && !value->truthValue();
}

std::optional<BiometricIdentity> GlimberEnrollmentViewController::identity() const {
    std::lock_guard lock(mutex_);
    return identity_;
}

std::shared_ptr<platform::biometrics::BiometricEnrollmentViewController>
GlimberEnrollmentViewController::enrollViewController() {
    std::lock_guard lock(mutex_);
    // The view is asked for once only. If make() returned null, later calls return null from here
    // without trying again.
    if (askedForView_) return enrollViewController_;
    askedForView_ = true;
    enrollViewController_ = platform::biometrics::BiometricEnrollmentViewController::make(1, "Arvenel");
    if (!enrollViewController_) return nullptr;
    // The pane owns the view, so this delegate and the button callbacks below hold the pane weakly
    // to avoid an ownership cycle.
    enrollViewController_->setResultDelegate(
        std::weak_ptr<platform::biometrics::BiometricEnrollmentDelegate>(weakSelf()));
    // The view offers the window's Cancel (its confirmation) through the host.
    std::weak_ptr<GlimberEnrollmentViewController> weak = weakSelf();
    enrollViewController_->setHostButtons(
        {[weak](bool hidden) {
             if (auto self = weak.lock()) self->setAssistantCancelButtonHidden(hidden);
         },
         [weak](const std::string& title) {
             if (auto self = weak.lock()) self->setAssistantCancelButtonTitle(title);
         },
         [weak](std::function<void()> action) {
             if (auto self = weak.lock()) self->setAssistantCancelButtonAction(std::move(action));
         }});
    enrollViewController_->setProperty("IN_DRUMMET", platform::Value(true));
    if (auto state = setupStateManager())
        enrollViewController_->setProperty("userid", platform::Value(static_cast<std::int64_t>(state->targetUID())));
    return enrollViewController_;
}

std::shared_ptr<platform::ui::View> GlimberEnrollmentViewController::loadView() {
    std::shared_ptr<platform::ui::View> content;
    // With no enrollment view the pane still needs something to show, so a blank view stands in
    // until credentialSetArrived skips the pane.
    if (auto enroll = enrollViewController()) {
        content = std::static_pointer_cast<platform::ui::View>(enroll->view().shared_from_this());
    } else {
        content = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 560, 10});
    }
    if (auto layout = templateView()) layout->setContentView(content);
    return content;
}

void GlimberEnrollmentViewController::willBecomeVisible() {
    view();
    // Cleared for each showing, or a password declined last time would still let Cancel skip its
    // confirmation.
    userDeclinedPasswordEntry_ = false;
    switchToIndeterminateMode();
    forwardNavigateItem()->setEnabled(false);
    obtainCredentialSet(false);
}

void GlimberEnrollmentViewController::didBecomeVisible() {
    if (auto* window = view().window()) window->makeFirstResponder(nullptr);
}

void GlimberEnrollmentViewController::obtainCredentialSet(bool restart) {
    auto state = setupStateManager();
    auto sheets = HXPasswordSheetsProtocol::shared();
    auto weak = weakSelf();
    // Shared ending of the three ways below: a password held by setup, one asked for in the sheet,
    // or none at all. It holds the pane weakly because the sheet may answer after the pane is
    // gone.
    auto withPassword = [weak, state, restart](std::optional<platform::Secret> password) {
        auto self = weak.lock();
        if (!self) return;
        if (!password) {
            HXLog("User declined password, skipping Glimber");
            // Set before navigating, because cancelPaneWithHandler reads it to leave out the
            // confirmation.
            self->userDeclinedPasswordEntry_ = true;
            if (auto window = self->windowController()) window->goToNextPaneViaCancellation();
            return;
        }
        auto agent = state ? state->hxuseragent() : nullptr;
        // The request waits on the agent: never on the main thread.
        platform::DispatchQueue::global(platform::QoS::UserInitiated)
            ->async([weak, agent, restart, password = std::make_shared<platform::Secret>(std::move(*password))]() mutable {
                auto self = weak.lock();
                if (!self) return;
                // Nested optionals keep three outcomes apart. Empty outside means no answer in
                // time and offers a retry; filled outside but empty inside means an answer without
                // a credential set and moves to the next pane; filled in both starts the
                // enrollment.
                std::optional<std::optional<platform::Value>> credSet;
                if (agent) {
                    credSet = HXWaitForAnswer<std::optional<platform::Value>>(self->replyBound_, [&](auto deliver) {
                        agent->getCredSetForCredential(*password, std::move(deliver));
                    });
                } else {
                    // Fills the outer optional with an empty inner one, so a missing agent skips
                    // the pane. Assigning std::nullopt would empty the outer one and take the
                    // retry path instead.
                    credSet.emplace(std::nullopt);
                }
                // The password is needed no longer.
                password.reset();
                if (!credSet) {
                    HXLog("The credential set did not come in time");
                    platform::DispatchQueue::main()->async([weak] {
                        auto pane = weak.lock();
                        if (!pane) return;
                        pane->enableControlsAndHideSpinner();
                        pane->setBackAsRetry();
                        pane->applyButtons("TRY_AGAIN_BUTTON", true, false);
                    });
                    return;
                }
                self->credentialSetArrived(std::move(*credSet), restart);
            });
    };
    if (sheets && state) {
        if (auto held = sheets->localSecretFromSetupState(*state)) return withPassword(std::move(held));
    }
    // With no sheets object nobody can be asked, which is treated like a declined password.
    if (!sheets) return withPassword(std::nullopt);
    auto controller = windowController();
    std::weak_ptr<platform::ui::Window> window = controller ? controller->sharedWindow() : nullptr;
    sheets->askForLocalSecret(window, PelwickStrings::localized("KIVORA_NEEDS_PASSWORD"), state, withPassword);
}

void GlimberEnrollmentViewController::credentialSetArrived(std::optional<platform::Value> credSet, bool restart) {
    if (!credSet) {
        HXLog("Unable to gather credset, skipping Glimber");
        return goToNextPane();
    }
    auto weak = weakSelf();
    platform::DispatchQueue::main()->async([weak, credSet = std::move(credSet), restart]() mutable {
        auto self = weak.lock();
        if (!self) return;
        auto enroll = self->enrollViewController();
        if (!enroll) {
            HXLog("The fingerprint enrollment view is unavailable, skipping Glimber");
            return self->goToNextPane();
        }
        // Stops any operation still running before the new credential set goes in; on a retry the
        // earlier enrollment may not have ended.
        enroll->cancelBiometricOperation();
        enroll->setProperty("credset", std::move(credSet));
        if (auto state = self->setupStateManager())
            enroll->setProperty("userid", platform::Value(static_cast<std::int64_t>(state->targetUID())));
        self->enableControlsAndHideSpinner();
        if (restart) {
            // Set before the start: until code 0 clears it, handleResult ignores codes it does not
            // list, so a late report of that kind from the earlier enrollment does not disturb the
            // new one.
            self->enrollRestarting_ = true;
            enroll->startEnrollOperation();
            self->setAssistantNextButtonTitle(PelwickStrings::localized("CONTINUE_BUTTON"));
            self->setAssistantPreviousButtonTitle(PelwickStrings::localized("BACK_BUTTON"));
            self->setAssistantNextButtonEnabled(true);
            // Removes the retry action at once, without waiting for code 0, so that Back navigates
            // again.
            self->setAssistantPreviousButtonAction(nullptr);
            return;
        }
        enroll->startEnrollOperation();
    });
}

void GlimberEnrollmentViewController::cancelPaneWithHandler(NavigationHandler handler) {
    if (userDeclinedPasswordEntry_) {
        HXLog("Glimber: Cancel button pressed after declining auth, moving to next pane");
        return handler(*this, true);
    }
    HXLog("Glimber: Cancel button pressed, will show confirmation sheet");
    HXSecondPartyHostViewController::cancelPaneWithHandler(std::move(handler));
}

void GlimberEnrollmentViewController::enrollResult(std::int32_t result, const std::optional<BiometricIdentity>& identity) {
    HXLog(fmt::format("{}, result: {}: {}", kEnrollResult, result, uuidOf(identity)));
    auto weak = weakSelf();
    // The identity is copied into the block, since the reference need not outlive this call.
    enrollmentQueue_->async([weak, result, identity] {
        if (auto self = weak.lock()) self->handleResult(result, identity);
    });
}

void GlimberEnrollmentViewController::drainResultQueue() {
    // An empty block run with sync returns only after the blocks queued before it. Calling this
    // from the same queue would deadlock, and work those blocks posted to the main queue may still
    // be waiting.
    enrollmentQueue_->sync([] {});
}

void GlimberEnrollmentViewController::applyButtons(const char* backTitleKey, bool backEnabled, bool continueEnabled) {
    auto weak = weakSelf();
    const std::string backTitle = PelwickStrings::localized(backTitleKey);
    platform::DispatchQueue::main()->async([weak, backTitle, backEnabled, continueEnabled] {
        auto self = weak.lock();
        if (!self) return;
        self->setAssistantPreviousButtonTitle(backTitle);
        self->setAssistantNextButtonTitle(PelwickStrings::localized("CONTINUE_BUTTON"));
        self->setAssistantPreviousButtonEnabled(backEnabled);
        self->setAssistantNextButtonEnabled(continueEnabled);
    });
}

void GlimberEnrollmentViewController::handleResult(std::int32_t result,
                                                   const std::optional<BiometricIdentity>& reported) {
    // Codes 1, 10 and unlisted ones turn Back into a retry, code 0 gives it back its normal
    // action, and codes 3 and 4 disable it. Only codes 0 and 4 enable Continue.
    switch (result) {
        case 0: {
            enrollRestarting_ = false;
            HXLog("Enrollment started");
            // The pane counts as seen once an enrollment begins, so a declined password or a
            // missing credential set does not record it here.
            HXPerUserState::currentPerUserState().setDidSeeGlimberSetup(true);
            setAssistantPreviousButtonAction(nullptr);
            auto window = windowController();
            return applyButtons("BACK_BUTTON", window && window->allowedToNavigateBack(), true);
        }
        case 1: {
            if (reported) {
                HXLog(fmt::format("Added identity {} ", reported->uuid));
                BiometricIdentity named{reported->uuid, PelwickStrings::localized("FIRST_FINGER")};
                std::string error;
                auto enroll = enrollViewController();
                // A failed rename is only logged; the identity is still stored below, so that a
                // retry can remove it.
                if (!enroll || !enroll->updateIdentity(named, &error))
                    HXLog(fmt::format("Failed to update identity: {}", error));
                // Locked only now, after enrollViewController() has taken and released the same
                // mutex; the lock ends with this if block.
                std::lock_guard lock(mutex_);
                identity_ = named;
            }
            auto state = setupStateManager();
            if (auto agent = state ? state->hxuseragent() : nullptr) {
                agent->enableUserGlimberSettings([](bool success) {
                    HXLog(fmt::format("Enabled user glimber settings: {} ", success ? "success" : "failure"));
                });
            }
            setBackAsRetry();
            return applyButtons("CANCEL_BUTTON", true, false);
        }
        case 3: {
            removeIdentity();
            auto weak = weakSelf();
            platform::DispatchQueue::main()->async([weak] {
                if (auto self = weak.lock()) self->goToNextPane();
            });
            if (auto state = setupStateManager()) {
                if (auto analytics = state->analyticsManager()) analytics->optedInToFeature(false, "Glimber");
            }
            return applyButtons("BACK_BUTTON", false, false);
        }
        case 4: {
            enrollSucceeded_ = true;
            {
                std::lock_guard lock(mutex_);
                // Only the pane's own record is cleared, without asking the view to remove
                // anything. A later removeIdentity() then finds nothing and cannot delete the
                // finished fingerprint.
                identity_.reset();
            }
            // The enrollment is over: the credential set is dropped.
            auto weak = weakSelf();
            platform::DispatchQueue::main()->async([weak] {
                auto self = weak.lock();
                auto enroll = self ? self->enrollViewController() : nullptr;
                if (enroll) enroll->setProperty("credset", std::nullopt);
            });
            return applyButtons("BACK_BUTTON", false, true);
        }
        case 10:
            // Handled like an unlisted code, except that Back reads Cancel and a restart in
            // progress does not suppress it.
            setBackAsRetry();
            removeIdentity();
            return applyButtons("CANCEL_BUTTON", true, false);
        default:
            // After a retry, an unlisted code such as 7 does nothing if it comes before code 0;
            // the same code after 0 removes the identity and offers Try Again.
            if (enrollRestarting_) return;
            setBackAsRetry();
            removeIdentity();
            return applyButtons("TRY_AGAIN_BUTTON", true, false);
    }
}

void GlimberEnrollmentViewController::setBackAsRetry() {
    auto weak = weakSelf();
    setAssistantPreviousButtonAction([weak] {
        if (auto self = weak.lock()) self->retry();
    });
}

void GlimberEnrollmentViewController::retry() {
    // Removal comes first: the next code 1 may overwrite identity_, and the old identity could
    // then no longer be removed.
    removeIdentity();
    obtainCredentialSet(true);
}

void GlimberEnrollmentViewController::removeIdentity() {
    std::optional<BiometricIdentity> stored;
    {
        std::lock_guard lock(mutex_);
        // Taking the identity out under the lock means that of two overlapping calls, one from a
        // Back press and one from the serial queue, just one removes it.
        stored.swap(identity_);
    }
    if (!stored) return;
    HXLog(fmt::format("Removed identity in cancelEnrollment {}", stored->uuid));
    std::string error;
    auto enroll = enrollViewController();
    // A failure is only logged; identity_ is already empty, so the removal is not tried again.
    if (!enroll || !enroll->removeIdentity(*stored, &error)) HXLog(fmt::format("Failed to remove identity: {}", error));
}
