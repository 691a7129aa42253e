/*
 * Hosts the platform's account-setup view as a pane and turns its report into navigation. The
 * setup view is built on first need, by loadView, templateView or willBecomeVisible, and all of
 * them then share the one instance. Becoming visible queues the start of the sign-in on the main
 * queue, and the outcome comes back through handleReport, which closes the timing, notes success
 * or failure and moves the window on. The pane owns the setup view, while the view's handler
 * refers back only weakly.
 */
#include "cloudaccount/signin/CorvaneAccountSignInViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/window/PelwickWindowController.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/cloudaccounts/NearbyAccountSetup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/systeminfo/SystemInformation.h"
#include "platform/ui/View.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

// The selector is joined to its neighbours by literal concatenation, so it has to be a string
// literal and not a variable.
#define SIGNINLOG(selector, text) HXLOG_AT("-[CorvaneAccountSignInViewController " selector "]", (text))
#define SIGNINFAULT(selector, text) HXLOG_FAULT_AT("-[CorvaneAccountSignInViewController " selector "]", (text))

using platform::cloudaccounts::NearbyAccountSetupContext;
using platform::cloudaccounts::NearbyAccountSetupReport;
using platform::cloudaccounts::NearbyAccountSetupViewController;

CorvaneAccountSignInViewController::CorvaneAccountSignInViewController(
    Token, platform::ipc::SecretDictionary messageSession, platform::Secret localSecret,
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager, SetupViewMaker makeSetupView)
    : messageSession_(std::move(messageSession)),
      localSecret_(std::move(localSecret)),
      analyticsManager_(std::move(analyticsManager)),
      makeSetupView_(std::move(makeSetupView)) {
    setIdentifier(kIdentifier);
    // The default is filled in here rather than in the header, which only forward-declares the
    // setup view and its context.
    if (!makeSetupView_)
        makeSetupView_ = [](NearbyAccountSetupContext context) {
            return std::make_shared<NearbyAccountSetupViewController>(
                std::move(context), platform::cloudaccounts::CloudAccountServices::backEnd());
        };
}

std::shared_ptr<CorvaneAccountSignInViewController> CorvaneAccountSignInViewController::make(
    platform::ipc::SecretDictionary messageSession, platform::Secret localSecret,
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager, SetupViewMaker makeSetupView) {
    // make_shared needs a public constructor, so the private Token type in its signature is what
    // points callers to make. Shared ownership matters because weakSelf depends on it.
    return std::make_shared<CorvaneAccountSignInViewController>(Token{}, std::move(messageSession),
                                                                std::move(localSecret), std::move(analyticsManager),
                                                                std::move(makeSetupView));
}

std::weak_ptr<CorvaneAccountSignInViewController> CorvaneAccountSignInViewController::weakSelf() {
    // shared_from_this throws when no shared_ptr owns the pane, so this can't be called from the
    // constructor. The base class hands back its own type, hence the cast.
    return std::static_pointer_cast<CorvaneAccountSignInViewController>(shared_from_this());
}

NearbyAccountSetupContext CorvaneAccountSignInViewController::setupContext(const platform::ipc::SecretDictionary& messageSession,
                                                                           const platform::Secret& localSecret) {
    NearbyAccountSetupContext context;
    context.deviceUserKind = 2;
    context.localRole = 0;
    context.requiredServiceTypes = {"cloud"};
    context.desiredServiceTypes = {"store", "game", "messaging", "videoCalling"};
    context.desiredServicesInBackground = true;
    context.splitAccountsSupported = true;
    context.localSecret = localSecret;
    context.localSecretType = 1;
    context.serverDeviceModel = platform::systeminfo::SystemInformation::modelName().value_or("");
    // Only a session with values selects the proximity roles. An empty one leaves sessionTemplate
    // at its default and asks for a local sign-in with remoteRole 0 instead of 4, while the
    // settings above are the same in both cases.
    if (!messageSession.values().empty()) {
        SIGNINLOG("setupViewController", "Attempting proximity Corvane Account sign in");
        context.remoteRole = 4;
        context.sessionTemplate = messageSession;
    } else {
        SIGNINLOG("setupViewController", "Performing local Corvane Account sign in");
        context.remoteRole = 0;
    }
    return context;
}

