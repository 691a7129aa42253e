#pragma once
// The operating-system update service's setup update controller: what setup
// asks of the service that finds, downloads and installs system updates.
//
// This stand-in answers from var/lib/arvenel/services/softwareupdate.plist
// (read once per version of the file), a dictionary:
//   "MandatoryProducts"        array of products (SoftwareUpdateProduct.h):
//                              the updates eligible for mandatory installation
//   "AvailableProducts"        array of products: every available update
//   "UpdateFromFactoryRequired" boolean: an update from the factory-installed
//                              version is required (default false)
//   "Errors"                   dictionary operation -> error code of the
//                              service's domain: the operation fails with it.
//                              Operations: "MandatoryProducts",
//                              "AvailableProducts", "FactoryRequired", "Install"
//   "Delays"                   dictionary operation -> seconds: the answer
//                              comes that much later on the process clock
//   "InstallFailures"          whole number: the "Install" error fails only the
//                              first that many installations of the process
//                              (absent: every one)
//   "InstallSeconds"           whole seconds an installation takes (default 10)
//   "DownloadSeconds"          whole seconds a background download takes (default 5)
// Without the internet (services/network.plist "InternetReachable" false) it
// has no catalogue: product lookups fail at once with the network-required
// error, as a service without a network does.
//
// It downloads and runs nothing. An installation advances on the process
// clock, one progress step a second, then records the product and its
// options (credentials left out; only which kind authorised it) as
// "softwareUpdateInstall" in actions.jsonl, followed by the "restart" the
// service would make. A download-only request records
// "softwareUpdateDownload" and no restart.
//
// Lookups block the calling thread (never the main thread's business) until
// the answer, at most kAnswerBound; a service that stays silent answers the
// timed-out error. Any thread.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/softwareupdate/SoftwareUpdateProduct.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::softwareupdate {

inline constexpr const char* kErrorDomain = "corvane.SoftwareUpdate.ErrorDomain";
inline constexpr std::int64_t kErrorNetworkRequired = 2;
inline constexpr std::int64_t kErrorTimedOut = 3;
inline constexpr std::int64_t kErrorNotEnoughPower = 101;
inline constexpr std::int64_t kErrorNotAvailable = 300;
// The service's own test whether an error means a network is required.
bool isNetworkRequiredError(const Error& error);

// Install options the service reads; the two credentials are never recorded.
inline constexpr const char* kInstallOptionAdminUsername = "AdminUsername";
inline constexpr const char* kInstallOptionAdminPassword = "AdminPassword";
inline constexpr const char* kInstallOptionForeground = "Foreground";
inline constexpr const char* kInstallOptionSkipRestartCountdown = "SkipRestartCountdownNotification";
inline constexpr const char* kInstallOptionUserID = "UserID";
inline constexpr const char* kInstallOptionInitiatedByMDM = "InitiatedByMDM";
inline constexpr const char* kInstallOptionInitiatingClient = "InitiatingClient";
inline constexpr const char* kInstallOptionDownloadOnly = "DownloadOnly";
// The installation is an inline update within a migration.
inline constexpr const char* kInstallOptionInlineWithMigration = "InlineWithMigration";

// What authorises an installation: held in memory only, never recorded nor
// logged, and wiped once the installation has started.
struct InstallCredentials {
    std::optional<Secret> bootstrapToken;
    std::optional<Secret> userPassword;
};

// The progress of an installation: total and completed steps and a text.
class InstallProgress {
public:
    explicit InstallProgress(std::int64_t total, std::string description);
    std::int64_t total() const;
    std::int64_t completed() const;
    std::string additionalDescription() const;
    void advance(std::int64_t completed, std::string description);

private:
    mutable std::mutex mutex_;
    std::int64_t total_;
    std::int64_t completed_ = 0;
    std::string description_;
};

// Receives the installation's callbacks, on a queue of the service's choosing.
class InstallProgressDelegate {
public:
    virtual ~InstallProgressDelegate() = default;
    virtual void installDidBeginForUpdates(const Products& products, std::shared_ptr<InstallProgress> progress) = 0;
    virtual void installDidFinishSuccessfullyForUpdates(const Products& products) = 0;
    virtual void installDidFinishWithErrorForUpdates(const Error& error, const Products& products) = 0;
};

struct ProductLookup {
    Products products;
    std::optional<Error> error;  // set: the lookup failed and `products` is empty
};

class SoftwareUpdateController {
public:
    static constexpr std::chrono::minutes kAnswerBound{2};

    // The delegate is held weakly: the installation's callbacks stop once it is gone.
    explicit SoftwareUpdateController(std::weak_ptr<InstallProgressDelegate> delegate);
    virtual ~SoftwareUpdateController() = default;

    virtual ProductLookup mandatoryUpdateEligibleProducts();
    virtual ProductLookup availableProducts();
    // Fire and forget.
    virtual void startDownloadingAvailableUpdatesInBackground();
    virtual std::int64_t diskSpaceRequiredForProducts(const Products& products);
    // Installs the product; returns at once, the delegate hears the rest.
    virtual void startInstallingMandatoryUpdateEligibleUpdatesWithProduct(const Value& product);
    virtual void startInstallingProduct(const Value& product, const Dictionary& options,
                                        InstallCredentials credentials = {});
    // The available update of that build / marketing version, installed with
    // the options; false when there is none.
    virtual bool startInstallingUpdateWithBuildVersion(const std::string& build, const Dictionary& options,
                                                       InstallCredentials credentials = {});
    virtual bool startInstallingUpdateWithMarketingVersion(const std::string& version, const Dictionary& options,
                                                           InstallCredentials credentials = {});

    // Whether an update from the factory-installed version is required;
    // nothing (and `error` set) when the question could not be answered.
    static std::optional<bool> isUpdateFromFactoryVersionRequired(Error* error = nullptr);
    // Prepares the update of the instruction-translation layer (nothing to do here).
    static void prepareVantrelUpdate();

    static std::filesystem::path scriptPath();

protected:
    std::shared_ptr<InstallProgressDelegate> delegate() const { return delegate_.lock(); }
    // Plays an installation of `product` on the process clock.
    void playInstallation(const Value& product, const Dictionary& options, InstallCredentials credentials = {});

private:
    std::optional<Value> findAvailable(std::string_view key, const std::string& wanted);

    std::weak_ptr<InstallProgressDelegate> delegate_;
    std::atomic<std::int64_t> failedInstallations_{0};
};

}  // namespace platform::softwareupdate
