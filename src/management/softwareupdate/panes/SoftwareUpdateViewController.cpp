/*
 * Carries one software update from the landing view through preparation and installation to its
 * result or failure alert. Forward navigation enters at forwardPaneWithHandler, which settles what
 * to install, prepares deferred installations and leads to startSoftwareUpdateNow; that picks a
 * begin method by mode on a work queue. The update controller answers through the install
 * callbacks, which return to the main queue before they touch the views. Product, token,
 * administrator credentials and management versions cross these threads and are guarded by mutex_.
 * Queued blocks hold the pane weakly, so a closed pane ends the chain.
 */
#include "management/softwareupdate/panes/SoftwareUpdateViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/system/FrankenDrummetManagerProtocol.h"
#include "app/window/PelwickWindowController.h"
#include "flow/eligibility/HXImageNamedOrBundlePNG.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXPasswordSheetsProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/neighbours/WiFiManagerProtocol.h"
#include "management/CloudConfigurationManager.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "management/softwareupdate/panes/SoftwareUpdateInstallOptions.h"
#include "management/softwareupdate/panes/SoftwareUpdateStrings.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/directory/UserDatabase.h"
#include "platform/enrollment/EnrollmentClient.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/locale/NumberText.h"
#include "platform/power/PowerFacts.h"
#include "platform/power/PowerSourceWatch.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <fmt/format.h>

namespace ui = platform::ui;
namespace su = platform::softwareupdate;
using Mode = SoftwareUpdatePaneMode;
using S = SoftwareUpdateStrings;

namespace {

constexpr const char* kClass = "SoftwareUpdateViewController";

// Starting work runs here and not on the main queue, because acquireBootstrapToken blocks its
// thread until an answer arrives or the wait runs out.
platform::QueuePtr workQueue() { return platform::DispatchQueue::global(platform::QoS::UserInitiated); }

// The "updateTypePerformed" value of a successful installation in `mode`; nothing for a download.
std::optional<std::uint64_t> performedUpdateType(Mode mode) {
    // The reported numbers differ from the mode values, so a cast cannot replace this switch:
    // Mandatory is 0 but reports 2, MandatoryOptional is 1 and reports 1, and both named deferred
    // modes share 4.
    switch (mode) {
    case Mode::Mandatory: return 2;
    case Mode::MandatoryOptional: return 1;
    case Mode::ManagementRequired: return 3;
    case Mode::DeferredMandatory:
    case Mode::DeferredMandatoryWithTemplateMigration: return 4;
    default: return std::nullopt;
    }
}

std::shared_ptr<ui::TextField> label(const char* identifier) {
    auto field = ui::TextField::label(std::string());
    field->accessibilityIdentifier.set(identifier);
    return field;
}

}  // namespace

SoftwareUpdateViewController::SoftwareUpdateViewController(std::shared_ptr<SoftwareUpdateManager> manager, Mode mode,
                                                           Services services)
    : PelwickViewController(kInterfaceName), manager_(std::move(manager)), mode_(mode), services_(std::move(services)) {
    setIdentifier(kIdentifier);
}

SoftwareUpdateViewController::~SoftwareUpdateViewController() {
    // The timers hold the pane weakly and would stop themselves at their next tick; invalidating
    // them here ends them at once.
    if (autoInstallTimer_) autoInstallTimer_->invalidate();
    if (progressTimer_) progressTimer_->invalidate();
}

// Panes are made here and not by the bare constructor, because viewDidLoad calls shared_from_this,
// which throws std::bad_weak_ptr while no shared pointer owns the object.
std::shared_ptr<SoftwareUpdateViewController> SoftwareUpdateViewController::make(
    std::shared_ptr<SoftwareUpdateManager> manager, Mode mode, Services services) {
    auto pane = std::make_shared<SoftwareUpdateViewController>(std::move(manager), mode, std::move(services));
    // The view is loaded here, once the pane is owned: its actions hold it weakly.
    auto templateView = std::make_shared<ui::OnboardingTemplateView>(S::localized("MANDATORY_SOFTWARE_UPDATE_TITLE"));
    templateView->contentLayoutStyle.set(1);
    templateView->setContentView(pane->sharedView());
    pane->setTemplateView(templateView);
    return pane;
}

std::shared_ptr<SoftwareUpdateViewController> SoftwareUpdateViewController::self() {
    return std::static_pointer_cast<SoftwareUpdateViewController>(shared_from_this());
}

std::weak_ptr<SoftwareUpdateViewController> SoftwareUpdateViewController::weakSelf() { return self(); }

// MARK: - The interface file

std::shared_ptr<ui::View> SoftwareUpdateViewController::buildView(ui::ViewController& owner) {
    // Builds two columns centred on the same spot, landing and progress. The progress column
    // starts hidden, and showInViewHolder later swaps them so that one of the two is visible.
    auto root = std::make_shared<ui::View>();
    auto logo = std::make_shared<ui::ImageView>();
    logo->accessibilityIdentifier.set(kLogoView);
    auto details = label(kMandatoryUpdateTextField);
    auto countdown = label(kAutoUpdateTextField);
    countdown->hidden.set(true);
    auto updateLater = std::make_shared<ui::Button>(S::localized("UPDATE_LATER_BUTTON"));
    updateLater->accessibilityIdentifier.set(kUpdateLaterButton);
    updateLater->hidden.set(true);
    auto landing = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    landing->spacing.set(12);
    landing->accessibilityIdentifier.set(kLandingView);
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{logo, details, countdown, updateLater})
        landing->addArrangedSubview(view);

    auto bar = std::make_shared<ui::ProgressIndicator>(ui::ProgressStyle::Bar);
    // The range matches the fraction from refreshProgress, so 0.25 fills a quarter of the bar. It
    // stays indeterminate until the service hands over a progress object.
    bar->minValue.set(0);
    bar->maxValue.set(1);
    bar->indeterminate.set(true);
    bar->displayedWhenStopped.set(true);
    bar->accessibilityIdentifier.set(kProgressBar);
    bar->accessibilityLabel.set(S::localized("SOFTWARE_UPDATE_PROGRESS_LABEL"));
    auto state = label(kProgressState);
    auto message = label(kProgressMessage);
    auto progress = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    progress->spacing.set(12);
    progress->accessibilityIdentifier.set(kProgressView);
    progress->addArrangedSubview(state);
    progress->addArrangedSubview(bar);
    progress->addArrangedSubview(message);
    progress->hidden.set(true);

    for (const std::shared_ptr<ui::View>& column : {std::shared_ptr<ui::View>(landing), std::shared_ptr<ui::View>(progress)}) {
        root->addSubview(column);
        ui::LayoutConstraint::activate(ui::centred(column, root));
    }
    // Both columns have a width of their own: a control of no size cannot be pressed.
    ui::LayoutConstraint::activate({bar->widthAnchor().equalTo(360), landing->widthAnchor().equalTo(560)});

    // The outlets, when the owner is the pane.
    if (auto* pane = dynamic_cast<SoftwareUpdateViewController*>(&owner)) {
        // Methods such as showInViewHolder use these pointers without a null test, so the view has
        // to be loaded before they run. With another kind of owner the view is still built, but no
        // outlets are kept.
        pane->landingView_ = landing;
        pane->progressView_ = progress;
        pane->progressBar_ = bar;
        pane->progressStateField_ = state;
        pane->progressMessageField_ = message;
        pane->updateLaterButton_ = updateLater;
        pane->mandatoryUpdateTextField_ = details;
        pane->autoUpdateTextField_ = countdown;
        pane->logoView_ = logo;
    }
    return root;
}

