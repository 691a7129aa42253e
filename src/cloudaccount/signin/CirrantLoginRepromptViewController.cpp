/*
 * Asks a signed-in user for the account's password again and signs the cloud service in with the
 * result. Each visit fixes the account name, starts an attempt with a fresh authentication context
 * and waits for authenticationFinished; a success goes on to the service sign-in, and a failure
 * starts another attempt with a message. Set Up Later runs through the ordinary Continue path,
 * where userOptsOut_ and didRebuke_ decide between asking for confirmation and giving up. Continue
 * otherwise passes only after a successful sign-in or once setup has been given up.
 */
#include "cloudaccount/signin/CirrantLoginRepromptViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

constexpr const char* kPane = "-[CirrantLoginRepromptViewController]";
constexpr const char* kTimerKey = "reprompt";
constexpr const char* kOptInKey = "cirrant_reprompt";

}  // namespace

CirrantLoginRepromptViewController::CirrantLoginRepromptViewController()
    : CirrantSignInPaneBase(kInterfaceName, kIdentifier, kValidationErrorField) {
    // The cancel button serves as Set Up Later on this pane.
    if (auto cancel = cancelNavigateItem()) {
        cancel->setTitle(CirrantStrings::localized("SET_UP_LATER_BUTTON_TITLE"));
        cancel->setEnabled(true);
        cancel->setHidden(false);
    }
    assistant_->setCreateAccountHidden(true);
    // The template's body stays empty because the instructions name the account and go into the
    // pane's own label.
    makeTemplateView(std::string());
}

std::shared_ptr<platform::ui::View> CirrantLoginRepromptViewController::loadView() {
    // Created empty, since the account name is only known once the pane becomes visible.
    instructionalLabel_ = platform::ui::TextField::wrappingLabel(std::string());
    instructionalLabel_->accessibilityIdentifier.set(kInstructionalLabel);
    return makeContent(instructionalLabel_);
}

std::string CirrantLoginRepromptViewController::setupString() const {
    std::string format = CirrantStrings::localized(offerSeekra_ ? "CIRRANT_REPROMPT_SEEKRA_SETUP" : "CIRRANT_REPROMPT_SETUP");
    // Only the first placeholder is replaced: "Password for %@" with the account "user1" becomes
    // "Password for user1". A text without a placeholder is returned as it is, which also covers
    // the bare key of a missing entry.
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, signedInAccount_);
    return format;
}

void CirrantLoginRepromptViewController::willBecomeVisible() {
    CirrantViewControllerBase::willBecomeVisible();
    attachAssistant();
    // The name is taken on the first visit and kept, so later visits ask for the same account even
    // if the manager's record has changed since. An empty name counts as taken too.
    if (!signedInAccountTaken_) {
        signedInAccountTaken_ = true;
        auto cirrant = cirrantManager();
        signedInAccount_ = cirrant ? cirrant->username().value_or(std::string()) : std::string();
    }
    // instructionalLabel_ is made by loadView and used without a check below, so the view has to
    // be asked for first.
    sharedView();
    instructionalLabel_->stringValue.set(setupString());
    instructionalLabel_->accessibilityLabel.set(setupString());
    startAuthentication();
    HXStampSawCirrantSetup();
    sendPerUserStateToAgent(kPane);
    showValidationError({});
    // Clears the abort flag of an earlier visit, which would otherwise let Continue through
    // without a sign-in.
    resetAccumulatedSignInState();
    if (auto forward = forwardNavigateItem()) forward->setEnabled(true);
    setHelperProcessesAllowed(true);
}

void CirrantLoginRepromptViewController::startAuthentication() {
    if (auto layout = templateView()) layout->title.set(CirrantStrings::localized("CIRRANT_LOGIN_TITLE"));
    if (auto forward = forwardNavigateItem()) forward->setTitle(PelwickStrings::localized("CONTINUE_BUTTON"));
    if (auto back = backwardNavigateItem()) back->setTitle(PelwickStrings::localized("BACK_BUTTON"));
    // The old context gives up the buttons before it is replaced; afterwards nothing here could
    // reach it.
    if (assistantContext_) assistantContext_->revokeButtonControl();
    auto context = std::make_shared<AuthenticationContext>();
    // The password is asked for this account only, so the name cannot be edited.
    context->isUsernameEditable = false;
    context->username = signedInAccount_;
    context->offerSecurityUpgrade = true;
    context->serviceType = ServiceType::Cloud;
    assistantContext_ = context;
    beginAttempt(kTimerKey);
}

