/*
 * Hosts the retail pane and carries out the service and daemon work behind it. The remote view
 * decides the steps and calls back here to validate a code or download the package; replies are
 * brought to the main queue before they touch it. A successful download leads to the demonstration
 * users' credentials, then to account creation on a serial queue, then to the service's
 * enrollment, whose callback moves the flow on. The template is built once and its texts and icon
 * are changed in place. The callbacks hold the pane weakly and stop when it is gone.
 */
#include "management/retail/QuennetConfigurationViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/retail/QuennetConfigurationRemoteViewController.h"
#include "management/retail/RetailDemoAccess.h"
#include "platform/ipc/SecretDictionary.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

constexpr const char* kTitleKey = "DEMO_REGISTRAION";
constexpr const char* kBodyKey = "DEMO_ENTER_CODE";
constexpr const char* kIconSymbol = "laptrel.gen1";

// The user-creation dictionary of one demonstration user.
platform::ipc::SecretDictionary userCreationInfo(const platform::retail::RetailCredential& user) {
    platform::ipc::SecretDictionary info;
    info.setValue("kUserName", platform::Value(user.userName));
    // A user without a full name is given the user name in its place.
    info.setValue("kUserFullName", platform::Value(user.fullName.value_or(user.userName)));
    // Both passwords go in through setSecret(), not as plain values like the other entries.
    info.setSecret("kPassword", user.password);
    info.setSecret("kDiskPassword", user.password);
    // Three cases: no admin flag writes neither key, false writes kAdministrator as false, and
    // true writes kAdministrator as true and adds kSkipUserLogin, which createUsers() reads back
    // to leave out the user switch.
    if (user.isAdminUser) info.setValue("kAdministrator", platform::Value(*user.isAdminUser));
    if (user.isAdminUser.value_or(false)) info.setValue("kSkipUserLogin", platform::Value(true));
    info.setValue("kUserIsDemoUser", platform::Value(true));
    return info;
}

}  // namespace

QuennetConfigurationViewController::QuennetConfigurationViewController(std::shared_ptr<RetailDemoAccess> access)
    : HXSecondPartyHostViewController(kInterfaceName),
      access_(std::move(access)),
      userCreationQueue_(platform::DispatchQueue::makeSerial(kUserCreationQueueLabel)) {
    setIdentifier(kIdentifier);
    setLogicalSection("Quennet");
}

// Built in two steps because the remote view needs a weak pointer to a pane that a shared_ptr
// already owns. The pane owns the remote view and the remote view refers back weakly, so there is
// no cycle. A pane made by the constructor alone has no remote view, which templateView() and
// willBecomeVisible() use unchecked.
std::shared_ptr<QuennetConfigurationViewController> QuennetConfigurationViewController::make(
    std::shared_ptr<RetailDemoAccess> access) {
    auto pane = std::make_shared<QuennetConfigurationViewController>(std::move(access));
    pane->remoteView_ = std::make_shared<QuennetConfigurationRemoteViewController>(pane->weakSelf());
    return pane;
}

std::shared_ptr<QuennetConfigurationViewController> QuennetConfigurationViewController::sharedInstance() {
    // Made on first use and kept until the process ends, so flow items built later get the same
    // pane with its enrollment state and template.
    static const std::shared_ptr<QuennetConfigurationViewController> pane = make(RetailDemoAccess::shared());
    return pane;
}

std::weak_ptr<QuennetConfigurationViewController> QuennetConfigurationViewController::weakSelf() {
    return std::static_pointer_cast<QuennetConfigurationViewController>(shared_from_this());
}

// Null when there is no state object or it has no connection; callers must check.
std::shared_ptr<HXSAConnectionProtocol> QuennetConfigurationViewController::daemon() const {
    auto state = setupStateManager();
    return state ? state->systemAdministration() : nullptr;
}

bool QuennetConfigurationViewController::isVitrelKitAvailable() const { return access_->isVitrelKitAvailable(); }

bool QuennetConfigurationViewController::isDeviceEnrolledOnGelbin() const {
    return access_->isDeviceEnrolledOnGelbin();
}

// MARK: - The template

std::shared_ptr<platform::ui::View> QuennetConfigurationViewController::loadView() {
    // Left empty, because the visible content sits in the template view.
    return std::make_shared<platform::ui::View>();
}

std::shared_ptr<platform::ui::OnboardingTemplateView> QuennetConfigurationViewController::templateView() const {
    // Built on the first call and then reused, so later changes of title and icon reach the view
    // that is on screen. Asking for the remote view's shared view here also puts the code field
    // and messages into the template.
    if (!template_) {
        template_ = std::make_shared<platform::ui::OnboardingTemplateView>(PelwickStrings::localizedOrEmpty(kTitleKey),
                                                                           PelwickStrings::localizedOrEmpty(kBodyKey));
        template_->setIconSymbol(kIconSymbol);
        template_->contentLayoutStyle.set(1);
        template_->setContentView(remoteView_->sharedView());
        HXLOG_AT("-[QuennetConfigurationViewController templateView]",
                 "VTQ; just finished adding content area to the template view");
    }
    return template_;
}