std::shared_ptr<ui::View> SoftwareUpdateViewController::loadView() { return buildView(*this); }

// The view comes from the application's interface registry when the
// interface file is registered, and from loadView otherwise: the wiring is
// done here, once the view exists either way.
void SoftwareUpdateViewController::viewDidLoad() {
    // The pane keeps the button and the button keeps its action, so a strong pointer in the action
    // would form a cycle and the pane would never be freed.
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    updateLaterButton_->setAction([weak](ui::Control&) {
        if (auto pane = weak.lock()) pane->didClickUpdateLater();
    });
    // The product's icon stands for the product.
    if (auto product = manager_->updateProduct()) {
        // A product without an icon name asks for the empty name; when no image comes back, the
        // logo view is left without one, and the label below is still set.
        if (auto icon = HXImageNamedOrBundlePNG(su::productText(*product, su::kProductIconName).value_or("")))
            logoView_->image.set(*icon);
        logoView_->accessibilityLabel.set(su::productText(*product, su::kProductTitle).value_or(""));
    }
}

// MARK: - Setters

void SoftwareUpdateViewController::setCloudConfigurationManager(std::shared_ptr<CloudConfigurationManager> manager) {
    cloudConfigurationManager_ = std::move(manager);
}

void SoftwareUpdateViewController::setPreLoginTasksManager(std::weak_ptr<PreloginTasksManagerProtocol> manager) {
    // Records whether a manager was present when it was set. forwardPaneWithHandler chooses the
    // preparation route by this flag and does not look at the weak pointer, which may have expired
    // by then.
    hasPreLoginTasksManager_ = !manager.expired();
    preLoginTasksManager_ = std::move(manager);
}

void SoftwareUpdateViewController::setWifiManager(std::weak_ptr<WiFiManagerProtocol> manager) {
    hasWifiManager_ = !manager.expired();
    wifiManager_ = std::move(manager);
}

void SoftwareUpdateViewController::setTargetUID(std::uint32_t uid) {
    // The uid is also written by the password prompt's answer and read on the work queue, hence
    // the lock here and in the getter.
    std::lock_guard lock(mutex_);
    targetUID_ = uid;
}

std::uint32_t SoftwareUpdateViewController::targetUID() const {
    std::lock_guard lock(mutex_);
    return targetUID_;
}

void SoftwareUpdateViewController::setAdminPassword(std::optional<platform::Secret> password) {
    std::lock_guard lock(mutex_);
    adminPassword_ = std::move(password);
}

bool SoftwareUpdateViewController::hasAdminPassword() const {
    std::lock_guard lock(mutex_);
    return adminPassword_.has_value();
}

bool SoftwareUpdateViewController::hasBootstrapToken() const {
    std::lock_guard lock(mutex_);
    return bootstrapToken_.has_value();
}

std::optional<platform::Value> SoftwareUpdateViewController::updateProduct() const {
    std::lock_guard lock(mutex_);
    return updateProduct_;
}

std::shared_ptr<su::SoftwareUpdateController> SoftwareUpdateViewController::updateController() const {
    // May be null; the begin methods test the result before they start anything.
    return manager_->suController();
}

// MARK: - Appearance

std::string SoftwareUpdateViewController::autoInstallAlertMessageForTimeRemaining(std::int64_t seconds) {
    // One second or less uses the singular text, which takes no number; 2 already uses the plural
    // with "2" filled in.
    if (seconds < 2) return S::localized("MANDATORY_UPDATE_AUTO_ALERT_MESSAGE_SINGULAR");
    // The count reads in the person's own digits, as plain digits.
    return S::localizedFormat("MANDATORY_UPDATE_AUTO_ALERT_MESSAGE_PLURAL",
                              {platform::locale::plainNumberText(seconds, platform::locale::LanguageInfo::currentLocaleIdentifier())});
}

std::optional<std::string> SoftwareUpdateViewController::makeMandatoryUpdateBodyText() const {
    // The first text that applies wins: the product's own documentation body, then the management
    // text, then one of four keys chosen by mode and by whether a version is known. In mode 1
    // without a version, the optional body is filled with the product name, or with nothing if
    // that is missing too. Each path returns a text, so the result is never empty in the optional
    // sense.
    if (auto product = manager_->updateProduct()) {
        if (auto body = su::productText(*product, su::kProductDocumentationBody)) return body;
    }
    auto version = manager_->updateProductVersionToDisplay();
    if (manager_->needsMDMUpdate())
        return S::localizedFormat("MANDATORY_SOFTWARE_UPDATE_MDM_BODY",
                                  {version.value_or(""), manager_->currentVersionToDisplay()});
    const bool optional = mode_ == Mode::MandatoryOptional;
    const char* key = optional ? (version ? "MANDATORY_SOFTWARE_UPDATE_OPTIONAL_BODY_WITH_VERSION"
                                          : "MANDATORY_SOFTWARE_UPDATE_OPTIONAL_BODY")
                               : (version ? "MANDATORY_SOFTWARE_UPDATE_BODY_WITH_VERSION"
                                          : "MANDATORY_SOFTWARE_UPDATE_BODY");
    return S::localizedFormat(key, {version ? *version : manager_->updateProductName().value_or("")});
}

void SoftwareUpdateViewController::willBecomeVisible() {
    // Loading the view sets the outlets that the lines below use without testing them.
    view();
    // Registered at each appearance, so that install callbacks reach the pane now on screen.
    manager_->setSuDelegate(std::static_pointer_cast<su::InstallProgressDelegate>(self()));
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        auto pane = weak.lock();
        if (!pane) return;
        // A deferred installation offers no way back: the item is both disabled and hidden. Other
        // modes get both items enabled again, which also undoes the disabling done by an earlier
        // forward attempt.
        const bool deferred = pane->isDeferredMandatoryUpdateInstallation();
        if (auto forward = pane->forwardNavigateItem()) forward->setEnabled(true);
        if (auto back = pane->backwardNavigateItem()) {
            back->setEnabled(!deferred);
            back->setHidden(deferred);
        }
    });
    updateLaterButton_->hidden.set(mode_ != Mode::MandatoryOptional);

    auto templateView = this->templateView();
    if (isDeferredMandatoryUpdateInstallation() || mode_ == Mode::ForegroundDownload) {
        templateView->title.set(S::localized("DEFERRED_MANDATORY_UPDATE_TITLE"));
        templateView->bodyText.set(S::localized(mode_ == Mode::ForegroundDownload
                                                    ? "DEFERRED_MANDATORY_UPDATE_FOREGROUND_DOWNLOAD_BODY"
                                                    : "DEFERRED_MANDATORY_UPDATE_BODY"));
    }
    auto body = makeMandatoryUpdateBodyText();
    // Only an empty template body takes the update text. The deferred and download modes have
    // filled it above, so there the update text goes to the field in the landing column.
    if (templateView->bodyText.get().empty() && body) {
        templateView->bodyText.set(*body);
        mandatoryUpdateTextField_->stringValue.set(std::string());
    } else {
        mandatoryUpdateTextField_->stringValue.set(body.value_or(""));
    }
    showInViewHolder(false);

    // Automatic starting is tried once for each pane. Returning here, for instance after a side
    // trip to Wi-Fi, refreshes the texts above but neither starts the installation nor restarts
    // the countdown.
    if (didAttemptAutoStart_) return;
    didAttemptAutoStart_ = true;
    if (isDeferredMandatoryUpdateInstallation()) {
        HXLOG_AT("-[SoftwareUpdateViewController willBecomeVisible]", "Beginning deferred mandatory update immediately");
        // Once the window has made the pane current.
        platform::DispatchQueue::main()->async([weak] {
            if (auto pane = weak.lock()) pane->goToNextPane();
        });
    } else if (cloudConfigurationManager_ && cloudConfigurationManager_->isDeviceRegisteredForZelt()) {
        // Open to each mode that is not a deferred installation, the foreground download included,
        // provided the device is registered.
        startAutoInstallCountdown();
    }
}

