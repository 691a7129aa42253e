/*
 * Finds out which system update setup has to install, if any, and keeps the answer for the panes
 * that ask. Creation picks a real or a surrogate controller, then starts the checks in the
 * background once the network is reachable. The mandatory and deferred lookups run on one serial
 * queue, products and texts are kept under mutex_, and completion_ releases those waiting in
 * requiresUpdateBlockingUntilInterval(). A managed computer or a demonstration unit changes
 * whether the update found may be skipped. Install progress coming from the controller is passed
 * on to a weakly held delegate.
 */
#include "management/softwareupdate/SoftwareUpdateManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXDebugValues.h"
#include "management/CloudConfigurationManager.h"
#include "management/softwareupdate/QVSoftwareUpdateManager.h"
#include "management/softwareupdate/SoftwareUpdateNeighbours.h"
#include "management/softwareupdate/SoftwareUpdateVersionText.h"
#include "management/softwareupdate/SurrogateSUOSUPelwickController.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/features/FeatureFlags.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/softwareupdate/SoftwareUpdatePreferences.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace su = platform::softwareupdate;

namespace {

constexpr const char* kName = "SoftwareUpdateManager";
constexpr std::int64_t kDeferredModeEarly = 4;
constexpr const char* kMigrationInlineFunction = "-[SoftwareUpdateManager checkForMigrationInlineUpdate]";

// The class settings, under one lock.
std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}
// start() reads these when a manager is made and picks its controller by them, so they have to be
// set before sharedManager() or make() is first called to have an effect there.
bool gFakeMandatoryUpdate = false;
bool gFakeMandatoryUpdateIsOptional = false;
std::uint64_t gFakeMandatoryUpdateCompletionResult = 0;

std::string orNull(const std::optional<std::string>& text) { return text.value_or("(null)"); }

std::string describe(const std::optional<platform::Value>& product) {
    return product ? su::productSummary(*product) : "(null)";
}

// Waits `seconds` on the process clock (a wait nobody ends early).
void pauseFor(std::chrono::seconds seconds) { platform::BoundedWait::make(seconds)->wait(); }

// Gives an empty string when the system version record cannot be read.
std::string currentOSBuildString() {
    auto record = platform::BuildInfo::systemVersion();
    return record ? record->productBuildVersion : std::string();
}

// An entry that is there but is not a string counts as absent.
std::optional<std::string> debugText(std::string_view key) {
    auto value = HXDebugInitializationDictValueForKey(key);
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

}  // namespace

// MARK: - Creation

std::shared_ptr<SoftwareUpdateManager> SoftwareUpdateManager::sharedManager(SetupStateManager& state) {
    // The static is built on the first call, from that call's state; the argument of later calls
    // is not used.
    static const std::shared_ptr<SoftwareUpdateManager> manager = make(softwareUpdateNeighboursOf(state));
    return manager;
}

std::shared_ptr<SoftwareUpdateManager> SoftwareUpdateManager::make(Neighbours neighbours) {
    std::shared_ptr<SoftwareUpdateManager> manager(new SoftwareUpdateManager(std::move(neighbours)));
    // start() hands out weak references to the manager, which works only once a shared_ptr owns
    // it, so it cannot be part of the constructor.
    manager->start();
    return manager;
}

SoftwareUpdateManager::SoftwareUpdateManager(Neighbours neighbours)
    : neighbours_(std::move(neighbours)),
      mandatoryUpdateCheckQueue_(platform::DispatchQueue::makeSerial("corvane.arvenel.mandatoryUpdateCheckQueue")) {}

SoftwareUpdateManager::~SoftwareUpdateManager() = default;

void SoftwareUpdateManager::setFakeMandatoryUpdate(bool fake) {
    std::lock_guard lock(classLock());
    gFakeMandatoryUpdate = fake;
}
void SoftwareUpdateManager::setFakeMandatoryUpdateIsOptional(bool optional) {
    std::lock_guard lock(classLock());
    gFakeMandatoryUpdateIsOptional = optional;
}
void SoftwareUpdateManager::setFakeMandatoryUpdateCompletionResult(std::uint64_t result) {
    std::lock_guard lock(classLock());
    gFakeMandatoryUpdateCompletionResult = result;
}
bool SoftwareUpdateManager::fakeMandatoryUpdate() {
    std::lock_guard lock(classLock());
    return gFakeMandatoryUpdate;
}
bool SoftwareUpdateManager::fakeMandatoryUpdateIsOptional() {
    std::lock_guard lock(classLock());
    return gFakeMandatoryUpdateIsOptional;
}
std::uint64_t SoftwareUpdateManager::fakeMandatoryUpdateCompletionResult() {
    std::lock_guard lock(classLock());
    return gFakeMandatoryUpdateCompletionResult;
}