std::shared_ptr<NearbyAccountSetupViewController> CorvaneAccountSignInViewController::setupViewController() {
    // There is no lock around this check, so calls belong on the main thread. Returning the
    // existing view keeps the one on screen the same as the one that begin is called on.
    if (setupViewController_) return setupViewController_;
    setupViewController_ = makeSetupView_(setupContext(messageSession_, localSecret_));
    // The view is not to dismiss itself, since handleReport does the leaving through the window.
    setupViewController_->automaticDismissal = false;
    std::weak_ptr<CorvaneAccountSignInViewController> weak = weakSelf();
    // The handler is set before the view is handed out, so it is in place by the time begin runs.
    // A strong capture would form a cycle, pane to setup view to handler to pane, and neither
    // would be freed.
    setupViewController_->setReportHandler(
        [weak](std::optional<NearbyAccountSetupReport> report, std::optional<platform::Error> error) {
            handleReport(weak, std::move(report), std::move(error));
        });
    return setupViewController_;
}

std::shared_ptr<platform::ui::View> CorvaneAccountSignInViewController::loadView() {
    return setupViewController()->sharedView();
}

std::shared_ptr<platform::ui::OnboardingTemplateView> CorvaneAccountSignInViewController::templateView() const {
    if (templateView_) return templateView_;
    // The method is const in the base interface, but the first call may have to create the setup
    // view, which changes the pane.
    auto self = const_cast<CorvaneAccountSignInViewController*>(this);
    auto made = std::make_shared<platform::ui::OnboardingTemplateView>("", "");
    made->contentLayoutStyle.set(1);
    // This is the same shared view that loadView returns, so the template wraps the live sign-in
    // view rather than a second one.
    made->setContentView(self->setupViewController()->sharedView());
    templateView_ = made;
    return made;
}

void CorvaneAccountSignInViewController::setTemplateView(std::shared_ptr<platform::ui::OnboardingTemplateView>) {
    // The argument is dropped and only a fault is logged, so the template built by templateView,
    // with the setup view inside, stays in place.
    SIGNINFAULT("setTemplateView:",
                "Attempted to set the templateView on CorvaneAccountSignInViewController. This should be impossible.");
}

void CorvaneAccountSignInViewController::willBecomeVisible() {
    std::weak_ptr<CorvaneAccountSignInViewController> weak = weakSelf();
    // Queued rather than run in place, so the work starts after this call has returned. If the
    // pane is released before its turn, nothing is started.
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Started before begin, so the timer is already running when a report, however quick, ends
        // it in handleReport.
        if (self->analyticsManager_) self->analyticsManager_->startTimerForKey(kTimerKey);
        if (auto alternate = self->alternateNavigateItem()) {
            alternate->setHidden(true);
            alternate->setEnabled(false);
        }
        if (auto forward = self->forwardNavigateItem()) forward->setEnabled(false);
        self->setupViewController()->begin();
    });
}

void CorvaneAccountSignInViewController::handleReport(const std::weak_ptr<CorvaneAccountSignInViewController>& weak,
                                                      std::optional<NearbyAccountSetupReport> report,
                                                      std::optional<platform::Error> error) {
    // A report that outlives its pane is dropped whole: no analytics, no log and no navigation.
    auto self = weak.lock();
    if (!self) return;
    auto* analytics = self->analyticsManager_.get();
    // Ended ahead of the outcome checks, so failed sign-ins are timed as well as successful ones.
    if (analytics) analytics->endTimerForKey(kTimerKey, kTimerDomain);
    auto window = self->windowController();
    // The error is tested first, so a report that arrives together with an error still counts as a
    // failure. Without a window, the outcome is noted and logged but nothing navigates.
    if (error) {
        if (analytics) analytics->noteProximityCorvaneAccountSignInSuccess(false);
        SIGNINFAULT("setupViewController", "Error completing Corvane Account sign in: " + HXSafeErrorString(error));
        if (window) window->goToNextPaneViaCancellation();
    } else if (report) {
        if (analytics) analytics->noteProximityCorvaneAccountSignInSuccess(true);
        SIGNINLOG("setupViewController", "Completed sign in with report: " + report->description());
        if (window) window->goToNextPane(*self);
    } else {
        if (analytics) analytics->noteProximityCorvaneAccountSignInSuccess(false);
        SIGNINFAULT("setupViewController", "Somehow completed Corvane Account setup with no report or error");
        // Neither value present is handled like an error, so the flow is not left waiting on a
        // pane whose buttons are disabled.
        if (window) window->goToNextPaneViaCancellation();
    }
}