void SoftwareUpdateViewController::didBecomeVisible() {
    if (auto controller = windowController()) {
        // A null responder leaves no control of the pane with the keyboard focus when it appears.
        if (auto* window = controller->window()) window->makeFirstResponder(nullptr);
    }
}

void SoftwareUpdateViewController::willBecomeInvisible() { stopMonitoringPowerStatus(); }

void SoftwareUpdateViewController::showInViewHolder(bool progress) {
    landingView_->hidden.set(progress);
    progressView_->hidden.set(!progress);
}

// False before the view is loaded, as the outlet is still null then.
bool SoftwareUpdateViewController::isShowingProgress() const { return progressView_ && !progressView_->hidden.get(); }

// MARK: - The countdown before an automatic start

void SoftwareUpdateViewController::startAutoInstallCountdown() {
    HXLOG_AT("-[SoftwareUpdateViewController willBecomeVisible]", "Beginning auto-install countdown");
    autoInstallTimeRemaining_ = kAutoInstallSeconds;
    autoUpdateTextField_->stringValue.set(autoInstallAlertMessageForTimeRemaining(autoInstallTimeRemaining_));
    autoUpdateTextField_->hidden.set(false);
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    // The timer repeats each second until stopAutoInstallCountdown ends it. If the pane has gone,
    // the tick has nothing to count for and the timer ends itself.
    autoInstallTimer_ = platform::Timer::schedule(std::chrono::seconds(1), true, [weak](platform::Timer& timer) {
        auto pane = weak.lock();
        if (!pane) return timer.invalidate();
        pane->tickAutoInstallCountdown();
    });
}

void SoftwareUpdateViewController::tickAutoInstallCountdown() {
    // With 2 seconds left, a tick shows the singular text for 1; the next tick reaches 0 and goes
    // forward without ever showing a zero.
    autoInstallTimeRemaining_ -= 1;
    if (autoInstallTimeRemaining_ < 1) {
        // Stopped before navigating, because the repeating timer could otherwise tick again and go
        // forward a second time.
        stopAutoInstallCountdown();
        goToNextPane();
        return;
    }
    autoUpdateTextField_->stringValue.set(autoInstallAlertMessageForTimeRemaining(autoInstallTimeRemaining_));
}

void SoftwareUpdateViewController::stopAutoInstallCountdown() {
    if (autoInstallTimer_) autoInstallTimer_->invalidate();
    autoInstallTimer_.reset();
}

// MARK: - Navigation

void SoftwareUpdateViewController::forwardPaneWithHandler(NavigationHandler handler) {
    // Pressing Next by hand also comes through here, so the countdown is ended first; a later tick
    // would start the update again.
    stopAutoInstallCountdown();
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        auto pane = weak.lock();
        if (!pane) return;
        // Both items stay disabled while the update is prepared and runs. The failure alerts give
        // navigation back through reenableButtonNavigation.
        if (auto back = pane->backwardNavigateItem()) back->setEnabled(false);
        if (auto forward = pane->forwardNavigateItem()) forward->setEnabled(false);
    });

    const bool deferred = isDeferredMandatoryUpdateInstallation();
    // The manager's current product comes first. Only the deferred and download modes fall back to
    // the deferred product, which the manager is asked to prepare before it is read.
    if (auto product = manager_->updateProduct()) {
        std::lock_guard lock(mutex_);
        updateProduct_ = std::move(product);
    } else if (deferred || mode_ == Mode::ForegroundDownload) {
        manager_->prepareDeferredMandatoryUpdate();
        auto deferredProduct = manager_->deferredMandatoryUpdateProduct();
        std::lock_guard lock(mutex_);
        updateProduct_ = std::move(deferredProduct);
    }
    bool nothingToInstall = false;
    {
        std::lock_guard lock(mutex_);
        mandatoryMDMUpdateProductMarketingVersion_ = manager_->mdmUpdateProductMarketingVersion();
        mandatoryMDMUpdateBuildVersion_ = manager_->mdmUpdateBuildVersion();
        // A management version alone is enough to go on, since beginMDMUpdate starts by version
        // and needs no product. With a build version set and no product this is false; it is true
        // only when all three are missing.
        nothingToInstall = !mandatoryMDMUpdateProductMarketingVersion_ && !mandatoryMDMUpdateBuildVersion_ &&
                           !updateProduct_;
    }
    if (nothingToInstall) {
        HXLOG_FAULT_AT("-[SoftwareUpdateViewController forwardPaneWithHandler:]", "Unable to begin update. Sending to wifi to attempt re-connection.");
        presentMissingUpdateProductError();
        if (handler) handler(*this, false);
        return;
    }
    // Deferred modes with a tasks manager first run the prelogin tasks, get credentials and
    // restore the network. Without a manager they start directly, and beginDeferredMandatoryUpdate
    // chooses by whatever token or uid the pane already holds.
    if (deferred && hasPreLoginTasksManager_) {
        prepareAndStartDeferredUpdate();
        // The handler is answered once, now; a later failure of the
        // preparation shows the failure alert and gives the buttons back.
        if (handler) handler(*this, true);
        return;
    }
    HXLOG_AT("-[SoftwareUpdateViewController forwardPaneWithHandler:]", "No prelogin prep needed, beginning update.");
    startSoftwareUpdateNow();
    if (handler) handler(*this, true);
}

void SoftwareUpdateViewController::alternatePaneWithHandler(NavigationHandler handler) {
    // The counterpart is in installDidFinishSuccessfullyForUpdates, which records false once the
    // optional update has been installed.
    if (services_.analytics) services_.analytics->noteOptionalMandatoryUpdateSkipped(true);
    if (handler) handler(*this, true);
}

void SoftwareUpdateViewController::didClickUpdateLater() {
    // Goes through the window controller as a press of its alternate button. The failure alert's
    // SkipUpdate step uses the same way out, so both leave the pane alike.
    if (auto controller = windowController()) controller->didClickAlternate(*controller);
}