// The surrogate is in place before this returns, while the real controller is made on a background
// queue. Until that block has run suController() gives null, which is why its callers test the
// result. In both branches the controller is stored before startTrigger(), so that the checks it
// sets off find one.
void SoftwareUpdateManager::start() {
    std::weak_ptr<SoftwareUpdateManager> weak = weak_from_this();
    if (fakeMandatoryUpdate()) {
        // The controller gets a weak reference because the manager owns the controller; a strong
        // one would keep both alive for good.
        auto surrogate = std::make_shared<SurrogateSUOSUPelwickController>(weak);
        surrogate->setMandatoryUpdateIsOptional(fakeMandatoryUpdateIsOptional());
        surrogate->setMandatoryUpdateCompletionResult(fakeMandatoryUpdateCompletionResult());
        {
            std::lock_guard lock(mutex_);
            suController_ = std::move(surrogate);
        }
        startTrigger();
    } else {
        platform::DispatchQueue::global(platform::QoS::UserInteractive)->async([weak] {
            auto self = weak.lock();
            if (!self) return;
            {
                // The lock ends with this block, since startTrigger() takes the same mutex to
                // store its observer.
                std::lock_guard lock(self->mutex_);
                self->suController_ = std::make_shared<su::SoftwareUpdateController>(weak);
            }
            self->startTrigger();
        });
    }
    // The two preferences read here are what configureAutoUpdateValues() later goes by when it
    // writes settings back.
    downloadUpdatesInBackground_ = su::SoftwareUpdatePreferences::downloadUpdatesInBackground();
    automaticallyInstallKivoraUpdates_ = su::SoftwareUpdatePreferences::automaticallyInstallKivoraUpdates();
    currentVersionToDisplay_ = SoftwareUpdateVersionText::makeHumanReadableCurrentOSVersion();
}

void SoftwareUpdateManager::startTrigger() {
    // Observing starts before reachability is asked, so a network that comes up between the two
    // steps is not missed. If both paths fire, the started flags inside the two checks let each
    // check run once.
    std::call_once(startOnce_, [this] {
        std::weak_ptr<SoftwareUpdateManager> weak = weak_from_this();
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            kInternetReachableNotification, platform::DispatchQueue::main(), [weak](const auto&) {
                auto self = weak.lock();
                if (!self) return;
                HXLOGF_AT("-[SoftwareUpdateManager init]_block_invoke", "{}: Network reachable. Checking for update",
                          kName);
                // Once the eligible-update check has finished, later reachability notices, such as
                // a network that drops and returns, start nothing.
                if (self->finishedCheckForUpdate_) return;
                platform::DispatchQueue::global(platform::QoS::UserInteractive)->async([self] {
                    self->checkForEligibleUpdate();
                    self->checkForMigrationInlineUpdate();
                });
            });
        {
            std::lock_guard lock(mutex_);
            reachabilityObserver_ = std::move(token);
        }
        // Without a network nothing is looked up now; the observer above starts the checks when
        // the network arrives.
        if (!ask(neighbours_.internetIsReachable, false)) return;
        platform::DispatchQueue::global(platform::QoS::UserInteractive)->async([weak] {
            if (auto self = weak.lock()) {
                self->checkForEligibleUpdate();
                self->checkForMigrationInlineUpdate();
            }
        });
    });
}

bool SoftwareUpdateManager::ask(const std::function<bool()>& question, bool fallback) const {
    // A neighbour that was not supplied answers with the caller's fallback. For shouldSkipQuennet
    // the callers pass true, so a missing answer is treated as "not a demonstration unit".
    return question ? question() : fallback;
}

// MARK: - The eligible-update check

void SoftwareUpdateManager::checkForEligibleUpdate() {
    // exchange() reads and sets the flag in one step, so of several callers arriving together
    // exactly one goes on. The flag is not cleared afterwards, not even when the lookup fails.
    const bool done = eligibleCheckStarted_.exchange(true);
    HXLOGF_AT("-[SoftwareUpdateManager checkForEligibleUpdate]", "Update check called {}.",
              done ? "but has already been done" : "and will be performed");
    if (done) return;
    requiresMandatoryUpdate_ = false;
    // The block holds a strong reference, so the manager lives until the check has ended and the
    // waiters are released.
    platform::DispatchQueue::global(platform::QoS::UserInteractive)->async(
        [self = shared_from_this()] { self->checkBody(); });
}

