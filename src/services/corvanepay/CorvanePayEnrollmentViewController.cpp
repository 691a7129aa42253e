/*
 * Embeds a payment setup view in a pane and lets that view drive the window's buttons. Each
 * showing drops the earlier view, asks the agent for an endpoint on a global queue, builds the
 * provisioning object there, then hops to the main queue to create and host the view. From then on
 * the view's observed properties flow to the buttons and title, and button presses flow back to
 * the view. mutex_ guards the view and provisioning pointers.
 */
#include "services/corvanepay/CorvanePayEnrollmentViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/window/PelwickWindowController.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/neighbours/ExpressCorvanePayManagerProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using platform::payments::PaymentProvisioningController;
using platform::payments::PaymentSetupViewController;

CorvanePayEnrollmentViewController::CorvanePayEnrollmentViewController()
    : HXSecondPartyHostViewController("SecondPartyHostView"), replyBound_(kHXReplyWait) {
    setIdentifier(kIdentifier);
    setLogicalSection("CorvanePay");
    // The window shows the template it is given before the view loads.
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>("");
    layout->extraWideContent.set(true);
    setTemplateView(layout);
}

// Works only once a shared_ptr owns the pane; in the constructor shared_from_this() would throw
// std::bad_weak_ptr.
std::weak_ptr<CorvanePayEnrollmentViewController> CorvanePayEnrollmentViewController::weakSelf() {
    return std::static_pointer_cast<CorvanePayEnrollmentViewController>(shared_from_this());
}

std::shared_ptr<PaymentSetupViewController> CorvanePayEnrollmentViewController::setupViewController() const {
    std::lock_guard lock(mutex_);
    return setupViewController_;
}

std::shared_ptr<platform::ui::View> CorvanePayEnrollmentViewController::loadView() {
    content_ = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 560, 10});
    if (auto layout = templateView()) layout->setContentView(content_);
    return content_;
}

void CorvanePayEnrollmentViewController::willBecomeVisible() {
    // Loads the view first, because only loadView sets content_ and showSetupView uses it without
    // a null check.
    view();
    {
        std::lock_guard lock(mutex_);
        // Without this reset showSetupView would find the view of the last showing and host it
        // again.
        setupViewController_.reset();
    }
    fetchEndpoint();
}

void CorvanePayEnrollmentViewController::fetchEndpoint() {
    auto state = setupStateManager();
    auto agent = state ? state->hxuseragent() : nullptr;
    auto weak = weakSelf();
    platform::DispatchQueue::global(platform::QoS::UserInteractive)->async([weak, agent, bound = replyBound_] {
        // Recorded before the endpoint is asked for, so the pane counts as seen even when none
        // comes and the flow moves straight on.
        HXPerUserState::currentPerUserState().setDidSeeCorvanePaySetup(true);
        std::optional<platform::Value> endpoint;
        if (agent) {
            // An empty outer optional means no answer within the bound, an empty inner one means
            // the agent answered without an endpoint. Both leave endpoint empty, as does a missing
            // agent.
            auto answer = HXWaitForAnswer<std::optional<platform::Value>>(
                bound, [&](auto deliver) { agent->getCorvanePayRemoteWebServiceEndpoint(std::move(deliver)); });
            if (!answer) HXLog("getCorvanePayRemoteWebServiceEndpoint did not answer in time");
            if (answer) endpoint = std::move(*answer);
        }
        auto provisioning = endpoint ? PaymentProvisioningController::fromEndpoint(*endpoint) : nullptr;
        auto self = weak.lock();
        // The cards go in here, before the main queue gets the object and builds the view from it.
        if (self && provisioning) self->takeExpressCards(*provisioning);
        if (!self) return;
        if (!provisioning) {
            HXLog("Error gathering pursel web end point");
            return self->goToNextPane();
        }
        platform::DispatchQueue::main()->async([weak, provisioning] {
            if (auto pane = weak.lock()) pane->showSetupView(provisioning);
        });
    });
}

// With express setup accepted, the payment service runs its follow-up over
// the cards the person accepted there. Off the main thread (the pass list
// may wait for the payment service).
void CorvanePayEnrollmentViewController::takeExpressCards(PaymentProvisioningController& provisioning) {
    auto state = setupStateManager();
    auto express = state ? state->expressCorvanePayManager() : nullptr;
    if (!express || !express->usingExpress()) return;
    std::vector<std::string> titles;
    for (const ExpressPurselPass& pass : express->allExpressPurselPasses()) titles.push_back(pass.title);
    provisioning.setExpressCards(std::move(titles));
}