// MARK: - Preparing a deferred installation

void SoftwareUpdateViewController::prepareAndStartDeferredUpdate() {
    // Runs four steps, each begun by the completion of the one before: prelogin tasks, token or
    // administrator credentials, network, start. Each completion locks the weak pointer again, so
    // closing the pane at any point ends the sequence without a start.
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    auto tasks = preLoginTasksManager_.lock();
    // The block holds the tasks manager strongly, because the pane has only a weak pointer and the
    // manager could vanish before the queue gets to this work.
    workQueue()->async([weak, tasks] {
        HXNeighbourDefaults::runPreloginTasksWithCompletion(tasks.get(), [weak] {
            auto pane = weak.lock();
            if (!pane) return;
            pane->prepareForDeferredMandatoryUpdateWithCompletion([weak](bool prepared) {
                auto pane = weak.lock();
                if (!pane) return;
                if (!prepared) {
                    // The preparation has already presented its failure alert, so only the buttons
                    // are given back here.
                    if (auto controller = pane->windowController()) controller->reenableButtonNavigation();
                    return;
                }
                HXLOG_AT("-[SoftwareUpdateViewController forwardPaneWithHandler:]", "Attempting to reconnect to network before beginning update");
                workQueue()->async([weak] {
                    if (auto pane = weak.lock()) pane->restoreNetworkThenStart();
                });
            });
        });
    });
}

void SoftwareUpdateViewController::restoreNetworkThenStart() {
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    // This method runs on the work queue, while startSoftwareUpdateNow changes views; both ways to
    // start therefore hop to the main queue.
    auto startOnMain = [weak] {
        platform::DispatchQueue::main()->async([weak] {
            if (auto pane = weak.lock()) pane->startSoftwareUpdateNow();
        });
    };
    // Being online skips the restore, which could otherwise take up to kNetworkRestoreSeconds.
    // Offline without a Wi-Fi manager the update is still attempted; only a failed restore stops
    // the sequence.
    if (HXNeighbourDefaults::internetIsReachable(services_.networking.get())) {
        HXLOG_AT("-[SoftwareUpdateViewController forwardPaneWithHandler:]", "Kivo is already online, no need to restore wifi settings");
        return startOnMain();
    }
    auto wifi = wifiManager_.lock();
    if (!wifi) {
        HXLOG_FAULT_AT("-[SoftwareUpdateViewController forwardPaneWithHandler:]",
                       "WiFiManager is nil, cannot restore network configuration, attempting to start update anyhow");
        return startOnMain();
    }
    wifi->restoreSavedNetworkWithTimeout(kNetworkRestoreSeconds,
                                         [weak, startOnMain](std::optional<platform::Error> error) {
                                             auto pane = weak.lock();
                                             if (!pane) return;
                                             // The true argument sets forceNetworkError, so that
                                             // the alert's content can be chosen for a network
                                             // problem whatever domain the error comes from.
                                             if (error) return pane->presentFailureAlertForError(*error, true);
                                             startOnMain();
                                         });
}

std::optional<platform::Error> SoftwareUpdateViewController::acquireBootstrapToken(const platform::Value& options) {
    // Turns the client's callback into a blocking call that lasts up to kTokenWait, so it belongs
    // on the work queue. Each call replaces the stored token, and a failure clears it, so
    // afterwards hasBootstrapToken tells how the latest attempt went.
    auto client = services_.enrollmentClient;
    if (!client) {
        std::lock_guard lock(mutex_);
        bootstrapToken_.reset();
        return platform::Error(platform::enrollment::kEnrollmentErrorDomain,
                               platform::enrollment::kEnrollmentErrorServiceUnavailable);
    }
    struct Answer {
        std::mutex mutex;
        std::optional<platform::Secret> token;
        std::optional<platform::Error> error;
    };
    // Shared with the callback and not kept on the stack: an answer that arrives after the wait
    // has given up still writes to live memory.
    auto answer = std::make_shared<Answer>();
    auto answered = platform::BoundedWait::make(kTokenWait);
    client->bootstrapToken(options, [answer, answered](std::optional<platform::Secret> token,
                                                       std::optional<platform::Error> error) {
        // The answer is stored before the signal below, so the waiting thread finds it complete
        // when it wakes.
        if (answered->claim()) {
            std::lock_guard lock(answer->mutex);
            answer->token = std::move(token);
            answer->error = std::move(error);
        }
        answered->signal();
    });
    std::optional<platform::Error> error;
    std::optional<platform::Secret> token;
    if (answered->wait()) {
        std::lock_guard lock(answer->mutex);
        token = std::move(answer->token);
        error = std::move(answer->error);
    } else {
        error = platform::Error(su::kErrorDomain, su::kErrorTimedOut);
    }
    // An answer with neither token nor error counts as an unavailable service, so a missing token
    // always comes with a reason that the caller can log or show.
    if (!token && !error)
        error = platform::Error(platform::enrollment::kEnrollmentErrorDomain,
                                platform::enrollment::kEnrollmentErrorServiceUnavailable);
    std::lock_guard lock(mutex_);
    bootstrapToken_ = std::move(token);
    // The token decides: if the client delivers both a token and an error, the token is kept and
    // no error is returned.
    return bootstrapToken_ ? std::nullopt : error;
}

bool SoftwareUpdateViewController::hasUsableCredentials() const {
    std::lock_guard lock(mutex_);
    // All three conditions must hold: uid 501 with a password passes, while uid 501 without one,
    // uid 0 and kInvalidUID are refused. Uid 0 also means that no account has been chosen, and
    // beginDeferredMandatoryUpdate relies on that meaning.
    return targetUID_ != 0 && targetUID_ != kInvalidUID && adminPassword_.has_value();
}

void SoftwareUpdateViewController::prepareForDeferredMandatoryUpdateWithCompletion(
    std::function<void(bool)> completion) {
    HXLOG_AT("-[SoftwareUpdateViewController acquireBootstrapToken]", "Attempting to acquire bootstrap token to start software update");
    // A token is tried first, and only without one is an administrator account looked for. Each
    // route ends in the completion: true once a token or usable credentials are stored, false
    // after the failure alert or when the pane is gone.
    auto error = acquireBootstrapToken(platform::Value::dictionary({{"SkipLocalPolicyUpdate", true}}));
    if (hasBootstrapToken()) return completion(true);
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    prepareLocalUIDAndPasswordWithCompletion([weak, error, completion] {
        auto pane = weak.lock();
        if (!pane) return completion(false);
        if (pane->hasUsableCredentials()) return completion(true);
        HXLOGF_FAULT_AT("-[SoftwareUpdateViewController prepareForDeferredMandatoryUpdateWithCompletion:]",
                        "Failed to prepare for deferred mandatory update. No UID or password. Boostrap token fetch "
                        "error: {}",
                        HXSafeErrorString(error));
        // The token's error is the one shown, since an unanswered or refused prompt brings no
        // error of its own.
        pane->presentFailureAlertForError(error.value_or(platform::Error(su::kErrorDomain, 0)));
        completion(false);
    });
}