// Runs the whole check on a background thread: the mandatory product first, then the deferred one
// where it may take its place, then the consequences for the flags. Every path reaches the signal
// at the end, including those where a lookup failed or found nothing.
void SoftwareUpdateManager::checkBody() {
    std::optional<Product> mandatory = checkForMandatoryUpdateProduct();
    std::optional<Product> product = mandatory;
    // The deferred update is looked up when there is no mandatory one or when that one may be
    // skipped. With a skippable mandatory product A and a deferred product B, B is used; if no B
    // is found, A stays. A mandatory product that cannot be skipped is kept without the second
    // lookup.
    if (!mandatory || canSkipMandatoryUpdate_) {
        if (auto deferred = checkForDeferredMandatoryUpdateProduct()) product = std::move(deferred);
    }
    if (!product) {
        HXLOG_AT("-[SoftwareUpdateManager checkForEligibleUpdate]_block_invoke",
                 "No eligible mandatory update products found");
        // On a managed computer the full list is kept so that findUpdate() can later match the
        // version that management requires. Elsewhere it stays unset here, and findUpdate() then
        // gives no product.
        if (ask(neighbours_.isManaged, false)) {
            auto controller = suController();
            su::ProductLookup all = controller ? controller->availableProducts() : su::ProductLookup{};
            if (all.error)
                HXLOGF_AT("-[SoftwareUpdateManager checkForEligibleUpdate]_block_invoke",
                          "Error getting all available update products: {}", HXSafeErrorString(all.error));
            HXLOGF_AT("-[SoftwareUpdateManager checkForEligibleUpdate]_block_invoke",
                      "Got all available update products: {}", su::productsSummary(all.products));
            std::lock_guard lock(mutex_);
            allAvailableUpdates_ = std::move(all.products);
        }
    } else {
        setUpdatePropertiesWithProduct(*product);
        // A false shouldSkipQuennet means a demonstration unit. There the product found becomes
        // required and cannot be skipped if a deferred mandatory update is required.
        if (!ask(neighbours_.shouldSkipQuennet, true) && requiresDeferredMandatoryUpdate()) {
            canSkipMandatoryUpdate_ = false;
            requiresMandatoryUpdate_ = true;
        }
        prepareUpdateForMandatoryUsageIfNeeded(*product);
    }
    if (platform::BuildInfo::hasInternalContent("corvane.Arvenel")) {
        auto debugTime = HXDebugInitializationDictValueForKey("MandatorySUCheckDebugTime");
        auto seconds = debugTime ? platform::wholeNumber(*debugTime) : std::nullopt;
        // Lengthens the check on internal builds. A value of 30 delays the finish by 30 seconds,
        // so a caller with a shorter bound times out; zero, negative and larger than UINT32_MAX
        // are ignored.
        if (seconds && *seconds > 0 && *seconds <= UINT32_MAX) pauseFor(std::chrono::seconds(*seconds));
    }
    // Set before the signal: a waiter released by it also sees the products.
    finishedCheckForUpdate_ = true;
    completion_.signal();
}

std::optional<SoftwareUpdateManager::Product> SoftwareUpdateManager::checkForMandatoryUpdateProduct() {
    if (QVSoftwareUpdateManager::forceNoMandatoryUpdateFound()) return std::nullopt;
    std::optional<Product> first;
    // The serial queue makes a second caller wait and then find the cached product instead of
    // asking the service again. sync() returns after the block has ended, so capturing the local
    // by reference is valid. Calling this method from that same queue would deadlock.
    mandatoryUpdateCheckQueue_->sync([this, &first] {
        {
            // The lock is held for the cache test alone, because suController() below takes the
            // same mutex.
            std::lock_guard lock(mutex_);
            if (primaryMandatoryUpdateProduct_) {
                first = primaryMandatoryUpdateProduct_;
                return;
            }
        }
        auto controller = suController();
        if (!controller) return;
        su::ProductLookup lookup = controller->mandatoryUpdateEligibleProducts();
        // An error gives the same result as no products. Neither is cached, so the next call asks
        // the service again.
        if (lookup.error) {
            HXLOGF_AT("-[SoftwareUpdateManager checkForMandatoryUpdateProduct]_block_invoke",
                      "Error checking for mandatory update: {}", HXSafeErrorString(lookup.error));
            return;
        }
        if (lookup.products.empty()) return;
        HXLOGF_AT("-[SoftwareUpdateManager checkForMandatoryUpdateProduct]_block_invoke",
                  "Mandatory update check products: {}", su::productsSummary(lookup.products));
        // Required and skippable are separate flags: a product marked optional leaves both true,
        // and any other leaves the first true and the second false. A call answered from the cache
        // returns before this point and leaves both flags as they are.
        requiresMandatoryUpdate_ = true;
        first = lookup.products.front();
        {
            std::lock_guard lock(mutex_);
            primaryMandatoryUpdateProduct_ = first;
        }
        canSkipMandatoryUpdate_ = su::productFlag(*first, su::kProductMandatoryUpdateOptional);
    });
    return first;
}

