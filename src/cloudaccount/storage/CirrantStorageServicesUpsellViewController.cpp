/*
 * Offers Desktop and Documents syncing as a single choice and checks that the account has room for
 * it. A visit waits for the storage determination and ends in showOffer, which reads the service
 * entries, sets the choice and fills the controls. The choice lives in syncDocuments: the checkbox
 * writes it, and an observer made in loadView carries it back to the box and the upgrade text.
 * Forward navigation compares needed with free space, and a shortfall opens the storage web sheet,
 * whose callbacks close it or move the pane on. enableServicesWithCompletion passes the choice to
 * the cloud manager, analytics and the agent.
 */
#include "cloudaccount/storage/CirrantStorageServicesUpsellViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/HXCirrantUtilities.h"
#include "cloudaccount/infosheets/CirrantInfoSheetController.h"
#include "cloudaccount/panes/CirrantStrings.h"
#include "cloudaccount/storage/CirrantByteCount.h"
#include "cloudaccount/support/CirrantServiceLists.h"
#include "flow/eligibility/HXStorageServicesRules.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/onlineservices/OnlineServicesRequest.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

constexpr const char* kName = "CirrantStorageServicesUpsellViewController";
// The space sums and the loop in enableServicesWithCompletion both run over this list, so adding a
// service here changes the size compared with the free space as well as what is enabled or
// removed. showOffer matches the two names separately.
const std::vector<std::string> kHomeServices{CirrantService::kDocuments, CirrantService::kDesktop};

// A missing key counts as false, so an entry without the flag is passed over.
bool entryFlag(const platform::Value& entry, const char* key) {
    const platform::Value* value = entry.find(key);
    return value && value->truthValue();
}

// Replaces the first "%@" only, and a format without one comes back unchanged. The 2 is the
// placeholder's length: "Uses %@ now" with "3 GB" gives "Uses 3 GB now".
std::string replacingPlaceholder(std::string format, const std::string& value) {
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

}  // namespace

CirrantStorageServicesUpsellViewController::CirrantStorageServicesUpsellViewController()
    : CirrantViewControllerBase(kNibName) {
    setIdentifier(kIdentifier);
    setLogicalSection("Cirrant_PostExpress");
}

CirrantStorageServicesUpsellViewController::~CirrantStorageServicesUpsellViewController() = default;

std::shared_ptr<platform::ui::View> CirrantStorageServicesUpsellViewController::loadView() {
    auto view = std::make_shared<platform::ui::View>();
    view->accessibilityIdentifier.set(kIdentifier);
    // The callbacks below capture a raw this, so they carry this weak flag and return once it has
    // expired. Without it, a callback that outlives the pane would touch destroyed members.
    std::weak_ptr<bool> alive = this->alive();
    checkbox_ = platform::ui::Button::checkbox(CirrantStrings::localized("CIRRANT_HOME_CHECKBOX"),
                                              [this, alive](platform::ui::Control& control) {
                                                  if (alive.expired()) return;
                                                  auto& box = static_cast<platform::ui::Button&>(control);
                                                  // The click writes only the property. The observer
                                                  // below updates the controls from it, so a click and
                                                  // a change made in code take the same path.
                                                  syncDocuments.set(box.state.get() == platform::ui::ControlState::On);
                                              });
    checkbox_->accessibilityIdentifier.set(kCheckboxIdentifier);
    description_ = platform::ui::TextField::wrappingLabel(CirrantStrings::localized("CIRRANT_HOME_DESCRIPTION"));
    description_->accessibilityIdentifier.set(kDescriptionIdentifier);
    upgradeText_ = platform::ui::TextField::wrappingLabel(CirrantStrings::localized("CIRRANT_HOME_UPGRADE_NEEDED"));
    upgradeText_->accessibilityIdentifier.set(kUpgradeTextIdentifier);
    // Hidden until the needed and free space have been compared, in showOffer or in the observer.
    upgradeText_->hidden.set(true);
    auto column = std::make_shared<platform::ui::StackView>();
    column->spacing.set(8);
    column->addArrangedSubview(checkbox_);
    column->addArrangedSubview(description_);
    column->addArrangedSubview(upgradeText_);
    view->addSubview(column);
    platform::ui::LayoutConstraint::activate({
        column->leadingAnchor().equalTo(view->leadingAnchor()),
        column->trailingAnchor().lessOrEqualTo(view->trailingAnchor()),
        column->topAnchor().equalTo(view->topAnchor()),
    });
    // The box and the upgrade text follow the choice.
    syncChanges_ = syncDocuments.observe([this, alive](const bool& sync) {
        if (alive.expired()) return;
        checkbox_->state.set(sync ? platform::ui::ControlState::On : platform::ui::ControlState::Off);
        // Unticking makes selectedServicesSpace return 0, which hides the text unless the free
        // space is negative; ticking compares the full size again.
        upgradeText_->hidden.set(!showUpgradeText());
    });
    return view;
}