void SoftwareUpdateViewController::prepareLocalUIDAndPasswordWithCompletion(std::function<void()> completion) {
    // Sources are tried from the least to the most disturbing: the migrated administrator,
    // credentials already stored, then the prompt. The completion receives no result, so the
    // caller has to check hasUsableCredentials afterwards.
    if (useMigrationAdminCredentials()) return completion();
    if (hasUsableCredentials()) {
        HXLOGF_AT("-[SoftwareUpdateViewController prepareLocalUIDAndPasswordWithCompletion:]",
                  "Using local admin credentials to start software update for uid: {}", targetUID());
        return completion();
    }
    HXLOG_AT("-[SoftwareUpdateViewController prepareLocalUIDAndPasswordWithCompletion:]", "Prompting the user for admin credentials");
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak, completion] {
        auto pane = weak.lock();
        if (!pane) return completion();
        std::weak_ptr<ui::Window> window;
        if (auto controller = pane->windowController()) window = controller->sharedWindow();
        // Stores whatever the prompt returns, even a missing password; judging it is left to
        // hasUsableCredentials.
        auto answered = [weak, completion](std::uint32_t uid, std::optional<platform::Secret> password) {
            if (auto pane = weak.lock()) {
                HXLOGF_AT("-[SoftwareUpdateViewController prepareLocalUIDAndPasswordWithCompletion:]",
                          "Using user supplied uid {} for software update", uid);
                std::lock_guard lock(pane->mutex_);
                pane->targetUID_ = uid;
                pane->adminPassword_ = std::move(password);
            }
            // The completion can lead on to starting the installation and to another blocking
            // token fetch, so it leaves the main queue first.
            workQueue()->async(completion);
        };
        auto sheets = HXPasswordSheetsProtocol::shared();
        const auto prompt = S::localized("DEFERRED_MANDATORY_UPDATE_ADMIN_PROMPT");
        if (sheets) return sheets->getAnyAdminSecretWithWindow(window, prompt, answered);
        // Without a sheet service the prompt is answered as if nobody had authorised it. The
        // missing password makes the credentials unusable, so the preparation ends in its failure
        // alert and does not wait forever.
        answered(HXPasswordSheetsProtocol::kNoAdminUID, std::nullopt);
    });
}

// The administrator a transfer brought in authorises the installation when
// that account exists here; credentials naming nobody are dropped.
bool SoftwareUpdateViewController::useMigrationAdminCredentials() {
    auto name = manager_->migrationAdminUsername();
    auto password = manager_->migrationAdminPassword();
    if (!name || !password) return false;
    HXLOGF_AT("-[SoftwareUpdateViewController prepareLocalUIDAndPasswordWithCompletion:]",
              "Using migration admin credentials to start software update for username: {}", *name);
    // Only the name and password come from the manager; the uid is looked up on this machine,
    // because the installation options need the local one.
    if (auto user = platform::directory::UserDatabase::userWithShortName(*name)) {
        std::lock_guard lock(mutex_);
        targetUID_ = user->uid;
        adminPassword_ = std::move(password);
        return true;
    }
    HXLOG_FAULT_AT("-[SoftwareUpdateViewController prepareLocalUIDAndPasswordWithCompletion:]",
                   "Unable to find a user using migration admin credentials");
    // Once cleared, the pair makes the next attempt return early above. In this attempt the false
    // result already sends the caller on to stored credentials or the prompt.
    manager_->setMigrationAdminUsername(std::nullopt);
    manager_->setMigrationAdminPassword(std::nullopt);
    return false;
}

// MARK: - Starting

void SoftwareUpdateViewController::startSoftwareUpdateNow() {
    HXLOG_AT("-[SoftwareUpdateViewController startSoftwareUpdateNow]", "Attempting to begin software update");
    view();
    // The display is reset in full, because Try Again comes back here after a run that may have
    // left the bar partly filled and an old message below it.
    progressIsIndeterminate_ = true;
    progressBar_->indeterminate.set(true);
    progressBar_->startAnimation();
    showInViewHolder(true);
    progressState_ = S::localized("SOFTWARE_UPDATE_INSTALLING");
    progressMessage_.clear();
    progressStateField_->stringValue.set(progressState_);
    progressMessageField_->stringValue.set(progressMessage_);
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    workQueue()->async([weak] {
        auto pane = weak.lock();
        if (!pane) return;
        // The tests leave only modes 0 and 1 for the standard start: 2 is taken here, 3, 4 and
        // everything above 5 count as deferred, and 5 is the download.
        if (pane->mode_ == Mode::ManagementRequired) return pane->beginMDMUpdate();
        if (pane->isDeferredMandatoryUpdateInstallation()) return pane->beginDeferredMandatoryUpdate();
        if (pane->mode_ == Mode::ForegroundDownload) return pane->beginForegroundDownload();
        pane->beginStandardUpdate();
    });
}

su::InstallCredentials SoftwareUpdateViewController::takeCredentials(bool withToken, bool withPassword) {
    // Copies the secrets and leaves the pane's own in place. They are dropped in
    // installDidBeginForUpdates, so they remain available for a retry when an installation never
    // begins.
    std::lock_guard lock(mutex_);
    su::InstallCredentials credentials;
    if (withToken) credentials.bootstrapToken = bootstrapToken_;
    if (withPassword) credentials.userPassword = adminPassword_;
    return credentials;
}

void SoftwareUpdateViewController::beginStandardUpdate() {
    // The token is a help, not a condition: without it the update still starts, with empty
    // credentials. This method also serves deferred installations that have neither a token nor a
    // uid.
    auto error = acquireBootstrapToken(platform::Value::dictionary({{"SkipLocalPolicyUpdate", true}}));
    const bool token = hasBootstrapToken();
    HXLOGF_AT("-[SoftwareUpdateViewController beginStandardUpdate]",
              "Attempted to acquire bootstrap token before mandatory update, received token: {}, error: {}",
              token ? 1 : 0, HXSafeErrorString(error));
    if (token) HXLOG_AT("-[SoftwareUpdateViewController beginStandardUpdate]", "Adding bootstrap token into update options");
    auto product = updateProduct();
    if (!product) {
        // Nothing to hand the service: the same as finding nothing on Next.
        std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
        platform::DispatchQueue::main()->async([weak] {
            if (auto pane = weak.lock()) pane->presentMissingUpdateProductError();
        });
        return;
    }
    HXLOGF_AT("-[SoftwareUpdateViewController beginStandardUpdate]", "Starting non-deferred mandatory update for product {}",
              su::productSummary(*product));
    // The password is withheld on this path even if one is stored; the options name no user for
    // it.
    if (auto controller = updateController())
        controller->startInstallingProduct(*product, softwareUpdateInstallOptions(SoftwareUpdateInstallPath::Standard),
                                           takeCredentials(true, false));
}