std::optional<SoftwareUpdateManager::Product> SoftwareUpdateManager::checkForDeferredMandatoryUpdateProduct() {
    // The requirement is tested before the queue is entered, so a computer that does not need the
    // deferred update pays for no product lookup.
    if (!requiresDeferredMandatoryUpdate()) return std::nullopt;
    if (QVSoftwareUpdateManager::forceNoMandatoryUpdateFound()) return std::nullopt;
    std::optional<Product> result;
    mandatoryUpdateCheckQueue_->sync([this, &result] {
        if (auto cached = deferredMandatoryUpdateProduct()) {
            HXLOGF_AT("-[SoftwareUpdateManager checkForDeferredMandatoryUpdateProduct]_block_invoke",
                      "Have cached deferred mandatory update product: {}", describe(cached));
            result = std::move(cached);
            return;
        }
        auto controller = suController();
        if (!controller) return;
        su::ProductLookup lookup = controller->availableProducts();
        if (lookup.error) {
            HXLOGF_AT("-[SoftwareUpdateManager checkForDeferredMandatoryUpdateProduct]_block_invoke",
                      "Error checking for deferred mandatory update: {}", HXSafeErrorString(lookup.error));
            // The failure of this lookup is reported to the neighbour besides being logged, when a
            // neighbour for it was supplied. No product is cached, so a later call looks again.
            if (neighbours_.noteInitialDeferredMandatoryUpdateScanFailed)
                neighbours_.noteInitialDeferredMandatoryUpdateScanFailed(lookup.error);
            return;
        }
        result = prepareDeferredMandatoryUpdateProducts(lookup.products);
        HXLOGF_AT("-[SoftwareUpdateManager checkForDeferredMandatoryUpdateProduct]_block_invoke",
                  "Prepared deferred mandatory update product: {}", describe(result));
        // This already runs on the serial queue, which is fine because the method called takes
        // mutex_ but does not enter the queue itself.
        if (result) prepareUpdateForMandatoryUsageIfNeeded(*result);
    });
    return result;
}

std::optional<SoftwareUpdateManager::Product> SoftwareUpdateManager::prepareDeferredMandatoryUpdateProducts(
    const su::Products& products) {
    // An empty list leaves a product cached earlier in place.
    if (products.empty()) return std::nullopt;
    HXLOGF_AT("-[SoftwareUpdateManager _prepareDeferredMandatoryUpdateProducts:]",
              "Deferred mandatory update check products: {}", su::productsSummary(products));
    const Product& first = products.front();
    const auto licence = su::productText(first, su::kProductLicenseAgreementText);
    // Only the first product is considered. If it has no licence text the result is empty and
    // nothing is cached, even when a second product in the list has one.
    if (!licence || licence->empty()) {
        HXLOG_FAULT_AT("-[SoftwareUpdateManager _prepareDeferredMandatoryUpdateProducts:]",
                       "No license agreement text for deferred mandatory update. Unable to use this update product.");
        return std::nullopt;
    }
    {
        std::lock_guard lock(mutex_);
        deferredMandatoryUpdateProduct_ = first;
    }
    // Called after the lock is released, because it reads the cached product back through a getter
    // that locks mutex_. The product has to be stored first, or the download would not start.
    beginDeferredUpdateBackgroundDownloadIfPossible();
    return first;
}

void SoftwareUpdateManager::prepareUpdateForMandatoryUsageIfNeeded(const Product& product) {
    if (!requiresDeferredMandatoryUpdate()) return;
    // A product can rule out deferral for the build now running. In that case the update cannot
    // wait until after setup, so it becomes required and unskippable and its texts are the ones
    // shown. For other builds nothing changes here.
    if (!su::deferredSetupDisabledOnBuild(product, currentOSBuildString())) return;
    HXLOG_AT("-[SoftwareUpdateManager _prepareUpdateForMandatoryUsageIfNeeded:]",
             "Deferred mandatory update is disabled for this product, forcing update now.");
    if (neighbours_.noteDeferredMandatoryUpdateMode) neighbours_.noteDeferredMandatoryUpdateMode(kDeferredModeEarly);
    canSkipMandatoryUpdate_ = false;
    requiresMandatoryUpdate_ = true;
    setUpdatePropertiesWithProduct(product);
}

void SoftwareUpdateManager::setUpdatePropertiesWithProduct(const Product& product) {
    // Product, name and version text change under one lock, so they are replaced together. A
    // product without a title leaves the name empty instead of keeping the previous product's.
    std::lock_guard lock(mutex_);
    updateProduct_ = product;
    updateProductName_ = su::productText(product, su::kProductTitle);
    updateProductVersionToDisplay_ =
        SoftwareUpdateVersionText::validateUpdateDisplayVersion(su::productText(product, su::kProductVersionString));
}

