/*
 * Signs a user in to the cloud and the store, with one account for both or with a separate one for
 * each. mode_ drives it: 0 uses one account for everything, 1 signs in the cloud alone, and 2
 * follows with the store. Every attempt goes from startAuthentication through
 * authenticationFinished to the service sign-in, and doNextStepFromMode then either leaves the
 * pane or starts the next mode. An attempt that fails gets a new context, is restarted, and only
 * then shows its message, because starting clears the message field. Late callbacks check alive()
 * before they touch the pane.
 */
#include "cloudaccount/signin/CirrantLoginViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantAuthResults.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

constexpr const char* kPane = "-[CirrantLoginViewController]";

struct ModeTexts {
    const char* title;
    const char* body;  // empty: none
    bool createButtonShown;
};

// Title and body are keys of the string table, not texts. Creating an account is offered only with
// the single account of mode 0, which the default branch covers.
ModeTexts textsOf(int mode) {
    switch (mode) {
    case 1:
        return {"CIRRANT_ONLY_LOGIN_TITLE", "", false};
    case 2:
        return {"STORES_ONLY_LOGIN_TITLE", "", false};
    default:
        return {"CIRRANT_LOGIN_TITLE", "CIRRANT_LOGIN_HEADER", true};
    }
}

}  // namespace

CirrantLoginViewController::CirrantLoginViewController()
    : CirrantSignInPaneBase(kInterfaceName, kIdentifier, kValidationErrorField) {
    makeTemplateView(CirrantStrings::localized("CIRRANT_LOGIN_HEADER"))
        ->setPrivacyLinkIdentifiers({"corvane.onboarding.corvaneid"});
    // The menu items hold a plain `this` and may outlive the pane, so each action checks this
    // first.
    auto alive = this->alive();
    auto later = std::make_shared<platform::ui::MenuItem>(CirrantStrings::localized("CIRRANT_OTHER_OPTIONS_LATER"),
                                                          [this, alive](platform::ui::MenuItem&) {
                                                              if (!alive.expired()) userDeclinedCirrant();
                                                          });
    auto different = std::make_shared<platform::ui::MenuItem>(
        CirrantStrings::localized("CIRRANT_OTHER_OPTIONS_MULTIPLE"), [this, alive](platform::ui::MenuItem&) {
            if (!alive.expired()) useDifferentIDsButtonPressed();
        });
    addMenuItem(different, PelwickNavigateButton::Alternate);
    addMenuItem(later, PelwickNavigateButton::Alternate);
}

std::shared_ptr<platform::ui::View> CirrantLoginViewController::loadView() { return makeContent(nullptr); }

bool CirrantLoginViewController::isPerUserRun() const {
    // Without a setup state the run does not count as per-user.
    auto state = setupStateManager();
    return state && state->primaryDrummetType() == HXPrimaryType::MiniDrummet;
}

// MARK: - Becoming visible

void CirrantLoginViewController::willBecomeVisible() {
    CirrantViewControllerBase::willBecomeVisible();
    attachAssistant();
    // The context has to exist before the attempt starts. A new one on each visit also drops a
    // skip request left in the old one.
    initiateAuthContext();
    startAuthentication();
    HXStampSawCirrantSetup();
    sendPerUserStateToAgent(kPane);
    showValidationError({});
    resetAccumulatedSignInState();
    auto window = windowController();
    const bool sidetrip = window && window->sidetripDestination().has_value();
    // During a sidetrip the pane opens at the cloud-only step, otherwise at the single-account
    // step.
    changeToMode(sidetrip ? 1 : 0);
    if (assistantContext_) assistantContext_->shouldSkipOnContinue = !allowCirrantLogin();
    setHelperProcessesAllowed(true);
    auto alive = this->alive();
    // Queued so that it runs after the current turn of the main queue, and so after whatever that
    // turn still does to the button.
    platform::DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        if (auto alternate = alternateNavigateItem()) {
            alternate->setHidden(false);
            alternate->setEnabled(true);
        }
        setMenuEnablement(true, PelwickNavigateButton::Alternate);
        configureButtonMenuUsageForNavigateItem(PelwickNavigateButton::Alternate,
                                                CirrantStrings::localized("CIRRANT_OTHER_OPTIONS_BUTTON_TITLE"), true);
    });
}