void SoftwareUpdateViewController::beginMDMUpdate() {
    // The outcome is not checked, because the start goes ahead without a token too. Whether one
    // came is seen again below, in the logged 0 or 1.
    acquireBootstrapToken(
        platform::Value::dictionary({{"Reason", "PelwickMDMUpdate"}, {"SkipLocalPolicyUpdate", true}}));
    std::optional<std::string> build, marketing;
    {
        // The versions are copied so that the controller is called without the lock;
        // installDidBeginForUpdates takes the same mutex and would block if it were called back
        // during the start.
        std::lock_guard lock(mutex_);
        build = mandatoryMDMUpdateBuildVersion_;
        marketing = mandatoryMDMUpdateProductMarketingVersion_;
    }
    auto controller = updateController();
    if (!controller || (!build && !marketing)) return;
    const int token = hasBootstrapToken() ? 1 : 0;
    const auto options = softwareUpdateInstallOptions(SoftwareUpdateInstallPath::Management);
    bool started = false;
    // The build version wins when both are known. With a build and a marketing version set, only
    // the build is searched for, and the marketing version is not tried after it fails.
    if (build) {
        HXLOGF_AT("-[SoftwareUpdateViewController beginMDMUpdate]", "Starting Software Update for Build Version: {} (Bootstrap Token: {})",
                  *build, token);
        started = controller->startInstallingUpdateWithBuildVersion(*build, options, takeCredentials(true, false));
    } else {
        HXLOGF_AT("-[SoftwareUpdateViewController beginMDMUpdate]",
                  "Starting Software Update for Product Marketing Version: {} (Bootstrap Token: {})", *marketing, token);
        started = controller->startInstallingUpdateWithMarketingVersion(*marketing, options,
                                                                        takeCredentials(true, false));
    }
    if (started) return;
    HXLOGF_AT("-[SoftwareUpdateViewController beginMDMUpdate]", "Cannot find update for version: {}", build ? *build : *marketing);
    // Called from the work queue; the alert method moves itself to the main queue.
    presentMDMMissingUpdateError();
}

void SoftwareUpdateViewController::beginDeferredMandatoryUpdate() {
    const bool token = hasBootstrapToken();
    const std::uint32_t uid = targetUID();
    // A retry after the credentials were dropped gets them again first.
    if (!token && uid != 0 && !hasUsableCredentials()) {
        // A successful preparation has stored a token or usable credentials, so the second pass
        // skips this branch and the method does not call itself endlessly.
        std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
        return prepareForDeferredMandatoryUpdateWithCompletion([weak](bool prepared) {
            auto pane = weak.lock();
            if (!pane) return;
            if (prepared) return pane->beginDeferredMandatoryUpdate();
            if (auto controller = pane->windowController()) controller->reenableButtonNavigation();
        });
    }
    auto product = updateProduct();
    auto controller = updateController();
    // With no product, the standard start is the one that tells the person nothing was found.
    if (!product || !controller) return beginStandardUpdate();
    // A token takes precedence whatever the uid. Without one, uid 0 falls back to the standard
    // start, while uid 501 with a password starts on the credentials path, carrying the password
    // and no token.
    if (token) {
        HXLOGF_AT("-[SoftwareUpdateViewController beginDeferredMandatoryUpdate]",
                  "Using bootstrap token to start deferred mandatory update for product: {}",
                  su::productSummary(*product));
        controller->startInstallingProduct(
            *product, softwareUpdateInstallOptions(SoftwareUpdateInstallPath::DeferredWithToken),
            takeCredentials(true, false));
    } else if (uid == 0) {
        beginStandardUpdate();
    } else {
        HXLOGF_AT("-[SoftwareUpdateViewController beginDeferredMandatoryUpdate]", "Starting deferred mandatory update for uid: {}, product: {}",
                  uid, su::productSummary(*product));
        controller->startInstallingProduct(
            *product, softwareUpdateInstallOptions(SoftwareUpdateInstallPath::DeferredWithCredentials, uid),
            takeCredentials(false, true));
    }
    // Comes after whichever of the three starts was chosen, so the migration request is made only
    // once the installation has been asked for. The early returns above skip it.
    if (mode_ == Mode::DeferredMandatoryWithTemplateMigration) {
        HXLOG_AT("-[SoftwareUpdateViewController beginDeferredMandatoryUpdate]", "Calling prepare to shove and run template migration");
        if (services_.prepareShoveAndTemplateMigration) services_.prepareShoveAndTemplateMigration();
    }
}

void SoftwareUpdateViewController::beginForegroundDownload() {
    // The service is asked for one download at a time. The finish callbacks clear the flag on the
    // main queue, which lets a retry after a reported error pass this test.
    if (foregroundDownloadInProgress_) {
        HXLOG_FAULT_AT("-[SoftwareUpdateViewController beginForegroundDownload]",
                       "Attempting to start a foreground download while one is already in progress.");
        return;
    }
    if (manager_->deferredMandatoryUpdateDownloadCompleted()) {
        HXLOG_FAULT_AT("-[SoftwareUpdateViewController beginForegroundDownload]",
                       "Attempting to start a foreground download when it has already completed. Moving on.");
        // Leaves the pane the same way as a download that has just finished, so the flow goes on
        // as usual.
        if (auto controller = windowController()) controller->goToAlternatePane();
        return;
    }
    auto product = updateProduct();
    auto controller = updateController();
    if (!product || !controller) return;
    // Set before the start, so a quick answer from the service clears a flag that is already up
    // and does not have its clearing overwritten.
    foregroundDownloadInProgress_ = true;
    HXLOGF_AT("-[SoftwareUpdateViewController beginForegroundDownload]", "Starting foreground download of update product {}",
              su::productSummary(*product));
    // No credentials are passed: a download-only start installs nothing that would need
    // authorising.
    controller->startInstallingProduct(*product,
                                       softwareUpdateInstallOptions(SoftwareUpdateInstallPath::ForegroundDownload));
}

// MARK: - Progress

void SoftwareUpdateViewController::installDidBeginForUpdates(const su::Products&,
                                                             std::shared_ptr<su::InstallProgress> progress) {
    HXLOG_AT("-[SoftwareUpdateViewController installDidBeginForUpdates:progress:]", "-[SoftwareUpdateViewController installDidBeginForUpdates:progress:]");
    {
        // The installation has begun: the credentials it needed are dropped.
        std::lock_guard lock(mutex_);
        // targetUID_ is kept on purpose: a uid other than 0 with no password tells
        // beginDeferredMandatoryUpdate on a retry that credentials must be fetched again.
        bootstrapToken_.reset();
        adminPassword_.reset();
    }
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak, progress] {
        if (auto pane = weak.lock()) pane->showInstallProgress(progress);
    });
}

void SoftwareUpdateViewController::showInstallProgress(const std::shared_ptr<su::InstallProgress>& progress) {
    view();
    progressIsIndeterminate_ = false;
    progressBar_->indeterminate.set(false);
    progressBar_->minValue.set(0);
    progressBar_->maxValue.set(1);
    progress_ = progress;
    // No real fraction is -1, so the first refresh counts as a change and starts the silence clock
    // at the present time. Otherwise it would be measured from an earlier run.
    lastFraction_ = -1;
    refreshProgress();
    if (auto controller = windowController()) {
        if (auto container = controller->containerView()) container->setControlsEnabled(false);
        // A download lets the person move about while it runs, so navigation is given back, except
        // forward, which would begin another start. Installations keep the container's controls
        // disabled throughout.
        if (mode_ == Mode::ForegroundDownload) {
            controller->reenableButtonNavigation();
            if (auto forward = forwardNavigateItem()) forward->setEnabled(false);
        }
    }
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    // A second begin callback would otherwise leave two timers polling the same progress.
    if (progressTimer_) progressTimer_->invalidate();
    progressTimer_ = platform::Timer::schedule(std::chrono::seconds(1), true, [weak](platform::Timer& timer) {
        auto pane = weak.lock();
        if (!pane) return timer.invalidate();
        pane->refreshProgress();
    });
}