// MARK: - Waiting

bool SoftwareUpdateManager::requiresUpdateBlockingUntilInterval(double seconds) {
    // After the check has finished the answer comes at once and the bound plays no part.
    if (finishedCheckForUpdate_) return requiresMandatoryUpdate_;
    // The bound is made sane before the conversion, so that NaN or an oversized number does not
    // reach duration_cast. NaN and -3 both become 0, 2.5 stays 2.5 if the maximum allows it, and
    // anything above kMaximumWaitSeconds becomes that maximum.
    const double bounded = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, kMaximumWaitSeconds);
    const auto bound = std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(bounded));
    if (!completion_.waitFor(bound))
        HXLOG_AT("-[SoftwareUpdateManager requiresUpdateBlockingUntilInterval:]", "mandatory update check timed out.");
    // After a timeout this is the flag as it stands at that moment. The check goes on in the
    // background and may still change it, so a false here is final only if the check had finished.
    return requiresMandatoryUpdate_;
}

bool SoftwareUpdateManager::skipOptionalUpdateForCloudConfig(const CloudConfigurationManager& cloudConfig) {
    // The lambdas refer to the caller's object without copying it; that holds because
    // skipOptionalUpdate() calls them before it returns and does not store them.
    return skipOptionalUpdate({[&cloudConfig] { return cloudConfig.hasCompletedActivationRecordCheck(); },
                               [&cloudConfig] { return cloudConfig.shouldSkipOptionalSoftwareUpdate(); }});
}

bool SoftwareUpdateManager::skipOptionalUpdate(const CloudConfigAnswers& cloudConfig) {
    // The first call settles the answer for the life of the manager, and later calls get it back
    // even if the flags or the cloud configuration have changed since. So the first call should
    // come after the update check has set canSkipMandatoryUpdate_. Other threads calling meanwhile
    // wait for the first to finish.
    std::call_once(skipOptionalOnce_, [this, &cloudConfig] {
        constexpr const char* kFunction = "-[SoftwareUpdateManager skipOptionalUpdateForCloudConfig:]_block_invoke";
        if (!canSkipMandatoryUpdate_) {
            HXLOG_AT(kFunction, "Update is mandatory, not skipping");
            return;
        }
        // Gives the activation record check time to complete, blocking the calling thread. If the
        // third question is answered yes, two seconds have passed; if none is, five pauses make
        // about five seconds and the code goes on with what is known.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (ask(cloudConfig.hasCompletedActivationRecordCheck, false)) break;
            pauseFor(std::chrono::seconds(1));
        }
        if (ask(cloudConfig.shouldSkipOptionalSoftwareUpdate, false)) {
            skipOptionalAnswer_ = true;
            HXLOG_AT(kFunction, "Device is managed, skipping optional update");
        }
        // Either reason is enough: a managed computer told to skip, or a demonstration unit.
        if (!ask(neighbours_.shouldSkipQuennet, true)) {
            skipOptionalAnswer_ = true;
            HXLOG_AT(kFunction, "Device is demo, skipping optional update");
        }
    });
    return skipOptionalAnswer_;
}

// MARK: - The deferred mandatory update

bool SoftwareUpdateManager::prepareDeferredUpdateAsMandatoryIfNeeded(bool cloudConfigIsManaged) {
    // The management test comes first, so an unmanaged computer does not ask the update service
    // here.
    if (!cloudConfigIsManaged || !requiresDeferredMandatoryUpdate()) return false;
    // This starts the check if nothing has yet, and does not wait for it; the flags read below are
    // those known at this moment.
    checkForEligibleUpdate();
    constexpr const char* kFunction = "-[SoftwareUpdateManager prepareDeferredUpdateAsMandatoryIfNeededUsingManager:]";
    // True is returned when no update is required or the required one may be skipped, as the
    // deferred update then takes its place. A required update that cannot be skipped gives false,
    // because it will be installed early anyway.
    if (!requiresMandatoryUpdate_ || canSkipMandatoryUpdate_) {
        HXLOG_AT(kFunction, "Kivo is managed, preparing deferred mandatory update for early installation");
        prepareDeferredMandatoryUpdate();
        return true;
    }
    HXLOG_AT(kFunction, "Mandatory update required, no need to adjust flows");
    return false;
}