void CirrantLoginViewController::initiateAuthContext() {
    // The context about to be replaced must let go of the buttons first, as the pane keeps no
    // other reference to it.
    if (assistantContext_) assistantContext_->revokeButtonControl();
    auto context = std::make_shared<AuthenticationContext>();
    context->isUsernameEditable = true;
    context->offerSecurityUpgrade = true;
    context->anticipateEscrowAttempt = isPerUserRun();
    // When cloud sign-in is not allowed, Continue ends the attempt as skipped instead of signing
    // in.
    context->shouldSkipOnContinue = !allowCirrantLogin();
    assistantContext_ = context;
    // The agent may answer after another attempt has replaced this context. The weak pointer ties
    // the answer to the context it was asked for, so it never lands in the newer one.
    std::weak_ptr<AuthenticationContext> weakContext = context;
    auto alive = this->alive();
    userHasEmptyPassword([weakContext, alive](bool empty) {
        if (auto attempt = weakContext.lock(); attempt && !alive.expired()) attempt->userHasEmptyPassword = empty;
    });
}

void CirrantLoginViewController::changeToMode(int mode) {
    // Each step signs in its own account.
    if (mode != mode_) assistant_->clearTypedAccountName();
    // Both modes start from the cloud account, so a store account from an earlier pass no longer
    // applies. Mode 2 keeps the record, as it is about to fill it.
    if (mode == 0 || mode == 1) {
        if (auto manager = cirrantRecord()) manager->clearCommerceAccount();
    }
    // Going back from the store step to the cloud step forgets the separate store account.
    if (mode_ == 2 && mode == 1) separateStoreAccountID_.clear();
    mode_ = mode;
    // A mode outside 0 to 2 is stored but leaves the texts alone; textsOf would otherwise give it
    // those of mode 0.
    if (mode < 0 || mode > 2) return;
    const ModeTexts texts = textsOf(mode);
    if (auto layout = templateView()) {
        layout->title.set(CirrantStrings::localized(texts.title));
        // An empty body is written too: going from mode 0 to 1 has to remove the header text of
        // mode 0.
        layout->bodyText.set(*texts.body ? CirrantStrings::localized(texts.body) : std::string());
    }
    assistant_->setCreateAccountHidden(!texts.createButtonShown);
    showValidationError({});
}

// MARK: - One attempt

void CirrantLoginViewController::startAuthentication() {
    // Passing the current mode refreshes the texts and clears the message but keeps the typed
    // name. Callers therefore show an error only after this method has returned.
    changeToMode(mode_);
    if (auto forward = forwardNavigateItem()) forward->setTitle(PelwickStrings::localized("CONTINUE_BUTTON"));
    if (auto back = backwardNavigateItem()) back->setTitle(PelwickStrings::localized("BACK_BUTTON"));
    // Undoes the lock that authenticationCompleted puts on the buttons.
    setAllControlsEnabled(true);
    if (!assistantContext_) initiateAuthContext();
    // The context may have been used before, so the requests of an earlier attempt are cleared.
    assistantContext_->needsCredentialRecovery = false;
    assistantContext_->needsNewAccount = false;
    assistantContext_->revokeButtonControl();
    // Only the second of the two separate sign-ins asks for a store account; modes 0 and 1
    // authenticate for the cloud.
    assistantContext_->serviceType = mode_ == 2 ? ServiceType::Store : ServiceType::Cloud;
    // Drops what an earlier request to create an account left behind.
    if (auto manager = cirrantRecord()) manager->setContinuationData(platform::Value());
    beginAttempt(kTimerKey);
}

void CirrantLoginViewController::authenticationFinished(AssistantOutcome outcome) {
    endAttempt(kPane, kTimerKey, outcome);
    if (!outcome.error && outcome.results.isDictionary()) return authenticationCompleted(std::move(outcome));

    auto window = windowController();
    const std::int64_t code = outcome.error ? outcome.error->code : 0;
    switch (code) {
    case AuthenticationAssistant::kWentBack:
        if (window) window->goToPreviousPane();
        return;
    case AuthenticationAssistant::kSkipped:
        // Setting 1 means the person chose to set up later from the menu, which is confirmed once.
        // A skip for another reason, such as cloud sign-in not being allowed, gives up setup
        // without asking.
        if (!didRebuke_ && selectedCirrantSetting_ == 1) return showSkipConfirmation();
        if (auto cirrant = cirrantManager()) cirrant->setAbortSetup(true);
        return moveOn();
    case AuthenticationAssistant::kCancelled:
        // A cancelled attempt starts over with a fresh context and no message.
        initiateAuthContext();
        return startAuthentication();
    case -7046:
        return goToAlternatePane();
    case AuthenticationAssistant::kCreateAccount:
        // The results are stored before navigating, so they are in the record when the alternate
        // pane is reached; the next startAuthentication here clears them.
        if (auto manager = cirrantRecord()) manager->setContinuationData(outcome.results);
        return goToAlternatePane();
    default:
        initiateAuthContext();
        startAuthentication();
        // Comes last, since startAuthentication has just emptied the message field.
        showValidationError(CirrantStrings::localized("CIRRANT_LOGIN_ERROR_GENERIC"));
    }
}