void SoftwareUpdateViewController::refreshProgress() {
    if (!progress_) return;
    const auto total = progress_->total();
    // A total of 0 means the size is not known yet and gives 0, which avoids a division by zero; 3
    // of 4 units gives 0.75.
    const double fraction = total > 0 ? static_cast<double>(progress_->completed()) / static_cast<double>(total) : 0;
    const auto now = platform::Clock::current().now();
    if (fraction != lastFraction_) {
        lastFraction_ = fraction;
        lastProgressAt_ = now;
    } else if (now - lastProgressAt_ >= kProgressSilenceBound) {
        HXLOG_AT("-[SoftwareUpdateViewController installDidBeginForUpdates:progress:]", "The update service stopped reporting progress");
        // Ended before the alert is shown, since the next tick would otherwise find the same
        // silence and raise a second alert.
        stopObservingProgress();
        presentFailureAlertForError(platform::Error(su::kErrorDomain, su::kErrorTimedOut));
        if (auto controller = windowController()) {
            if (auto container = controller->containerView()) container->setControlsEnabled(true);
        }
        return;
    }
    progressBar_->doubleValue.set(fraction);
    progressMessage_ = progress_->additionalDescription();
    progressMessageField_->stringValue.set(progressMessage_);
}

void SoftwareUpdateViewController::stopObservingProgress() {
    if (progressTimer_) progressTimer_->invalidate();
    progressTimer_.reset();
    // Without the progress object, a late refreshProgress returns at once and can neither move the
    // bar nor report a timeout.
    progress_.reset();
}

void SoftwareUpdateViewController::installDidFinishSuccessfullyForUpdates(const su::Products&) {
    // A foreground download is left out because the deferred installation itself is still to come.
    if (manager_->requiresDeferredMandatoryUpdate() && mode_ != Mode::ForegroundDownload) {
        // The daemon is captured by itself, so the request is carried out even if the pane is gone
        // before the block runs.
        auto daemon = services_.systemAdministration;
        platform::DispatchQueue::global(platform::QoS::UserInteractive)->async([daemon] {
            if (daemon) daemon->clearForceDeferredMandatoryUpdateDebugFlag();
        });
    }
    if (services_.analytics) {
        // An absent error records success; installDidFinishWithErrorForUpdates uses the same call
        // with the error. The performed type below is skipped for a download, as nothing has been
        // installed yet.
        if (isDeferredMandatoryUpdateInstallation())
            services_.analytics->noteDeferredMandatoryUpdateStatusWithError(std::nullopt);
        if (auto type = performedUpdateType(mode_)) services_.analytics->noteUserPerformedDrummetUpdate(*type);
        if (mode_ == Mode::MandatoryOptional) services_.analytics->noteOptionalMandatoryUpdateSkipped(false);
    }
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    if (mode_ != Mode::ForegroundDownload) {
        if (auto lifecycle = pelwickManager_.lock()) lifecycle->setIsQuittingForSU(true);
        HXLOGF_AT("-[SoftwareUpdateViewController installDidFinishSuccessfullyForUpdates:]", "{}: install was successful. Restarting.", kClass);
        // The pane stays on screen until the restart and does not navigate. Polling has to end,
        // because the unchanging fraction would otherwise reach the silence bound and show a
        // timeout after a successful installation.
        platform::DispatchQueue::main()->async([weak] {
            if (auto pane = weak.lock()) pane->stopObservingProgress();
        });
        return;
    }
    HXLOG_AT("-[SoftwareUpdateViewController installDidFinishSuccessfullyForUpdates:]", "Foreground download finished, going forward");
    platform::DispatchQueue::main()->async([weak] {
        auto pane = weak.lock();
        if (!pane) return;
        pane->stopObservingProgress();
        pane->foregroundDownloadInProgress_ = false;
        // Set before leaving, so that coming back to this pane moves on through
        // beginForegroundDownload and does not download the product again.
        pane->manager_->setDeferredMandatoryUpdateDownloadCompleted(true);
        if (auto controller = pane->windowController()) controller->goToAlternatePane();
    });
}

void SoftwareUpdateViewController::installDidFinishWithErrorForUpdates(const platform::Error& error,
                                                                       const su::Products&) {
    HXLOGF_AT("-[SoftwareUpdateViewController installDidFinishWithError:forUpdates:]", "{} {}", kClass, HXSafeErrorString(&error));
    if ((isDeferredMandatoryUpdateInstallation() || mode_ == Mode::ForegroundDownload) && services_.analytics)
        services_.analytics->noteDeferredMandatoryUpdateStatusWithError(error);
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak, error] {
        auto pane = weak.lock();
        if (!pane) return;
        pane->stopObservingProgress();
        // Cleared before the alert appears, as its Try Again answer leads back to
        // beginForegroundDownload, which refuses to start while the flag is up.
        pane->foregroundDownloadInProgress_ = false;
        pane->presentFailureAlertForError(error);
        if (auto controller = pane->windowController()) {
            // Undoes the disabling in showInstallProgress, so the pane can be used again once the
            // alert is answered.
            if (auto container = controller->containerView()) container->setControlsEnabled(true);
        }
    });
}

// MARK: - Failure alerts

void SoftwareUpdateViewController::presentFailureAlertForError(const platform::Error& error, bool forceNetworkError) {
    // Callers may be on the work queue or in a service callback, while alerts and views belong to
    // the main thread. The call repeats itself there with its own copy of the error.
    if (!platform::RunLoop::isMainThread()) {
        std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
        platform::DispatchQueue::main()->async([weak, error, forceNetworkError] {
            if (auto pane = weak.lock()) pane->presentFailureAlertForError(error, forceNetworkError);
        });
        return;
    }
    HXLOGF_AT("-[SoftwareUpdateViewController presentFailureAlertForError:forceNetworkError:]", "Software Update failed to install: {}",
              HXSafeErrorString(&error));
    auto controller = windowController();
    // Without a window the method ends before it changes anything, so the management versions stay
    // in place and the failure is only logged.
    if (!controller || !controller->window()) {
        HXLOG_AT("-[SoftwareUpdateViewController presentFailureAlertForError:forceNetworkError:]",
                 "Not presenting software update alert because no window to present in");
        return;
    }
    SoftwareUpdateFailureFacts facts;
    facts.forceNetworkError = forceNetworkError;
    facts.needsMDMUpdate = manager_->needsMDMUpdate();
    facts.currentVersionToDisplay = manager_->currentVersionToDisplay();
    facts.updateProductVersionToDisplay = manager_->updateProductVersionToDisplay().value_or("");
    // The content is settled before the management state is cleared below, so its texts still show
    // the versions that failed.
    const auto content = SoftwareUpdateFailureAlert::contentFor(error, facts, mode_);
    if (facts.needsMDMUpdate) {
        if (cloudConfigurationManager_) cloudConfigurationManager_->mdmSoftwareUpdateFailed();
        view();
        autoUpdateTextField_->hidden.set(true);
        std::lock_guard lock(mutex_);
        mandatoryMDMUpdateProductMarketingVersion_.reset();
        mandatoryMDMUpdateBuildVersion_.reset();
    }
    HXLOG_AT("-[SoftwareUpdateViewController presentFailureAlertForError:forceNetworkError:]", content.logLine);
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    // The kind is kept with the callback, so the answer is read by the alert that was shown and
    // not by the state at the time of the click.
    const auto kind = content.kind;
    showAlert(content, [weak, kind](long returnCode) {
        if (auto pane = weak.lock()) pane->answerFailureAlert(kind, returnCode);
    });
    // Has to follow showAlert, which stores the alert whose first button is enabled here. With
    // mains power already connected, no change would arrive later to do it.
    if (content.firstButtonWaitsForPower) {
        // Already on mains power: nothing to wait for.
        if (platform::power::PowerFacts::fromMachine().powerSource.externalPowerConnected) didGetConnectedToACPower();
    }
    // A machine without a battery has no change of power source to wait for. With one, the watch
    // starts for each kind of alert, not only the power one.
    if (platform::power::PowerFacts::fromMachine().powerSource.batteryPresent) monitorPowerStatus();
}