// Builds the template on the first request and stores it through the base class, which is why this
// const method casts its constness away. Later calls return the stored one, so the texts showOffer
// sets go to the object already in use.
std::shared_ptr<platform::ui::OnboardingTemplateView> CirrantStorageServicesUpsellViewController::templateView() const {
    if (auto existing = CirrantViewControllerBase::templateView()) return existing;
    auto self = const_cast<CirrantStorageServicesUpsellViewController*>(this);
    // Blank title and body hold the place until showOffer sets the real texts, for example while
    // the determination is awaited.
    auto made = std::make_shared<platform::ui::OnboardingTemplateView>(" ", " ");
    made->setIconSymbol("cirrant.and.arrow.up");
    made->setContentView(self->sharedView());
    std::weak_ptr<bool> alive = this->alive();
    made->setLinkButton(CirrantStrings::localized("CIRRANT_INFO_SHEET_PRIVACY"), [self, alive](platform::ui::Control&) {
        if (!alive.expired()) self->showInfoSheet();
    });
    made->linkButton().accessibilityIdentifier.set(kInfoLinkIdentifier);
    self->setTemplateView(made);
    return made;
}

// The determination is waited for off the main thread, within a bound; the
// spinner shows meanwhile, and an answer for an earlier visit is dropped.
void CirrantStorageServicesUpsellViewController::willBecomeVisible() {
    // A purchase counts only for the visit it was made in; after coming back, Continue compares
    // the space again.
    purchasedStorage_ = false;
    const std::uint64_t visit = ++visit_;
    auto latch = cloudManager_ ? cloudManager_->storageDeterminationSemaphore() : nullptr;
    // A zero wait only polls the latch. A finished determination, or no latch at all, leads to the
    // offer at once with no spinner.
    if (!latch || latch->waitFor(platform::Duration::zero())) return showOffer();
    determining_ = true;
    disableControlsAndShowSpinnerWithStatus(" ");
    std::weak_ptr<bool> alive = this->alive();
    // The latch is captured as a shared pointer, so it lasts through the wait even if the pane
    // goes away. Members are touched only after the hop back to the main queue, where the pane's
    // life and the visit number are checked first.
    platform::DispatchQueue::global()->async([this, alive, latch, visit] {
        const bool determined = latch->waitFor(kDeterminationBound);
        platform::DispatchQueue::main()->async([this, alive, determined, visit] {
            if (alive.expired() || visit != visit_) return;
            determining_ = false;
            enableControlsAndHideSpinner();
            if (!determined) HXLOG_AT(kName, "Storage determination did not finish in time, offering no Cirrant storage services");
            showOffer();
        });
    });
}

// Rebuilds the offer from the manager's current entries. The folders are offered only as a pair:
// if just Documents is marked, bothOffered_ is false, the choice stays off, and the box and its
// description are hidden. A missing manager, or info that is not an array, ends the same way.
void CirrantStorageServicesUpsellViewController::showOffer() {
    syncDocuments.set(false);
    syncDesktop_ = false;
    bool documents = false, desktop = false;
    const platform::Value services = cloudManager_ ? cloudManager_->storageBasedServicesInfo() : platform::Value();
    if (const platform::Array* entries = services.arrayValue()) {
        for (const platform::Value& entry : *entries) {
            if (!entryFlag(entry, "kHXCirrantStorageBasedServiceShouldBeOfferedKey")) continue;
            // service is null when the key is missing or holds something other than a string, and
            // the entry then counts for neither folder.
            const platform::Value* key = entry.find("kHXCirrantStorageBasedServiceKey");
            const std::string* service = key ? key->stringValue() : nullptr;
            if (service && *service == CirrantService::kDocuments) documents = true;
            if (service && *service == CirrantService::kDesktop) desktop = true;
        }
    }
    bothOffered_ = documents && desktop;
    // An offered pair starts out selected, so pressing Continue without touching the box opts in.
    syncDesktop_ = bothOffered_;
    syncDocuments.set(bothOffered_);
    auto layout = templateView();
    layout->title.set(CirrantStrings::localized("CIRRANT_HOME_TITLE"));
    layout->bodyText.set(CirrantStrings::localized("CIRRANT_HOME_HEADER"));
    // The controls used below are null until loadView has made them, so the view has to exist
    // before this point is passed.
    sharedView();
    checkbox_->hidden.set(!bothOffered_);
    description_->hidden.set(!bothOffered_);
    // The sizes can differ from the last visit even when the choice is the same, so the text is
    // refreshed here as well as in the observer.
    upgradeText_->hidden.set(!showUpgradeText());
    if (bothOffered_) updateDescription();
}