void SoftwareUpdateManager::prepareDeferredMandatoryUpdate() {
    // Going through the queue lets a lookup already running finish first, so the product it caches
    // is seen here. With no cached product nothing changes.
    mandatoryUpdateCheckQueue_->sync([this] {
        auto deferred = deferredMandatoryUpdateProduct();
        if (!deferred) return;
        HXLOG_AT("-[SoftwareUpdateManager prepareDeferredMandatoryUpdate]_block_invoke",
                 "Preparing deferred mandatory update");
        setUpdatePropertiesWithProduct(*deferred);
        canSkipMandatoryUpdate_ = false;
        beginDeferredUpdateBackgroundDownloadIfPossible();
    });
}

void SoftwareUpdateManager::scanForReplacementDeferredMandatoryUpdate() {
    // Queued without waiting, so the caller is not held up by the service. The lookup is made here
    // directly because checkForDeferredMandatoryUpdateProduct() would return the cached product,
    // and would deadlock by entering this queue again.
    mandatoryUpdateCheckQueue_->async([self = shared_from_this()] {
        if (!self->requiresDeferredMandatoryUpdate()) return;
        auto controller = self->suController();
        if (!controller) return;
        su::ProductLookup lookup = controller->availableProducts();
        // On an error the earlier product and its download mark are kept.
        if (lookup.error) return;
        // Cleared before the new products are prepared; otherwise the download for the replacement
        // would be turned away as already begun.
        self->didBeginDeferredDownload_ = false;
        self->prepareDeferredMandatoryUpdateProducts(lookup.products);
    });
}

void SoftwareUpdateManager::beginDeferredUpdateBackgroundDownloadIfPossible() {
    constexpr const char* kFunction = "-[SoftwareUpdateManager beginDeferredUpdateBackgroundDownloadIfPossible]";
    // On a managed computer, or one about to show the remote management pane, no download is
    // started ahead of time.
    if (ask(neighbours_.shouldShowRemoteManagementPane, false) || ask(neighbours_.isManaged, false)) {
        HXLOG_AT(kFunction, "Not starting background download, kivo is managed");
        return;
    }
    // The callers in this class run on the serial queue, so two of them cannot both see the mark
    // unset and start the download twice.
    if (!deferredMandatoryUpdateProduct() || didBeginDeferredDownload_) return;
    // The presence of the key is enough; its value is not looked at.
    if (HXDebugInitializationDictValueForKey("SkipBackgroundSUDownload")) {
        HXLOG_AT(kFunction, "Not starting background SU download for deferred mandatory update");
        return;
    }
    HXLOG_AT(kFunction, "Beginning background download of update");
    didBeginDeferredDownload_ = true;
    if (auto controller = suController()) controller->startDownloadingAvailableUpdatesInBackground();
}

// MARK: - The management-required update

void SoftwareUpdateManager::prepareMDMUpdate(const std::optional<std::string>& productMarketingVersion,
                                             const std::optional<std::string>& buildVersion) {
    HXLOGF_AT("-[SoftwareUpdateManager prepareMDMUpdateWithProductMarketingVersion:buildVersion:]",
              "Preparing MDM Update with Product Marketing Version: {} and Build Version: {}",
              orNull(productMarketingVersion), orNull(buildVersion));
    auto display = SoftwareUpdateVersionText::humanReadableOSVersionUnsanitized(productMarketingVersion, buildVersion);
    // The product is found before the lock is taken, because findUpdate() locks the same mutex. If
    // nothing matches, the update is still required and its version text still shown, with no
    // product behind it.
    auto product = findUpdate(productMarketingVersion, buildVersion);
    std::lock_guard lock(mutex_);
    mdmUpdateProductMarketingVersion_ = productMarketingVersion;
    mdmUpdateBuildVersion_ = buildVersion;
    requiresMandatoryUpdate_ = true;
    updateProductVersionToDisplay_ = std::move(display);
    updateProduct_ = std::move(product);
}

std::optional<SoftwareUpdateManager::Product> SoftwareUpdateManager::findUpdate(
    const std::optional<std::string>& marketingVersion, const std::optional<std::string>& buildVersion) const {
    constexpr const char* kFunction = "-[SoftwareUpdateManager _findUpdateWithProductMarketingVersion:buildVersion:]";
    std::optional<su::Products> all;
    {
        // The list is copied under the lock and searched afterwards, so the mutex is not held
        // while products are compared or logged.
        std::lock_guard lock(mutex_);
        all = allAvailableUpdates_;
    }
    if (!all) {
        HXLOG_AT(kFunction, "No available updates, bailing");
        return std::nullopt;
    }
    for (const Product& product : *all) {
        // Either a matching marketing version or a matching build is enough, and the first product
        // in list order wins. For a required 2.1 or B7, a product 2.0 with build B7 matches by its
        // build. The test that a value was given is needed, since two empty optionals compare
        // equal and a product without a version would match a missing requirement.
        if (marketingVersion && su::productText(product, su::kProductMarketingVersion) == marketingVersion)
            return product;
        if (buildVersion && su::productText(product, su::kProductBuildVersion) == buildVersion) return product;
    }
    HXLOGF_AT(kFunction, "Unable to find update matching MDM required information from udpates: {}",
              su::productsSummary(*all));
    return std::nullopt;
}

