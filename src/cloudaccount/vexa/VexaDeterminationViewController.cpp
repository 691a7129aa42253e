/*
 * Runs the enrollment determination without input in the pane itself. willBecomeVisible disables
 * navigation and starts vexaEnroll on a global queue, which may detour through a password sheet on
 * the main queue; both ways meet in determine, whose answer goes to proceedWithCoreVexaStatus. The
 * blocks and callbacks that use `this` carry a weak `alive` token and return once it has expired,
 * because the pane may be gone by the time they run.
 */
#include "cloudaccount/vexa/VexaDeterminationViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantManager.h"
#include "flow/eligibility/HXCloudOfferRules.h"
#include "flow/neighbours/HXPasswordSheetsProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

constexpr const char* kPane = "-[VexaDeterminationViewController vexaEnroll]";

// The agent's answer to a password question, waited for within the bound.
bool agentConfirms(const std::shared_ptr<HXUAProtocol>& agent, const platform::Secret& password) {
    if (!agent) return false;
    auto answered = platform::BoundedWait::make(kHXReplyWait);
    // Shared with the callback, so an answer that comes after the wait has ended still has a live
    // object to write to.
    auto confirmed = std::make_shared<bool>(false);
    agent->validateUserPassword(password, [answered, confirmed](bool right) {
        // The result is written before the signal, so the waiting thread wakes to a finished
        // value.
        if (answered->claim()) *confirmed = right;
        answered->signal();
    });
    if (!answered->wait()) {
        HXLOG_AT(kPane, "The agent did not answer the password check in time: taken as no match");
        return false;
    }
    return *confirmed;
}

}  // namespace

VexaDeterminationViewController::VexaDeterminationViewController() : VexaViewControllerBase(kInterfaceName) {
    setIdentifier(kIdentifier);
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(std::string());
    layout->contentLayoutStyle.set(1);
    layout->setContentView(sharedView());
    setTemplateView(layout);
}

// An empty view that carries only its identifier, since this pane has nothing to ask.
std::shared_ptr<platform::ui::View> VexaDeterminationViewController::loadView() {
    auto view = std::make_shared<platform::ui::View>();
    view->accessibilityIdentifier.set(kInterfaceName);
    return view;
}

void VexaDeterminationViewController::willBecomeVisible() {
    std::weak_ptr<bool> alive = this->alive();
    // The buttons are changed on the main queue; vexaEnroll starts without waiting for that block.
    platform::DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        if (auto back = backwardNavigateItem()) back->setEnabled(false);
        if (auto forward = forwardNavigateItem()) forward->setEnabled(false);
    });
    vexaEnroll();
}

void VexaDeterminationViewController::vexaEnroll() {
    std::weak_ptr<bool> alive = this->alive();
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([this, alive] {
        if (alive.expired()) return;
        auto state = setupStateManager();
        auto manager = vexaRecord();
        auto sheets = HXPasswordSheetsProtocol::shared();
        // The sheets' answer is used when both the state and the sheets exist, otherwise the
        // manager's stored secret. No value means the login password is not known, which is
        // different from a known empty one.
        std::optional<platform::Secret> secret =
            state && sheets ? sheets->localSecretFromSetupState(*state)
                            : (manager ? manager->localUserSecret() : std::nullopt);
        bool matches = false;
        bool empty = false;
        // When isDovra2 is false both flags stay false and no password change is asked for.
        if (manager && manager->isDovra2()) {
            auto cloudPassword = manager->password();
            // A held secret is compared here without the agent. Without one, the agent is asked
            // about the empty password first and then about the cloud password, so two bounded
            // waits can follow each other.
            if (secret) {
                matches = cloudPassword && secret->reveal() == cloudPassword->reveal();
                empty = secret->empty();
            } else if (agentConfirms(userAgent(), platform::Secret())) {
                empty = true;
            } else if (cloudPassword) {
                matches = agentConfirms(userAgent(), *cloudPassword);
            }
        }
        // Tested before `empty`: if the held secret and the cloud password are both empty, both
        // flags are set and the sheet for a duplicated password is shown.
        if (matches) {
            HXLOG_AT(kPane, "Force change from Cirrant credential");
            return presentPasswordChange(true);
        }
        if (empty) {
            HXLOG_AT(kPane, "Force change from empty credential");
            return presentPasswordChange(false);
        }
        // With the debug key on, status 0 is dispatched without asking for the real status.
        if (HXDebugFailureEnabledForKey("FailVexaEnrollment"))
            return proceedWithCoreVexaStatus(HXVexaEnrollFailed, std::nullopt, std::nullopt);
        determine(std::move(secret));
    });
}

void VexaDeterminationViewController::presentPasswordChange(bool duplicated) {
    std::weak_ptr<bool> alive = this->alive();
    platform::DispatchQueue::main()->async([this, alive, duplicated] {
        if (alive.expired()) return;
        auto state = setupStateManager();
        auto sheets = HXPasswordSheetsProtocol::shared();
        auto manager = vexaRecord();
        auto controller = windowController();
        // Both sheets end here. The new password is put in the record before the determination
        // starts, so that the record and the enrollment work with the same one.
        auto changed = [this, alive](std::optional<platform::Secret> password) {
            if (alive.expired()) return;
            if (auto record = cirrantManager()) record->setLocalUserSecret(password);
            determine(std::move(password));
        };
        // With no sheets or no state the same callback runs at once without a password, and the
        // determination goes on with an empty Secret.
        if (!sheets || !state) return changed(std::nullopt);
        auto window = controller ? controller->sharedWindow() : nullptr;
        auto cloudPassword = manager ? manager->password() : std::nullopt;
        if (duplicated)
            sheets->presentChangeDuplicatedPasswordWindow(window, cloudPassword, userAgent(), state->targetUID(), changed);
        else
            sheets->presentChangeEmptyPasswordWindow(window, cloudPassword, userAgent(), state->targetUID(), changed);
    });
}

void VexaDeterminationViewController::determine(std::optional<platform::Secret> secret) {
    std::weak_ptr<bool> alive = this->alive();
    // This callback receives the status information before the devices, while
    // proceedWithCoreVexaStatus takes the devices first. Both have the same type, so a swapped
    // pair would still compile.
    HXDetermineTargetUserVexaEnrollmentStatus(
        setupStateManager(), secret.value_or(platform::Secret()),
        [this, alive](std::int64_t status, std::optional<platform::Value> statusInfo,
                      std::optional<platform::Value> devices) {
            if (!alive.expired()) proceedWithCoreVexaStatus(status, std::move(devices), std::move(statusInfo));
        });
}