void QuennetConfigurationViewController::updateViewTitle(const std::optional<std::string>& title,
                                                         const std::optional<std::string>& bodyText) {
    // Before the template exists there is nothing to update; it starts with the activation texts
    // anyway. A missing text is logged as (null) but set as an empty string.
    if (!template_) return;
    HXLOGF_AT("-[QuennetConfigurationViewController updateViewTitle:withBodyText:]",
              "Updating title to {}, and bodyText to {}", title.value_or("(null)"), bodyText.value_or("(null)"));
    template_->title.set(title.value_or(""));
    template_->bodyText.set(bodyText.value_or(""));
}

void QuennetConfigurationViewController::updateTemplateViewActivationScreen() {
    updateViewTitle(PelwickStrings::localizedOrEmpty(kTitleKey), PelwickStrings::localizedOrEmpty(kBodyKey));
}

void QuennetConfigurationViewController::updateTemplateViewWaitingScreen() {
    // Blanks both texts while a step runs; updateTemplateViewActivationScreen() puts them back.
    updateViewTitle(std::string(), std::string());
}

void QuennetConfigurationViewController::hiddenIcon(bool hidden) {
    if (template_) template_->iconView().hidden.set(hidden);
}

// MARK: - The window's buttons

void QuennetConfigurationViewController::setContinueEnabled(bool enabled) {
    if (auto forward = forwardNavigateItem()) forward->setEnabled(enabled);
}

void QuennetConfigurationViewController::setContinueTitle(const std::string& title) {
    if (auto forward = forwardNavigateItem()) forward->setTitle(title);
}

void QuennetConfigurationViewController::setBackEnabled(bool enabled) { setAssistantPreviousButtonEnabled(enabled); }

void QuennetConfigurationViewController::setAlternateShown(bool shown) {
    if (auto alternate = alternateNavigateItem()) {
        // Enabled and visible change together, so a hidden button cannot be triggered.
        alternate->setEnabled(shown);
        alternate->setHidden(!shown);
    }
}

void QuennetConfigurationViewController::moveOn() {
    // Takes processInput() off the Continue button before leaving; willBecomeVisible() installs it
    // again on the next showing.
    setAssistantNextButtonAction(nullptr);
    goToNextPane();
}

// MARK: - Showing

void QuennetConfigurationViewController::willBecomeVisible() {
    HXSecondPartyHostViewController::willBecomeVisible();
    std::weak_ptr<QuennetConfigurationViewController> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->setBackEnabled(false);
        self->setAssistantAlternateButtonTitle(PelwickStrings::localizedOrEmpty("NOT_A_DEMO_DEVICE"));
        self->setAlternateShown(false);
        // The automatic attempt with an empty code is made once per pane. A later showing goes
        // straight to the code screen, or to the retry if the code was already accepted.
        if (self->retailEnrollmentDone_) {
            self->remoteView_->resetToQuennetActivationScreen();
        } else {
            HXLOG_AT("-[QuennetConfigurationViewController willBecomeVisible]_block_invoke", "Starting retail enrollment.");
            self->remoteView_->kickWithRetailEnrollment();
            self->retailEnrollmentDone_ = true;
        }
        // Installing the actions after the enrollment has started is still in time:
        // validatePasscode() delivers its reply through the main queue, so it cannot run before
        // this block ends. Were the reply made inline, moveOn() could clear the action and this
        // line would put it back.
        self->setAssistantNextButtonAction([weak] {
            if (auto pane = weak.lock()) pane->remoteView_->processInput();
        });
        self->setAssistantAlternateButtonAction([weak] {
            if (auto pane = weak.lock()) pane->secondPartySetupComplete();
        });
    });
}

// MARK: - The service's steps

void QuennetConfigurationViewController::validatePasscode(const platform::Secret& code,
                                                          std::function<void(Validation)> reply) {
    std::weak_ptr<QuennetConfigurationViewController> weak = weakSelf();
    // The answer never holds the main thread: it comes on the service's queue
    // (within its bound; no answer counts as a server that cannot be reached).
    access_->service()->validateCode(code, [weak, reply = std::move(reply)](platform::retail::RetailValidation answer) {
        // The reply touches views, so it is moved to the main queue. If the pane is gone by then,
        // no reply is made.
        platform::DispatchQueue::main()->async([weak, reply, answer] {
            auto self = weak.lock();
            if (!self) return;
            // The service wants no code at all: the pane moves on first, then reports answered but
            // not accepted, so that the remote view does not start a download.
            if (answer.skipCodeEntry) {
                self->moveOn();
                return reply(Validation{true, false});
            }
            reply(Validation{answer.answered, answer.accepted});
        });
    });
}