// Starts from the plain description each time, so a repeat visit does not append the storage
// sentence twice. A total below 1 leaves that sentence out.
void CirrantStorageServicesUpsellViewController::updateDescription() {
    std::string text = CirrantStrings::localized("CIRRANT_HOME_DESCRIPTION");
    const std::int64_t size = HXTotalCirrantStorageServiceSize(
        kHomeServices, cloudManager_ ? cloudManager_->storageBasedServicesInfo() : platform::Value());
    if (size >= 1) {
        text += CirrantStrings::localized("SPACE_BETWEEN_SENTENCES");
        text += replacingPlaceholder(CirrantStrings::localized("CIRRANT_HOME_STORAGE_FORMAT"),
                                     CirrantFormattedByteCount(size));
    }
    description_->stringValue.set(text);
}

// syncDocuments stands for both folders: when it is set the sum covers all of kHomeServices,
// otherwise the result is 0. The manager is asked again on each call, so two calls can differ.
std::int64_t CirrantStorageServicesUpsellViewController::selectedServicesSpace() const {
    if (!syncDocuments.get() || !cloudManager_) return 0;
    return HXTotalCirrantStorageServiceSize(kHomeServices, cloudManager_->storageBasedServicesInfo());
}

// The space the offered pair would need whether or not the box is ticked.
// enableServicesWithCompletion uses it to tell if a purchase was needed at all.
std::int64_t CirrantStorageServicesUpsellViewController::availableServicesSpace() const {
    if (!bothOffered_ || !cloudManager_) return 0;
    return HXTotalCirrantStorageServiceSize(kHomeServices, cloudManager_->storageBasedServicesInfo());
}

// A missing manager, entry or integer counts as 0 free, so a selection of any positive size then
// asks for more storage. The pointer looks into usage, which must stay a named local until the
// number has been read.
std::int64_t CirrantStorageServicesUpsellViewController::availableCloudStorage() const {
    const platform::Value usage = cloudManager_ ? cloudManager_->storageUsage() : platform::Value();
    const platform::Value* available = usage.find("KHXTotalAvailableCloudStorage");
    return available ? available->integerValue().value_or(0) : 0;
}

// The comparison is strict: with 5 GB free, a 5 GB selection fits.
// forwardFromSecondPartyWithHandler makes the same test, so change both together or the text and
// Continue will disagree.
bool CirrantStorageServicesUpsellViewController::showUpgradeText() const {
    return selectedServicesSpace() > availableCloudStorage();
}

// Each path calls the handler once, with true to move on and false to stay. The purchase is tested
// before the space, so a buyer gets through even if the manager still reports the old free space.
void CirrantStorageServicesUpsellViewController::forwardFromSecondPartyWithHandler(NavigationHandler handler) {
    if (determining_) return handler(*this, false);
    if (purchasedStorage_) return handler(*this, true);
    const std::int64_t selected = selectedServicesSpace();
    if (selected > availableCloudStorage()) {
        // The sheet opens later, after the account lookup, so this navigation is refused now. A
        // dismissal without a load error resumes it through goToNextPane.
        showMoreStorageWebviewWithSize(selected);
        return handler(*this, false);
    }
    handler(*this, true);
}