// The alternate button is the menu of sign-in options while the pane is
// shown: without the menu it navigates.
void CirrantLoginViewController::goToAlternatePane() {
    setMenuEnablement(false, PelwickNavigateButton::Alternate);
    if (auto window = windowController()) window->goToAlternatePane();
}

void CirrantLoginViewController::showSkipConfirmation() {
    // Set before the answer is known, so a second skip goes straight to giving up instead of
    // asking again.
    didRebuke_ = true;
    confirmSkip([this] { moveOn(); },
                [this] {
                    // Takes back the choice made in userDeclinedCirrant. The context must be
                    // replaced as well: the old one still has shouldSkipOnContinue set, and the
                    // next Continue would be a skip again.
                    selectedCirrantSetting_ = 0;
                    initiateAuthContext();
                    startAuthentication();
                });
}

// MARK: - A successful authentication

void CirrantLoginViewController::authenticationCompleted(AssistantOutcome outcome) {
    // The buttons stay locked until the pane moves on or startAuthentication unlocks them.
    setAllControlsEnabled(false);
    const platform::Value results = takeValidatedResults(kPane, outcome);
    showValidationError({});
    // In the per-user run the store step signs in no service here: its results are only recorded.
    // Elsewhere the store is signed in like the cloud.
    if (mode_ == 2 && isPerUserRun()) return doNextStepFromMode(2, results);
    signInToAllServices(results);
}

void CirrantLoginViewController::signInToAllServices(const platform::Value& results) {
    auto context = makeServiceContext(results);
    // Copied because the reply comes later and has to be handled for the mode the attempt was made
    // in, even if mode_ has changed by then.
    const int mode = mode_;
    if (mode == 1) {
        context.signInContexts[ServiceType::Store] = platform::cloudaccounts::StoreSignInContext{false};
        HXLOG_AT(kPane, "just cirrant - disabling commerce context");
    }
    if (mode == 2) context.signInContexts[ServiceType::Store] = platform::cloudaccounts::StoreSignInContext{true};
    // The store step leaves the cloud account alone, so the cloud delegate is set up only for
    // modes 0 and 1.
    if (mode != 2) {
        if (auto delegate = keepCloudSignInDelegate(kPane, context)) {
            // Terms are asked for only when the results do not already record them as accepted.
            if (!results.find("corvane.auth.accepted-terms")) delegate->requiredTerms = {platform::Value("cloud")};
            if (isPerUserRun()) {
                HXLOG_AT(kPane, "not skipping dataclass enablement since minidrummet");
                delegate->skipDataClassEnablement = false;
                delegate->deviceLocatingActivationAction = 1;
            }
            HXLOGF_AT(kPane, "signInToAllServices context - skipDataclassEnablement: {}",
                      delegate->skipDataClassEnablement ? "YES" : "NO");
        }
    }
    signInToServices(kPane, context, [this, mode, results](const std::string& failure) {
        if (failure.empty()) return doNextStepFromMode(mode, results);
        // After a failure the mode stays as it was: a failed store step asks for the store account
        // again and does not repeat the cloud one.
        initiateAuthContext();
        startAuthentication();
        showValidationError(failure);
    });
}

void CirrantLoginViewController::doNextStepFromMode(int mode, const platform::Value& results) {
    auto cirrant = cirrantManager();
    auto manager = cirrantRecord();
    if (mode == 0 || mode == 1) {
        // Read before initiateAuthContext below, which replaces the context and with it this flag.
        if (manager) manager->setCreating(assistantContext_ && assistantContext_->needsNewAccount);
        // Comes before the background block, which reads the user name and password from the
        // manager.
        if (cirrant) cirrant->updatedWithAuthResultsDict(results);
        if (manager) {
            // The account object may have to come from the agent: off the main thread.
            platform::DispatchQueue::global(platform::QoS::Utility)->async([manager] {
                // The block owns a reference to the manager and none to the pane, so the pane may
                // be gone by the time it runs.
                manager->populateMeCardPhotoWithUsername(manager->username(), manager->password());
            });
        }
        if (cirrant) cirrant->setAgreedToTOS(true);
        // Mode 0 is finished after one account. Mode 1 goes on to mode 2 with a new context, so
        // nothing of the cloud attempt carries over to the store one.
        if (mode == 0) return moveOn();
        initiateAuthContext();
        changeToMode(2);
        return startAuthentication();
    }
    if (mode == 2) {
        if (manager) {
            // The name and the token are kept on their own, because the results stored with them
            // go through withoutSecrets first.
            manager->setCommerceAccountUsername(CirrantAuthResults::accountName(results));
            manager->setCommerceAccountPET(CirrantAuthResults::identityToken(results));
            manager->setCommerceAccountAuthResults(CirrantAuthResults::withoutSecrets(results));
        }
        return moveOn();
    }
    // Reached only with a mode outside 0 to 2: nothing is recorded and the person gets the buttons
    // back.
    setAllControlsEnabled(true);
}