void QuennetConfigurationViewController::downloadAndInstallQuennetPackage(std::function<void(bool)> completion) {
    std::weak_ptr<QuennetConfigurationViewController> weak = weakSelf();
    // Brings the result to the main queue from whichever thread reports it, and drops it if the
    // pane is gone.
    auto finish = [weak, completion = std::move(completion)](bool downloaded) {
        platform::DispatchQueue::main()->async([weak, completion, downloaded] {
            if (weak.lock()) completion(downloaded);
        });
    };
    // A service that gives users but offers no download: a failed download,
    // so the person can try again.
    if (!access_->offersDownload()) {
        HXLOG_AT("-[QuennetConfigurationViewController downloadAndInstallQuennetPackage:]",
                 "Failed to download Quennet Package.");
        return finish(false);
    }
    access_->service()->downloadPackage([weak, finish](bool downloaded) {
        auto self = weak.lock();
        if (!self) return;
        if (!downloaded) {
            HXLOG_AT("-[QuennetConfigurationViewController downloadAndInstallQuennetPackage:]_block_invoke",
                     "Failed to download Quennet Package.");
        } else {
            // Set before createQuennetUser() starts the chain that ends in moveOn(), so the flow
            // item finds it true when the pane is left and quits setup.
            self->quennetEnrollmentSuccess_.store(true);
            platform::DispatchQueue::main()->async([weak] {
                if (auto pane = weak.lock()) {
                    pane->setBackEnabled(false);
                    pane->setContinueEnabled(false);
                }
            });
            // Returns without waiting for the accounts, so the completion below may report success
            // while they are still being created.
            self->createQuennetUser();
        }
        finish(downloaded);
    });
}

void QuennetConfigurationViewController::createQuennetUser() {
    std::weak_ptr<QuennetConfigurationViewController> weak = weakSelf();
    access_->service()->demoUserCredentials([weak](std::vector<platform::retail::RetailCredential> users) {
        auto self = weak.lock();
        if (!self) return;
        // Shared so that copying the queued closure copies a pointer and not the list with its
        // passwords.
        auto shared = std::make_shared<std::vector<platform::retail::RetailCredential>>(std::move(users));
        // The daemon calls in createUsers() block, so they get a serial queue of their own and
        // hold up neither the main thread nor the service's callback.
        self->userCreationQueue_->async([weak, shared] {
            if (auto pane = weak.lock()) pane->createUsers(*shared);
        });
    });
}

// Handles the users one after another; a user who cannot be created or switched to does not stop
// the rest. The computer name and the enrollment follow in any case, even with an empty list.
// Without a daemon no account is made, but the enrollment still starts.
void QuennetConfigurationViewController::createUsers(const std::vector<platform::retail::RetailCredential>& users) {
    constexpr const char* kWhere = "-[QuennetConfigurationViewController createQuennetUser]";
    auto daemon = this->daemon();
    auto state = setupStateManager();
    auto accounts = state ? state->localUserAccountManager() : nullptr;
    for (const auto& user : users) {
        HXLOGF_AT(kWhere, "Creating user account for :{}", user.userName);
        auto info = userCreationInfo(user);
        // Zero stands for failure, and it stays zero when there is no daemon. The callback writes
        // to this local by reference, which relies on the call not returning before its reply.
        std::uint32_t uid = 0;
        // The daemon's calls block this queue until their reply (each within the daemon client's bound).
        if (daemon) daemon->createUserWithInfo(info, [&uid](std::uint32_t created) { uid = created; });
        HXLOGF_AT(kWhere, "User Accounts: User creation was {}", uid);
        // Overwritten on each pass, so the last user counts: after uids 502 and 503 the manager
        // holds 503. A failed creation records no user.
        if (accounts)
            accounts->setCreatedUser(uid != 0 ? std::optional(LocalUserAccountManagerProtocol::CreatedUser{uid})
                                              : std::nullopt);
        if (uid == 0) continue;
        // The key is written only for administrators and only as true, so its presence is the
        // whole test.
        if (info.value("kSkipUserLogin")) {
            HXLOGF_AT(kWhere, "User Accounts: Skipping fast user switch for Quennet user {} as it is an admin", uid);
            continue;
        }
        HXLOGF_AT(kWhere, "User Accounts: Will fast user switch to user: {} [demo: 1]", uid);
        bool switched = false;
        // The daemon needs no check here: a uid other than zero can only have come from it. As
        // with the creation, the result is written to a local by reference while the call blocks.
        daemon->performFastUserSwitchToLocallyCreatedUserWithUID(uid, user.password, true,
                                                                 [&switched](bool success) { switched = success; });
        HXLOGF_AT(kWhere, "User Accounts: fast user switch returned {}", switched ? "YES" : "NO");
        if (!switched) HXLOGF_AT(kWhere, "User Accounts: fast user switch failed for Quennet user {}", uid);
    }
    if (daemon) daemon->setQuennetComputerName();
    HXLOG_AT(kWhere, "Kick starting Quennet enrollment...");
    std::weak_ptr<QuennetConfigurationViewController> weak = weakSelf();
    // The pane stays on its progress screen until this callback comes, and then moves on. The
    // callback carries no result, so the flow continues whatever the outcome.
    access_->service()->startDemoEnrollment([weak] {
        platform::DispatchQueue::main()->async([weak] {
            if (auto pane = weak.lock()) pane->moveOn();
        });
    });
}