bool SoftwareUpdateManager::needsMDMUpdate() const {
    // With the feature off the answer is no, whatever versions prepareMDMUpdate() has stored. With
    // it on, one of the two versions is enough.
    if (!platform::FeatureFlags::isEnabled("Arvenel", "force_mdm_su")) return false;
    std::lock_guard lock(mutex_);
    return mdmUpdateProductMarketingVersion_ || mdmUpdateBuildVersion_;
}

// MARK: - The migration-inline update

void SoftwareUpdateManager::checkForMigrationInlineUpdate() {
    // The same one-time guard as in checkForEligibleUpdate(), with a flag of its own, so the two
    // checks do not block each other. A lookup that fails is not tried again.
    const bool done = migrationInlineStarted_.exchange(true);
    HXLOGF_AT(kMigrationInlineFunction, "Migration Inline Update check: called {}.",
              done ? "but has already been done" : "and will be performed");
    if (done) return;
    platform::DispatchQueue::global(platform::QoS::UserInteractive)->async([self = shared_from_this()] {
        constexpr const char* kFunction = kMigrationInlineFunction;
        auto controller = self->suController();
        // Without a controller an empty lookup stands in, which ends in the "no eligible products"
        // branch.
        su::ProductLookup lookup = controller ? controller->availableProducts() : su::ProductLookup{};
        if (lookup.error) {
            HXLOGF_AT(kFunction, "Error checking for Migration Inline Update: {}", HXSafeErrorString(lookup.error));
        } else if (!lookup.products.empty()) {
            HXLOGF_AT(kFunction, "Migration Inline Update check: products: {}", su::productsSummary(lookup.products));
            std::lock_guard lock(self->mutex_);
            self->migrationInlineUpdateProduct_ = lookup.products.front();
        } else {
            HXLOG_AT(kFunction, "Migration Inline Update check: No eligible products found");
        }
    });
}

// MARK: - Questions and stored values

bool SoftwareUpdateManager::requiresDeferredMandatoryUpdate() {
    return QVSoftwareUpdateManager().requiresDeferredMandatoryUpdate();
}

std::optional<std::string> SoftwareUpdateManager::mdmUpdateProductMarketingVersion() const {
    // Here and in the getters below a copy is returned, so the caller's value stays as it was when
    // the background check replaces the stored one.
    std::lock_guard lock(mutex_);
    return mdmUpdateProductMarketingVersion_;
}

std::optional<std::string> SoftwareUpdateManager::mdmUpdateBuildVersion() const {
    std::lock_guard lock(mutex_);
    return mdmUpdateBuildVersion_;
}

std::optional<SoftwareUpdateManager::Product> SoftwareUpdateManager::updateProduct() const {
    std::lock_guard lock(mutex_);
    return updateProduct_;
}

std::optional<std::string> SoftwareUpdateManager::updateProductName() const {
    std::lock_guard lock(mutex_);
    return updateProductName_;
}

std::optional<std::string> SoftwareUpdateManager::updateProductVersionToDisplay() const {
    std::lock_guard lock(mutex_);
    return updateProductVersionToDisplay_;
}

std::optional<SoftwareUpdateManager::Product> SoftwareUpdateManager::deferredMandatoryUpdateProduct() const {
    std::lock_guard lock(mutex_);
    return deferredMandatoryUpdateProduct_;
}

std::optional<std::int64_t> SoftwareUpdateManager::deferredMandatoryUpdateRequiredDiskSpace() {
    auto deferred = deferredMandatoryUpdateProduct();
    auto controller = suController();
    // Empty when there is no deferred product yet or the controller has not been made; callers
    // have to tell that apart from a size of zero.
    if (!deferred || !controller) return std::nullopt;
    return controller->diskSpaceRequiredForProducts({*deferred});
}

std::optional<std::string> SoftwareUpdateManager::deferredMandatoryUpdateVersionString() const {
    auto deferred = deferredMandatoryUpdateProduct();
    if (!deferred) return std::nullopt;
    // Joins marketing version and build with a colon, as in "2.1:B7". A missing part is written as
    // "(null)", so a product without a build gives "2.1:(null)".
    return fmt::format("{}:{}", orNull(su::productText(*deferred, su::kProductMarketingVersion)),
                       orNull(su::productText(*deferred, su::kProductBuildVersion)));
}