// MARK: - Navigation

void CirrantLoginViewController::setAllControlsEnabled(bool enabled) {
    // A button the pane does not have comes back null and is passed over.
    for (const auto& item : {forwardNavigateItem(), backwardNavigateItem(), alternateNavigateItem(), cancelNavigateItem()})
        if (item) item->setEnabled(enabled);
}

void CirrantLoginViewController::setAssistantBackAction(std::function<void()> action) {
    // The assistant may handle Back itself only in mode 0. In modes 1 and 2 it gets no action, as
    // Back there has to step through the modes in backwardFromSecondPartyWithHandler.
    CirrantSignInPaneBase::setAssistantBackAction(mode_ == 0 ? std::move(action) : nullptr);
}

void CirrantLoginViewController::forwardPaneWithHandler(NavigationHandler handler) {
    auto state = setupStateManager();
    // An automatic run navigates at once, without going through the base's forward handling.
    if (HXNeighbourDefaults::shouldAutoAdvance(state ? state->autoAdvanceManager().get() : nullptr))
        return handler(*this, true);
    CirrantViewControllerBase::forwardPaneWithHandler(std::move(handler));
}

void CirrantLoginViewController::forwardFromSecondPartyWithHandler(NavigationHandler handler) { handler(*this, true); }

void CirrantLoginViewController::backwardFromSecondPartyWithHandler(NavigationHandler handler) {
    auto window = windowController();
    const bool sidetrip = window && window->sidetripDestination().has_value();
    // Back undoes the steps one at a time: 2 goes to 1, 1 goes to 0, and 0 leaves the pane. Each
    // step starts a new attempt and answers false, so the window stays on this pane.
    if (mode_ == 2) {
        initiateAuthContext();
        changeToMode(1);
        startAuthentication();
        return handler(*this, false);
    }
    // A sidetrip opens the pane in mode 1, so there is no mode 0 to return to and Back leaves the
    // pane.
    if (mode_ == 1 && !sidetrip) {
        initiateAuthContext();
        changeToMode(0);
        startAuthentication();
        if (auto alternate = alternateNavigateItem()) {
            // useDifferentIDsButtonPressed hid and disabled this button, and mode 0 offers its
            // menu again.
            alternate->setHidden(false);
            alternate->setEnabled(true);
        }
        return handler(*this, false);
    }
    handler(*this, true);
}

void CirrantLoginViewController::returningFromSidetripTo(const std::string& identifier, bool) {
    // Coming back from the terms in mode 1 means that the cloud step is done and the store account
    // is next. In other cases there is nothing left to ask, and the pane moves on.
    if (identifier == "CirrantAcceptTOS" && mode_ == 1) {
        HXLOGF_AT(kPane, "{}: starting secondary auth", description());
        initiateAuthContext();
        if (auto manager = cirrantRecord()) manager->setDoingCommerceAuth(true);
        changeToMode(2);
        startAuthentication();
        return;
    }
    moveOn();
}

void CirrantLoginViewController::useDifferentIDsButtonPressed() {
    initiateAuthContext();
    changeToMode(1);
    startAuthentication();
    // The menu that leads here belongs to mode 0, so its button goes away for the separate
    // sign-ins.
    if (auto alternate = alternateNavigateItem()) alternate->setHidden(true);
    auto alive = this->alive();
    // startAuthentication has just enabled all the buttons. Disabling this one is queued so that
    // it comes after the rest of the current turn.
    platform::DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        if (auto alternate = alternateNavigateItem()) alternate->setEnabled(false);
    });
}

void CirrantLoginViewController::userDeclinedCirrant() {
    // Tells the open attempt to end as skipped on the next Continue instead of checking a
    // password.
    if (assistantContext_) assistantContext_->shouldSkipOnContinue = true;
    // Read in the skipped case of authenticationFinished; without it the skip would give up setup
    // with no confirmation.
    selectedCirrantSetting_ = 1;
    // Continue reaches the assistant, which ends the attempt as skipped; the
    // confirmation follows.
    setHelperProcessesAllowed(false);
    goToNextPane();
}
