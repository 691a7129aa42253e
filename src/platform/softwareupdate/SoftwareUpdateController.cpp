/*
 * Plays a software update service from a script, a property list holding products, delays and
 * errors. Lookups block the caller for the scripted delay, up to a bound, then return products or
 * an error. Installations return at once: playInstallation() schedules their progress and outcome
 * on a queue of their own and reports them through the delegate. Nothing is downloaded or
 * installed; a successful run only writes to the action log. Each operation fetches the script
 * anew, so an edited script takes effect at the next call.
 */
#include "platform/softwareupdate/SoftwareUpdateController.h"

#include "platform/actions/ActionLog.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/fs/CachedPropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/log/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>

namespace platform::softwareupdate {
namespace {

const log::Logger& serviceLog() {
    static const log::Logger logger("corvane.SoftwareUpdate", "service");
    return logger;
}

// The script, read once per version of the file. The caches are never
// destroyed: a check still running on a worker at exit may read them.
std::shared_ptr<const Value> script() {
    static auto* file = new fs::CachedPropertyListFile({.noFollow = false, .rootType = Value::Type::Dictionary});
    return file->read(SoftwareUpdateController::scriptPath()).value;
}

// A missing state file or a missing key counts as unreachable, so the network has to be declared
// present before lookups succeed.
bool internetReachable() {
    static auto* file = new fs::CachedPropertyListFile({.noFollow = false, .rootType = Value::Type::Dictionary});
    auto state = file->read(fs::underRoot("/var/lib/arvenel/services/network.plist")).value;
    const Value* reachable = state ? state->find("InternetReachable") : nullptr;
    return reachable && reachable->truthValue();
}

// Looks up table, then operation, and gives null if either is absent. The result points into
// `facts`, so the caller must hold on to that shared pointer while using it.
const Value* entryOf(const std::shared_ptr<const Value>& facts, std::string_view table, std::string_view operation) {
    const Value* entries = facts ? facts->find(table) : nullptr;
    return entries ? entries->find(operation) : nullptr;
}

std::optional<Error> scriptedError(const std::shared_ptr<const Value>& facts, std::string_view operation) {
    const Value* code = entryOf(facts, "Errors", operation);
    auto number = code ? wholeNumber(*code) : std::nullopt;
    // No entry, or one that is not a whole number, means that the operation is not scripted to
    // fail.
    if (!number) return std::nullopt;
    return Error(kErrorDomain, *number);
}

std::int64_t wholeSeconds(const std::shared_ptr<const Value>& facts, std::string_view key, std::int64_t fallback) {
    const Value* value = facts ? facts->find(key) : nullptr;
    auto number = value ? wholeNumber(*value) : std::nullopt;
    // Values out of range are replaced by the fallback, not clamped: 7200 with a fallback of 10
    // gives 10, while 0 and 3600 are kept.
    return number && *number >= 0 && *number <= 3600 ? *number : fallback;
}

// Returns copies, so the products stay valid after the script is released. Entries that are not
// dictionaries are left out, and a missing list gives an empty result.
Products productsAt(const std::shared_ptr<const Value>& facts, std::string_view key) {
    Products products;
    const Value* list = facts ? facts->find(key) : nullptr;
    if (const auto* entries = list ? list->arrayValue() : nullptr) {
        for (const Value& entry : *entries) {
            if (entry.isDictionary()) products.push_back(entry);
        }
    }
    return products;
}

// Waits on the process clock for a scripted delay, bounded: a delay past the
// bound is a silent service.
bool answerAfterScriptedDelay(const std::shared_ptr<const Value>& facts, std::string_view operation) {
    const Value* seconds = entryOf(facts, "Delays", operation);
    auto number = seconds ? wholeNumber(*seconds) : std::nullopt;
    if (!number || *number <= 0) return true;
    // The waiting object is shared with the delayed block because that block may run after the
    // wait has given up and this function has returned.
    auto answered = BoundedWait::make(SoftwareUpdateController::kAnswerBound);
    DispatchQueue::global()->asyncAfter(std::chrono::seconds(*number), [answered] { answered->signal(); });
    return answered->wait();
}

// The order decides which error wins: no network is reported at once without the delay, a timeout
// hides a scripted error, and a scripted error hides the products. One copy of the script serves
// the whole lookup, so an edit during the delay cannot mix two versions.
ProductLookup lookUp(std::string_view operation, std::string_view key) {
    auto facts = script();
    if (!internetReachable()) return {{}, Error(kErrorDomain, kErrorNetworkRequired)};
    if (!answerAfterScriptedDelay(facts, operation)) {
        serviceLog().write(log::Level::Error, fmt::format("{}: the service did not answer in time", operation));
        return {{}, Error(kErrorDomain, kErrorTimedOut)};
    }
    if (auto error = scriptedError(facts, operation)) return {{}, std::move(error)};
    return {productsAt(facts, key), std::nullopt};
}

// The user name key is matched exactly, the others by a part of the name in any case:
// "AdminPassword" is caught through "password". The words searched for must stay lowercase, as
// they are compared with the lowered key.
bool isCredential(const std::string& key) {
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return key == kInstallOptionAdminUsername || lower.find("password") != std::string::npos ||
           lower.find("credential") != std::string::npos || lower.find("token") != std::string::npos;
}

// Filters what goes into the action log, so that options holding credentials are not recorded
// there.
Dictionary recordableOptions(const Dictionary& options) {
    Dictionary kept;
    for (const auto& [key, value] : options) {
        if (!isCredential(key)) kept.emplace(key, value);
    }
    return kept;
}

bool flagOption(const Dictionary& options, const char* key) {
    auto found = options.find(key);
    return found != options.end() && found->second.truthValue();
}

// The scripted installation error, for as many installations of this
// controller as the script says ("InstallFailures"; every one without it).
std::optional<Error> installationFailure(const std::shared_ptr<const Value>& facts,
                                         std::atomic<std::int64_t>& failedSoFar) {
    auto failure = scriptedError(facts, "Install");
    if (!failure) return std::nullopt;
    // `facts` cannot be null here, because scriptedError() found an entry in it.
    const Value* limit = facts->find("InstallFailures");
    auto count = limit ? wholeNumber(*limit) : std::nullopt;
    // With a limit of 2, the first two installations find 0 and 1 and fail, and the third finds 2
    // and goes through. A limit of 0 lets every installation through.
    if (count && failedSoFar.load() >= *count) return std::nullopt;
    ++failedSoFar;
    return failure;
}

}  // namespace

bool isNetworkRequiredError(const Error& error) {
    // Both parts are compared because a code has meaning only within its domain.
    return error.domain == kErrorDomain && error.code == kErrorNetworkRequired;
}

InstallProgress::InstallProgress(std::int64_t total, std::string description)
    : total_(total), description_(std::move(description)) {}

std::int64_t InstallProgress::total() const {
    std::lock_guard lock(mutex_);
    return total_;
}

std::int64_t InstallProgress::completed() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

std::string InstallProgress::additionalDescription() const {
    std::lock_guard lock(mutex_);
    return description_;
}

void InstallProgress::advance(std::int64_t completed, std::string description) {
    // The count and its text change under one lock, as the install queue writes them while the
    // delegate's side may be reading. The getters lock separately, so two calls in a row may still
    // fall on either side of a step.
    std::lock_guard lock(mutex_);
    completed_ = completed;
    description_ = std::move(description);
}

SoftwareUpdateController::SoftwareUpdateController(std::weak_ptr<InstallProgressDelegate> delegate)
    : delegate_(std::move(delegate)) {}

std::filesystem::path SoftwareUpdateController::scriptPath() {
    return fs::underRoot("/var/lib/arvenel/services/softwareupdate.plist");
}

ProductLookup SoftwareUpdateController::mandatoryUpdateEligibleProducts() {
    return lookUp("MandatoryProducts", "MandatoryProducts");
}

ProductLookup SoftwareUpdateController::availableProducts() {
    return lookUp("AvailableProducts", "AvailableProducts");
}

void SoftwareUpdateController::startDownloadingAvailableUpdatesInBackground() {
    auto facts = script();
    const auto seconds = wholeSeconds(facts, "DownloadSeconds", 5);
    // Counted now, so the later log line tells the number of products at the start even if the
    // script changes meanwhile.
    const std::size_t count = productsAt(facts, "AvailableProducts").size();
    DispatchQueue::global(QoS::Background)->asyncAfter(std::chrono::seconds(seconds), [count] {
        serviceLog().write(log::Level::Default, fmt::format("Background download of {} update(s) finished", count));
    });
}

std::int64_t SoftwareUpdateController::diskSpaceRequiredForProducts(const Products& products) {
    std::int64_t total = 0;
    for (const Value& product : products) {
        const Value* space = product.find(kProductDiskSpace);
        auto number = space ? wholeNumber(*space) : std::nullopt;
        // Subtracting from the maximum tests for overflow without causing one. A product without a
        // positive whole number, or one that would push the sum past the maximum, adds nothing.
        if (number && *number > 0 && total <= INT64_MAX - *number) total += *number;
    }
    return total;
}

void SoftwareUpdateController::startInstallingMandatoryUpdateEligibleUpdatesWithProduct(const Value& product) {
    playInstallation(product, {});
}

void SoftwareUpdateController::startInstallingProduct(const Value& product, const Dictionary& options,
                                                      InstallCredentials credentials) {
    playInstallation(product, options, std::move(credentials));
}

// The first match in script order wins. A product lacking the key never matches, since an empty
// optional differs from any string.
std::optional<Value> SoftwareUpdateController::findAvailable(std::string_view key, const std::string& wanted) {
    for (const Value& product : productsAt(script(), "AvailableProducts")) {
        if (productText(product, key) == wanted) return product;
    }
    return std::nullopt;
}

bool SoftwareUpdateController::startInstallingUpdateWithBuildVersion(const std::string& build,
                                                                     const Dictionary& options,
                                                                     InstallCredentials credentials) {
    auto product = findAvailable(kProductBuildVersion, build);
    if (product) playInstallation(*product, options, std::move(credentials));
    // True means that a matching product was found and its installation started; whether it
    // succeeds is told later through the delegate.
    return product.has_value();
}

bool SoftwareUpdateController::startInstallingUpdateWithMarketingVersion(const std::string& version,
                                                                         const Dictionary& options,
                                                                         InstallCredentials credentials) {
    auto product = findAvailable(kProductMarketingVersion, version);
    if (product) playInstallation(*product, options, std::move(credentials));
    return product.has_value();
}

void SoftwareUpdateController::playInstallation(const Value& product, const Dictionary& options,
                                                InstallCredentials credentials) {
    auto facts = script();
    const bool downloadOnly = flagOption(options, kInstallOptionDownloadOnly);
    // One step stands for one second. At least one is needed, so a scripted length of 0 still
    // shows a step and finishes after a second.
    const auto steps = std::max<std::int64_t>(
        1, downloadOnly ? wholeSeconds(facts, "DownloadSeconds", 5) : wholeSeconds(facts, "InstallSeconds", 10));
    // Decided at the start, so this installation uses up one of the scripted failures now,
    // although the delegate hears of it only at the end.
    auto failure = installationFailure(facts, failedInstallations_);
    // The credentials are only looked at, never kept: they are wiped when
    // this call returns, once the installation has started.
    const char* authorisedBy = credentials.bootstrapToken ? "bootstrapToken"
                               : credentials.userPassword ? "password"
                                                          : "none";
    auto queue = DispatchQueue::makeSerial("corvane.SoftwareUpdate.install", QoS::UserInitiated);
    auto progress = std::make_shared<InstallProgress>(steps, "Preparing");
    const Products products{product};
    // Called on the caller's own thread before any step is scheduled, so the delegate has the
    // progress object before it first moves.
    if (auto listener = delegate()) listener->installDidBeginForUpdates(products, progress);
    for (std::int64_t step = 1; step <= steps; ++step) {
        // All steps are queued up front: with 10 steps, step 3 runs 3 seconds from now and sets
        // the progress to 3 of 10. The block shares ownership of the progress, which thus outlives
        // this call.
        queue->asyncAfter(std::chrono::seconds(step), [progress, step] {
            progress->advance(step, fmt::format("Installing ({} of {})", step, progress->total()));
        });
    }
    // Captures copies and the weak delegate but not the controller, so the outcome is still played
    // after the controller is gone. `authorisedBy` may be kept as a bare pointer because it points
    // to a string literal.
    queue->asyncAfter(std::chrono::seconds(steps), [weak = delegate_, products, options, failure, authorisedBy,
                                                    downloadOnly] {
        auto listener = weak.lock();
        // A failed installation leaves no entry in the action log, whether or not a delegate is
        // there to hear of it.
        if (failure) {
            if (listener) listener->installDidFinishWithErrorForUpdates(*failure, products);
            return;
        }
        Dictionary details{{"product", Value(productText(products.front(), kProductTitle).value_or(""))},
                           {"version", Value(productText(products.front(), kProductVersionString).value_or(""))},
                           {"options", Value(recordableOptions(options))}};
        // A download alone records neither a restart nor who authorised it. The actions are
        // recorded even when the delegate has gone, and before it is told of the success.
        if (downloadOnly) {
            actions::ActionLog::record("softwareUpdateDownload", details);
        } else {
            details.emplace("authorisedBy", Value(authorisedBy));
            actions::ActionLog::record("softwareUpdateInstall", details);
            actions::ActionLog::record("restart", {{"reason", Value("softwareUpdate")}});
        }
        if (listener) listener->installDidFinishSuccessfullyForUpdates(products);
    });
}

// An empty result means that the question failed and, if `error` is not null, the reason is stored
// there. It must be kept apart from false, the answer when the script does not mention the
// requirement.
std::optional<bool> SoftwareUpdateController::isUpdateFromFactoryVersionRequired(Error* error) {
    auto facts = script();
    if (auto failure = scriptedError(facts, "FactoryRequired")) {
        if (error) *error = *failure;
        return std::nullopt;
    }
    const Value* required = facts ? facts->find("UpdateFromFactoryRequired") : nullptr;
    return required && required->truthValue();
}

void SoftwareUpdateController::prepareVantrelUpdate() {
    // Writes this line and does nothing else; neither the script nor the controller's state is
    // consulted.
    serviceLog().write(log::Level::Info, "Instruction-translation layer is current");
}

}  // namespace platform::softwareupdate