// Looks up the signed-in account on a background queue and returns to the main queue to open the
// sheet. The size travels along from the press of Continue, so the sheet gets the amount that
// failed the comparison even if the choice changes meanwhile.
void CirrantStorageServicesUpsellViewController::showMoreStorageWebviewWithSize(std::int64_t size) {
    std::weak_ptr<bool> alive = this->alive();
    auto proceed = [this, alive, size](std::optional<std::string> accountID, std::optional<std::string> accountNumber,
                                       std::optional<std::string>, std::optional<std::string> token,
                                       std::optional<platform::Value> storageInfo) {
        // The token is a secret from here on; the text it came in is wiped.
        auto secret = std::make_shared<platform::Secret>(token ? *token : std::string());
        if (token) platform::secureWipe(token->data(), token->size());
        // Missing account values do not stop the sheet: they are replaced by defaults here, and
        // openWebview deals with a request that cannot be made.
        platform::DispatchQueue::main()->async([this, alive, size, secret, accountID = accountID.value_or(""),
                                                accountNumber = accountNumber.value_or(""),
                                                storageInfo = storageInfo.value_or(platform::Value())] {
            if (alive.expired()) return;
            openWebview(accountID, accountNumber, *secret, storageInfo, size);
        });
    };
    // The agent is copied out so that the background block need not read useragent_ through a pane
    // that may be gone by then.
    auto agent = useragent_;
    platform::DispatchQueue::global()->async([agent, proceed] {
        HXCirrantUtilities::shared()->targetUserSignedInAccountInfo(agent, proceed);
    });
}

// The sheet is put up with its loading view before the request is built, so a request that cannot
// be made still has a place to show the failure.
void CirrantStorageServicesUpsellViewController::openWebview(std::string accountID, std::string accountNumber,
                                                             platform::Secret token, platform::Value storageInfo,
                                                             std::int64_t size) {
    using platform::onlineservices::StorageWebController;
    StorageWebController::Texts texts{CirrantStrings::localized("CIRRANT_STORAGE_SHEET_TITLE"),
                                      CirrantStrings::localized("CIRRANT_STORAGE_SHEET_LOADING"),
                                      CirrantStrings::localized("CIRRANT_STORAGE_SHEET_FAILED"),
                                      CirrantStrings::localized("CIRRANT_STORAGE_SHEET_PURCHASE"),
                                      CirrantStrings::localized("CIRRANT_STORAGE_SHEET_CANCEL"),
                                      CirrantStrings::localized("CIRRANT_STORAGE_SHEET_PLAN_FORMAT")};
    webContentViewController_ = std::make_shared<StorageWebController>(accountID, std::move(texts));
    // shared_from_this requires the pane to be owned by a shared_ptr. The delegate is set before
    // loading starts, so the load callbacks reach this pane.
    webContentViewController_->setDelegate(std::static_pointer_cast<CirrantStorageServicesUpsellViewController>(shared_from_this()));
    // Cleared for each new sheet; otherwise a load error in an earlier one would keep this one's
    // dismissal from counting as a purchase.
    didEncounterLoadError_ = false;
    std::vector<std::string> services;
    if (syncDesktop_) services.push_back(CirrantService::kDesktop);
    if (syncDocuments.get()) services.push_back(CirrantService::kDocuments);
    webContentViewController_->setStorageContext(std::move(services));
    webContentViewController_->showLoadingView(false);
    auto controller = windowController();
    if (auto* window = controller ? controller->setupWindow() : nullptr)
        webContentViewController_->beginSheetModalForWindow(*window);
    webContentViewController_->setLibrarySize(size);
    // The arguments are moved from here on and must not be read again. The controller was given
    // accountID earlier, while it was still whole.
    auto request = platform::onlineservices::OnlineServicesRequestFactory::accountStorageRequest(
        std::move(accountID), std::move(accountNumber), std::move(token), std::move(storageInfo));
    if (!request) {
        HXLOG_AT(kName, "ERROR: Account Storage URLRequest was nil");
        webContentViewController_->handleLoadFailure(std::nullopt);
        return;
    }
    webContentViewController_->loadRequest(std::move(*request));
}

// Dropping the pointer lets the other callbacks see that no sheet is left, and makes a second call
// do nothing.
void CirrantStorageServicesUpsellViewController::closeWebview() {
    if (webContentViewController_) webContentViewController_->closeModalSheet();
    webContentViewController_.reset();
}

void CirrantStorageServicesUpsellViewController::storageWebControllerDidCancel() {
    HXLOG_AT(kName, "Storage web sheet: did cancel");
    closeWebview();
}