void CirrantLoginRepromptViewController::authenticationFinished(AssistantOutcome outcome) {
    endAttempt(kPane, kTimerKey, outcome);
    // Success needs both the absence of an error and a dictionary of results; one alone is not
    // enough.
    if (!outcome.error && outcome.results.isDictionary()) return authenticationCompleted(std::move(outcome));
    const std::int64_t code = outcome.error ? outcome.error->code : 0;
    if (code == AuthenticationAssistant::kWentBack) {
        if (auto window = windowController()) window->goToPreviousPane();
        return;
    }
    if (code == AuthenticationAssistant::kSkipped) return moveOn();
    startAuthentication();
    // The new attempt is already running when the message appears. A cancelled attempt restarts
    // without a message, as nothing went wrong.
    if (code != AuthenticationAssistant::kCancelled)
        showValidationError(CirrantStrings::localized("CIRRANT_LOGIN_ERROR_GENERIC"));
}

void CirrantLoginRepromptViewController::authenticationCompleted(AssistantOutcome outcome) {
    // Forward and back are locked while the services sign in, so the pane is not left halfway.
    if (auto forward = forwardNavigateItem()) forward->setEnabled(false);
    if (auto back = backwardNavigateItem()) back->setEnabled(false);
    const platform::Value results = takeValidatedResults(kPane, outcome);
    if (auto cirrant = cirrantManager()) cirrant->setAbortSetup(false);
    if (auto manager = cirrantRecord()) manager->setUserWasReprompted(true);
    showValidationError({});
    auto context = makeServiceContext(results);
    if (auto delegate = keepCloudSignInDelegate(kPane, context)) {
        // Data class enablement is skipped here, unlike in the per-user run of the first sign-in
        // pane, which turns skipping off.
        delegate->skipDataClassEnablement = true;
        delegate->deviceLocatingActivationAction = 2;
    }
    // The context holds only the cloud's sign-in context: only the cloud is signed in.
    signInToServices(kPane, context, [this, results](const std::string& failure) {
        // An empty string means success; anything else is the text shown to the person.
        if (!failure.empty()) return signInFailed(failure);
        if (auto cirrant = cirrantManager()) cirrant->updatedWithAuthResultsDict(results);
        // Set before moving on, because forwardFromSecondPartyWithHandler lets Continue pass only
        // with this flag or the abort flag when the person has not opted out.
        signedInSuccesfully_ = true;
        moveOn();
    });
}

void CirrantLoginRepromptViewController::signInFailed(const std::string& description) {
    startAuthentication();
    showValidationError(description);
    // Set Up Later stays available after a failure, so the person can leave without the password.
    if (auto cancel = cancelNavigateItem()) cancel->setEnabled(true);
}

// MARK: - Navigation

void CirrantLoginRepromptViewController::pressedDontUse() {
    // Takes the buttons back from the assistant, so that the Continue triggered below is decided
    // by this pane.
    if (assistantContext_) assistantContext_->revokeButtonControl();
    // Set before goToNextPane, whose forward handler reads it to tell opting out from an ordinary
    // Continue.
    userOptsOut_ = true;
    setHelperProcessesAllowed(false);
    goToNextPane();
}

// Set Up Later (and the alternate button) do not navigate themselves: the
// Continue that follows decides, after the confirmation.
void CirrantLoginRepromptViewController::alternatePaneWithHandler(NavigationHandler handler) {
    // The button press itself is answered with "do not navigate" before the new navigation starts.
    handler(*this, false);
    pressedDontUse();
}

void CirrantLoginRepromptViewController::cancelPaneWithHandler(NavigationHandler handler) {
    handler(*this, false);
    pressedDontUse();
}

void CirrantLoginRepromptViewController::forwardFromSecondPartyWithHandler(NavigationHandler handler) {
    auto state = setupStateManager();
    auto analytics = state ? state->analyticsManager() : nullptr;
    // Reported on each pass, so a confirmed skip reports the opt-out on both its first and its
    // second pass.
    if (analytics) analytics->optedInToFeature(!userOptsOut_, kOptInKey);
    auto cirrant = cirrantManager();
    if (!userOptsOut_) return handler(*this, (cirrant && cirrant->abortSetup()) || signedInSuccesfully_);
    // Set Up Later comes through here twice. The first pass finds didRebuke_ false, refuses to
    // navigate and shows the sheet; Skip calls goToNextPane, and the second pass finds it true,
    // gives up setup and navigates.
    if (didRebuke_) {
        if (cirrant) cirrant->setAbortSetup(true);
        return handler(*this, true);
    }
    // Stays set after Don't Skip, so a later Set Up Later goes through without a second question.
    didRebuke_ = true;
    handler(*this, false);
    showSkipConfirmation();
}

void CirrantLoginRepromptViewController::showSkipConfirmation() {
    confirmSkip([this] { goToNextPane(); },
                [this] {
                    // Without this reset the next Continue would still count as opting out, and
                    // with didRebuke_ set it would give up setup at once. The assistant then gets
                    // the buttons back for the attempt that is still open.
                    userOptsOut_ = false;
                    if (assistantContext_) assistantContext_->grantButtonControl();
                });
}