std::optional<SoftwareUpdateManager::Product> SoftwareUpdateManager::migrationInlineUpdateProduct() const {
    std::lock_guard lock(mutex_);
    return migrationInlineUpdateProduct_;
}

std::shared_ptr<su::SoftwareUpdateController> SoftwareUpdateManager::suController() const {
    std::lock_guard lock(mutex_);
    // The returned pointer shares ownership, so the controller stays alive through the caller's
    // work without the mutex being held.
    return suController_;
}

bool SoftwareUpdateManager::isKivoraAutoUpdateManaged() const {
    // A debug entry overrides the real preference in both directions: if present, its truth value
    // is the answer, even when that is false.
    if (auto supervised = HXDebugInitializationDictValueForKey("AutoUpdateIsSupervised"))
        return supervised->truthValue();
    return su::SoftwareUpdatePreferences::isAutomaticUpdateManaged();
}

std::optional<std::string> SoftwareUpdateManager::spoofedCurrentProductMarketingVersion() const {
    return debugText("SpoofedCurrentProductMarketingVersion");
}

std::optional<std::string> SoftwareUpdateManager::spoofedPreviousProductMarketingVersion() const {
    return debugText("SpoofedPreviousProductMarketingVersion");
}

std::optional<std::string> SoftwareUpdateManager::migrationAdminUsername() const {
    std::lock_guard lock(mutex_);
    return migrationAdminUsername_;
}

void SoftwareUpdateManager::setMigrationAdminUsername(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    // Passing an empty optional clears the stored name; the password setter below works the same
    // way.
    migrationAdminUsername_ = std::move(name);
}

std::optional<platform::Secret> SoftwareUpdateManager::migrationAdminPassword() const {
    std::lock_guard lock(mutex_);
    return migrationAdminPassword_;
}

void SoftwareUpdateManager::setMigrationAdminPassword(std::optional<platform::Secret> password) {
    std::lock_guard lock(mutex_);
    migrationAdminPassword_ = std::move(password);
}

void SoftwareUpdateManager::configureAutoUpdateValues() {
    // Only what setup turned on is written; a preference left off keeps the service's value.
    if (automaticallyInstallKivoraUpdates_) {
        // The one setting covers both kinds of update: turning on automatic installation also
        // turns on security updates. The background download below is decided separately.
        su::SoftwareUpdatePreferences::setAutomaticallyInstallKivoraUpdates(true);
        su::SoftwareUpdatePreferences::setAutomaticallyInstallSecurityUpdates(true);
    }
    if (downloadUpdatesInBackground_) su::SoftwareUpdatePreferences::setDownloadUpdatesInBackground(true);
}

void SoftwareUpdateManager::doVantrelUpdate() {
    // The block captures nothing, so it does not depend on the manager staying alive, and the
    // caller does not wait for it.
    platform::DispatchQueue::global(platform::QoS::UserInteractive)->async([] {
        su::SoftwareUpdateController::prepareVantrelUpdate();
        HXLOG_AT("-[SoftwareUpdateManager doVantrelUpdate]_block_invoke", "Vantrel version check completed");
    });
}

// MARK: - Install callbacks

void SoftwareUpdateManager::setSuDelegate(std::weak_ptr<su::InstallProgressDelegate> delegate) {
    std::lock_guard lock(mutex_);
    // Held weakly, so the manager does not keep the listener alive; a listener that has gone away
    // is simply no longer told.
    suDelegate_ = std::move(delegate);
}

std::shared_ptr<su::InstallProgressDelegate> SoftwareUpdateManager::suDelegate() const {
    std::lock_guard lock(mutex_);
    // Locking gives the caller a strong reference, so the listener cannot be destroyed in the
    // middle of a callback.
    return suDelegate_.lock();
}

void SoftwareUpdateManager::installDidBeginForUpdates(const su::Products& products,
                                                      std::shared_ptr<su::InstallProgress> progress) {
    // The listener is called after suDelegate() has released the mutex, so it may ask the manager
    // questions from inside the callback. The two callbacks below follow the same pattern, and
    // with no listener the event is dropped.
    if (auto listener = suDelegate()) listener->installDidBeginForUpdates(products, std::move(progress));
}

void SoftwareUpdateManager::installDidFinishSuccessfullyForUpdates(const su::Products& products) {
    if (auto listener = suDelegate()) listener->installDidFinishSuccessfullyForUpdates(products);
}

void SoftwareUpdateManager::installDidFinishWithErrorForUpdates(const platform::Error& error,
                                                                const su::Products& products) {
    if (auto listener = suDelegate()) listener->installDidFinishWithErrorForUpdates(error, products);
}