// Closes the sheet and no more; marking the purchase and moving on belong to
// storageWebControllerDidDismiss.
void CirrantStorageServicesUpsellViewController::storageWebControllerDidSucceed() {
    HXLOG_AT(kName, "Storage web sheet: did succeed");
    closeWebview();
}

// The flag makes a later dismissal stay on this pane. The sheet is not closed here but told to
// show the failure.
void CirrantStorageServicesUpsellViewController::storageWebControllerDidFailLoading(std::optional<platform::Error> error) {
    HXLOG_AT(kName, "Storage web sheet: did fail loading " + HXSafeErrorString(error));
    didEncounterLoadError_ = true;
    if (webContentViewController_) webContentViewController_->handleLoadFailure(error);
}

void CirrantStorageServicesUpsellViewController::storageWebControllerDidFinishLoading() {
    HXLOG_AT(kName, "Storage web sheet: did finish loading");
    if (webContentViewController_) webContentViewController_->showWebView(false);
}

void CirrantStorageServicesUpsellViewController::storageWebControllerDidDismiss() {
    HXLOG_AT(kName, "Storage web sheet: did dismiss");
    closeWebview();
    if (didEncounterLoadError_) return;
    // Set before navigating, so a forward check made on the way out passes without comparing the
    // space again.
    purchasedStorage_ = true;
    goToNextPane();
}

// The manager's list of services to enable exists only on the concrete CirrantManager. With a null
// manager or another implementation the cast gives null and those steps are skipped, while
// analytics and the agent are still told.
void CirrantStorageServicesUpsellViewController::enableServicesWithCompletion(std::function<void()> completion) {
    auto concrete = std::dynamic_pointer_cast<CirrantManager>(cloudManager_);
    const bool sync = syncDocuments.get();
    if (concrete) concrete->removeCirrantServiceToEnable(CirrantService::kCirrantPhotos);
    HXLOGF_AT(kName, "User opted {} Cirrant Documents and Desktop", sync ? "in to" : "out of");
    auto state = setupStateManager();
    auto analytics = state ? state->analyticsManager() : nullptr;
    // Reported only when the pair was offered, so a pane without an offer does not count as a
    // refusal.
    if (analytics && bothOffered_) {
        analytics->optedInToFeature(sync, "cirrant_desktop");
        analytics->optedInToFeature(sync, "cirrant_documents");
    }
    for (const auto& service : kHomeServices) {
        if (!concrete) break;
        if (sync)
            concrete->addCirrantServiceToEnable(service);
        else
            concrete->removeCirrantServiceToEnable(service);
    }
    // The first match wins, so a purchase outranks the rest. With 8 GB offered and 10 GB free the
    // result is "No purchase required" whether or not the box is ticked; with 5 GB free the box
    // decides between the last two.
    const char* outcome = purchasedStorage_                                   ? "Purchased Storage"
                          : availableServicesSpace() <= availableCloudStorage() ? "No purchase required"
                          : sync                                               ? "Opted in to just Desktop and Documents"
                                                                               : "Opted out of storage-based services";
    if (analytics) analytics->optedInToFeatureWithDetails(platform::Value(outcome), "cirrant_storage");
    // Opting out, or having no agent, sends no request, so completion runs before this method
    // returns.
    if (!sync || !useragent_) {
        HXLOG_AT(kName, "Did not enable Cirrant Documents service");
        return completion();
    }
    HXLOG_AT(kName, "Calling to set syncing documents to enabled");
    // completion is moved into the reply, so from here on only the agent's answer runs it, whether
    // it reports success or not. Just Documents is switched on through the agent; Desktop is
    // recorded in the manager's list above.
    useragent_->cirrantSetServiceEnabled(CirrantService::kDocuments, true,
                                         HXUAProtocol::SuccessReply([completion = std::move(completion)](bool success) {
                                             HXLOGF_AT(kName, "Did set Cirrant Documents service with success {}", success ? 1 : 0);
                                             completion();
                                         }));
}

// Does nothing without a window. infoSheet_ keeps the controller alive after this method returns,
// and the next press of the link replaces it.
void CirrantStorageServicesUpsellViewController::showInfoSheet() {
    auto controller = windowController();
    auto* window = controller ? controller->setupWindow() : nullptr;
    if (!window) return;
    infoSheet_ = std::make_shared<CirrantInfoSheetController>();
    infoSheet_->showForWindow(*window);
}