void CorvanePayEnrollmentViewController::showSetupView(std::shared_ptr<PaymentProvisioningController> provisioning) {
    auto self = weakSelf();
    std::shared_ptr<PaymentSetupViewController> setup;
    {
        std::lock_guard lock(mutex_);
        provisioningController_ = std::move(provisioning);
        // Normally empty after the reset in willBecomeVisible. If two fetches were started before
        // either reached the main queue, the second call finds the first one's view and keeps it.
        if (!setupViewController_) {
            // The pane owns the view, so the view gets the pane only as a weak delegate; a strong
            // one would form an ownership cycle.
            setupViewController_ = std::make_shared<PaymentSetupViewController>(
                provisioningController_, 1, std::weak_ptr<platform::payments::PaymentSetupDelegate>(self.lock()));
        }
        setupViewController_->setSetupDelegate(std::weak_ptr<platform::payments::PaymentSetupDelegate>(self.lock()));
        setup = setupViewController_;
    }
    for (const auto& child : content_->subviews()) child->removeFromSuperview();
    auto hosted = std::static_pointer_cast<platform::ui::View>(setup->view().shared_from_this());
    hosted->frame.set(content_->bounds());
    content_->addSubview(hosted);

    // Old subscriptions go first, so that a view from an earlier showing no longer drives the
    // buttons.
    bindings_.clear();
    auto forward = forwardNavigateItem();
    auto backward = backwardNavigateItem();
    // Posts a change to the main queue and looks the pane up again there. The observers receive
    // references but capture copies, since the block may run after they have returned.
    auto onMain = [self](std::function<void(CorvanePayEnrollmentViewController&)> apply) {
        platform::DispatchQueue::main()->async([self, apply = std::move(apply)] {
            if (auto pane = self.lock()) apply(*pane);
        });
    };
    forward->setEnabled(setup->nextButtonEnabled.get());
    backward->setEnabled(setup->backButtonEnabled.get());
    setControlsEnabled(!setup->isProcessingRequest.get());
    if (auto layout = templateView()) layout->title.set(setup->currentTitle.get());
    bindings_.push_back(setup->nextButtonEnabled.observe([onMain](const bool& enabled) {
        onMain([enabled](CorvanePayEnrollmentViewController& pane) { pane.forwardNavigateItem()->setEnabled(enabled); });
    }));
    bindings_.push_back(setup->backButtonEnabled.observe([onMain](const bool& enabled) {
        onMain([enabled](CorvanePayEnrollmentViewController& pane) { pane.backwardNavigateItem()->setEnabled(enabled); });
    }));
    bindings_.push_back(setup->isProcessingRequest.observe([onMain](const bool& busy) {
        onMain([busy](CorvanePayEnrollmentViewController& pane) { pane.setControlsEnabled(!busy); });
    }));
    bindings_.push_back(setup->currentTitle.observe([onMain](const std::string& title) {
        onMain([title](CorvanePayEnrollmentViewController& pane) {
            if (auto layout = pane.templateView()) layout->title.set(title);
        });
    }));

    std::weak_ptr<PaymentSetupViewController> weakSetup = setup;
    // Continue only advances the view's own screens; the flow moves on when the view reports its
    // end in paymentSetupDidFinish.
    setAssistantNextButtonAction([weakSetup] {
        if (auto view = weakSetup.lock()) view->handleNext();
    });
    setAssistantPreviousButtonAction([self] {
        if (auto pane = self.lock()) pane->back();
    });
}

void CorvanePayEnrollmentViewController::back() {
    auto setup = setupViewController();
    if (!setup) return;
    auto state = setupStateManager();
    auto express = state ? state->expressCorvanePayManager() : nullptr;
    // The status at which Back leaves the pane. With express in use, status 3 leaves and status 2
    // goes to handleBack(); without it, status 0 leaves and status 3 goes to handleBack().
    const std::int64_t leavingStatus = express && express->usingExpress() ? 3 : 0;
    if (setup->status.get() != leavingStatus) return setup->handleBack();
    // Taken off before leaving, so that the window's Back button stops calling into this pane.
    setAssistantPreviousButtonAction(nullptr);
    if (auto window = windowController()) window->goToPreviousPane();
}

void CorvanePayEnrollmentViewController::didBecomeVisible() {
    if (auto* window = view().window()) window->makeFirstResponder(nullptr);
}

// Ends the observation, so that later changes in the view do not reach buttons the next pane uses.
void CorvanePayEnrollmentViewController::willBecomeInvisible() { bindings_.clear(); }

void CorvanePayEnrollmentViewController::paymentSetupDidFinish(PaymentSetupViewController&) {
    HXLog("CorvanePayEnroll: paymentSetupDidFinish");
    setAssistantNextButtonAction(nullptr);
    goToNextPane();
}