void SoftwareUpdateViewController::showAlert(const SoftwareUpdateFailureAlertContent& content,
                                             std::function<void(long)> answered) {
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(content.messageText);
    alert->setInformativeText(content.informativeText);
    alert->setAlertStyle(ui::AlertStyle::Critical);
    // The order of the titles carries meaning: the first button answers with kFirstButton, 1000,
    // and the second with 1001, and stepFor chooses the next step from these codes.
    for (const auto& title : content.buttons) alert->addButton(title);
    // Content that asks for this must have at least one button, because front() on an empty list
    // is undefined.
    if (content.firstButtonWaitsForPower) alert->buttons().front()->enabled.set(false);
    suErrorAlert_ = alert;
    auto controller = windowController();
    if (!controller) return;
    // Navigation comes back as the alert goes up, so the pane is not left locked whichever answer
    // is given, including one that leads to no step.
    controller->reenableButtonNavigation();
    if (auto* window = controller->window()) alert->beginSheetModal(*window, std::move(answered));
}

void SoftwareUpdateViewController::answerFailureAlert(SoftwareUpdateFailureKind kind, long returnCode) {
    auto controller = windowController();
    switch (SoftwareUpdateFailureAlert::stepFor(kind, mode_, returnCode)) {
    case SoftwareUpdateFailureStep::SideTripToWiFi:
        if (controller) controller->sideTripToSpecificFlowItem("WiFi");
        break;
    case SoftwareUpdateFailureStep::TryAgain:
        HXLOG_AT("-[SoftwareUpdateViewController presentFailureAlertForError:forceNetworkError:]",
                 "Primary alert button pressed, trying update again");
        if (mode_ == Mode::ManagementRequired) {
            // The alert cleared the pane's copies; the retry needs them again.
            std::lock_guard lock(mutex_);
            mandatoryMDMUpdateProductMarketingVersion_ = manager_->mdmUpdateProductMarketingVersion();
            mandatoryMDMUpdateBuildVersion_ = manager_->mdmUpdateBuildVersion();
        }
        // Restarts directly and not through forwardPaneWithHandler: the product chosen earlier is
        // used again and the prelogin tasks are not repeated. Dropped tokens or passwords are
        // fetched again by the begin methods.
        startSoftwareUpdateNow();
        break;
    case SoftwareUpdateFailureStep::SkipUpdate:
        // Noted before navigating, so the flow already finds the update marked as skipped when it
        // decides where to go.
        manager_->setDidSkipSU(true);
        didClickUpdateLater();
        break;
    case SoftwareUpdateFailureStep::GoBack:
        if (controller) controller->goToPreviousPane();
        break;
    case SoftwareUpdateFailureStep::ShutDown: shutDown(); break;
    case SoftwareUpdateFailureStep::Nothing: break;
    }
}

void SoftwareUpdateViewController::shutDown() {
    auto daemon = services_.systemAdministration;
    auto log = [](bool success) {
        HXLOGF_AT("-[SoftwareUpdateViewController presentFailureAlertForError:forceNetworkError:]", "Shutdown: {}",
                  success ? "SUCCESS" : "FAILURE");
    };
    // With no daemon there is nobody to ask, so the attempt is logged as a failure and the pane
    // stays as it is.
    if (!daemon) return log(false);
    daemon->shutdown(log);
}

void SoftwareUpdateViewController::presentMDMMissingUpdateError() {
    // Used when the controller finds no update for the requested build or marketing version, so
    // that this case gets the same alert, cleanup and retry as a failed installation.
    presentFailureAlertForError(platform::Error(su::kErrorDomain, su::kErrorNotAvailable));
}

void SoftwareUpdateViewController::presentMissingUpdateProductError() {
    // Unlike presentFailureAlertForError, this does not move itself to the main thread, so callers
    // on the work queue have to do it, as beginStandardUpdate does.
    if (!windowController() || !windowController()->window()) {
        HXLOG_AT("-[SoftwareUpdateViewController presentMissingUpdateProductError]",
                 "Not presenting software update alert because no window to present in");
        return;
    }
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    showAlert(SoftwareUpdateFailureAlert::missingProductContent(), [weak](long returnCode) {
        auto pane = weak.lock();
        if (!pane) return;
        switch (SoftwareUpdateFailureAlert::missingProductStepFor(returnCode)) {
        case SoftwareUpdateFailureStep::SideTripToWiFi:
            if (auto controller = pane->windowController()) controller->sideTripToSpecificFlowItem("WiFi");
            break;
        case SoftwareUpdateFailureStep::ShutDown: pane->shutDown(); break;
        default: break;
        }
    });
}

// MARK: - Power source

void SoftwareUpdateViewController::monitorPowerStatus() {
    // Repeated failures share one watch; starting another would deliver each change twice.
    if (powerWatch_) return;
    std::weak_ptr<SoftwareUpdateViewController> weak = weakSelf();
    powerWatch_ = platform::power::PowerSourceWatch::start([weak](const platform::power::PowerSource& source) {
        // Only a connection matters. Pulling the plug again does not disable a button that has
        // already been enabled.
        if (!source.externalPowerConnected) return;
        platform::DispatchQueue::main()->async([weak] {
            if (auto pane = weak.lock()) pane->didGetConnectedToACPower();
        });
    });
}

// Emptying the pointer also lets monitorPowerStatus start a new watch for the next alert.
void SoftwareUpdateViewController::stopMonitoringPowerStatus() { powerWatch_.reset(); }

void SoftwareUpdateViewController::didGetConnectedToACPower() {
    // Acts on the most recent alert, and does nothing when none has been shown or it has no
    // buttons.
    if (suErrorAlert_ && !suErrorAlert_->buttons().empty()) suErrorAlert_->buttons().front()->enabled.set(true);
}
