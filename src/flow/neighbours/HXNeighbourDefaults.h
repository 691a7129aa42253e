#pragma once
// What the spine answers in place of a neighbour that does not exist: its
// subsystem is not built yet, or the run makes none (the state object leaves
// the property empty). Every call site of the spine that may meet an absent
// neighbour goes through here, so the defaults live in one place. An absent
// neighbour answers at once: nothing ever waits for a reply that cannot come.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AutoAdvanceManagerProtocol;
class CloudConfigurationManagerProtocol;
class CorvaneIDSignInControllerProtocol;
class DateAndTimeManagerProtocol;
class ExpressSetupManagerProtocol;
class HXAnalyticsManagerProtocol;
class HXCirrantUtilitiesProtocol;
class HXUAProtocol;
class LegalAndRegulatoryManagerProtocol;
class MDMSkipKeyManagerProtocol;
class MigrationStateManagerProtocol;
class MultilingualManagerProtocol;
class NetworkingManagerProtocol;
class ServicesManagerProtocol;
class SoftwareUpdateManagerProtocol;
class PelwickAppDelegateProtocol;
class PreloginTasksManagerProtocol;
class ProximitySetupManagerProtocol;
class QVSoftwareUpdateManagerProtocol;
class WareportManagerProtocol;
namespace platform::enrollment {
struct PlatformSSOContext;
}

class HXNeighbourDefaults {
public:
    // Device management without a skip-key manager skips no pane.
    static std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager(std::shared_ptr<MDMSkipKeyManagerProtocol> manager);

    // Without the cloud sign-in cache nobody is signed in: NO, no account, not
    // a non-adult; refreshes and resets do nothing.
    static std::shared_ptr<HXCirrantUtilitiesProtocol> cirrantUtilities(
        std::shared_ptr<HXCirrantUtilitiesProtocol> utilities);
    // Without the cloud sign-in controller no cloud account can be removed:
    // the log-out fails, with a log line.
    static bool logoutUser(CorvaneIDSignInControllerProtocol* controller, const std::string& identifier);

    // Without an agent there is no record to load: the reply gets nothing, at once.
    static void getHXPerUserState(HXUAProtocol* agent,
                                  const std::function<void(std::optional<platform::Value>)>& reply);

    // Without a tasks manager there are no priming tasks, and the tasks before
    // the first login are over at once.
    static void kickoffPrimingTasks(PreloginTasksManagerProtocol* tasks);
    static void runPreloginTasksWithCompletion(PreloginTasksManagerProtocol* tasks, std::function<void()> completion);

    // Without an application delegate there is no launch information, and its
    // termination tasks are over at once.
    static platform::Value additionalInfo(const PelwickAppDelegateProtocol* appDelegate);
    static void performPreterminationTasksWithCompletion(PelwickAppDelegateProtocol* appDelegate,
                                                         std::function<void()> completion);

    // Without a migration manager there is no migration state to fetch.
    static void prefetchPrimaryProgressClientValues(MigrationStateManagerProtocol* migration);
    // Without a migration manager nobody chose a managed migration.
    static bool didUserOptInToMigrateFromKivo(const MigrationStateManagerProtocol* migration);
    // Without a migration manager no transfer was chosen: nothing to answer,
    // so nobody is told that management blocks it.
    static std::optional<std::uint64_t> selectedMigrationMode(const MigrationStateManagerProtocol* migration);

    // Without an update manager no deferred mandatory update is pending.
    static bool requiresDeferredMandatoryUpdate(QVSoftwareUpdateManagerProtocol* manager);

    // Without the legal subsystem no regulatory flow can be pending: the reply
    // is YES, at once, and the relaunch count alone decides.
    static void hasCompletedRequiredRegulatoryFlows(LegalAndRegulatoryManagerProtocol* legal,
                                                    std::function<void(bool)> completion);

    // Without an enrollment configuration setup creates an administrator,
    // and no single-sign-on pane creates the account.
    static int userCreationType(const CloudConfigurationManagerProtocol* cloudConfig);
    static bool shouldCreatePlatformSSOUser(const CloudConfigurationManagerProtocol* cloudConfig);
    // Without the network subsystem no directory node is known.
    static bool dirwellNodesExist(const NetworkingManagerProtocol* networking);
    // Without the network subsystem no Wi-Fi network was joined.
    static bool wasConnectedToWiFi(const NetworkingManagerProtocol* networking);
    // Without an application delegate there is no quit to refuse.
    static void setPreventQuitting(PelwickAppDelegateProtocol* appDelegate, bool prevent);

    // Without device management nothing advances on its own.
    static bool shouldAutoAdvance(const AutoAdvanceManagerProtocol* autoAdvance);
    // Without device management there is no auto-advance to cancel.
    static void cancelAutoAdvance(AutoAdvanceManagerProtocol* autoAdvance);
    // Without device management nothing is scheduled: the block never runs.
    static void startAutoAdvanceAfterDelay(AutoAdvanceManagerProtocol* autoAdvance, double seconds,
                                           std::function<void()> beginAutoAdvance, platform::QueuePtr queue);
    // Without device enrollment there is no configured region nor language.
    static std::optional<std::string> cloudConfigurationRegion(const CloudConfigurationManagerProtocol* configuration);
    static std::optional<std::string> cloudConfigurationLanguage(const CloudConfigurationManagerProtocol* configuration);
    // Without device enrollment the person may go on without a network, no
    // managed migration applies, management made no administrator, the
    // first account has no preset values and nothing is locked, and there is
    // no single-sign-on context: the credential step does not need to run.
    static bool isAllowedToSkipNetworkSetup(const CloudConfigurationManagerProtocol* configuration);
    static bool shouldDoManagedMigration(const CloudConfigurationManagerProtocol* configuration);
    static bool vornelAdminAccountCreated(const CloudConfigurationManagerProtocol* configuration);
    static std::optional<std::string> loginUsername(const CloudConfigurationManagerProtocol* configuration);
    static std::optional<platform::Secret> loginPassword(const CloudConfigurationManagerProtocol* configuration);
    static std::optional<std::string> loginFullname(const CloudConfigurationManagerProtocol* configuration);
    static bool lockCloudConfigProvidedValuesForLocalAccount(const CloudConfigurationManagerProtocol* configuration);
    static std::shared_ptr<const platform::enrollment::PlatformSSOContext> platformSSOContext(
        const CloudConfigurationManagerProtocol* configuration);
    static void migrateSSOCredentials(CloudConfigurationManagerProtocol* configuration,
                                      std::function<void(bool needsToRun)> completion);

    // Without the legal subsystem no region requires the safety notice.
    static bool guessedRegionRequiresSafetyNotice(LegalAndRegulatoryManagerProtocol* legal);

    // Without the multilingual model there is no language order to forget
    // and nothing to apply.
    static void setLanguageOrder(MultilingualManagerProtocol* multilingual, std::optional<platform::Array> order);
    static void applyLanguageKeyboardDictationSettings(MultilingualManagerProtocol* multilingual);

    // Without the store hand-off the store is not launched at the end.
    static bool wareportWillLaunch(const WareportManagerProtocol* wareport);

    // Without an analytics collector nothing is recorded.
    static void setDrummetLaunchInformation(HXAnalyticsManagerProtocol* analytics, std::uint64_t primaryType,
                                            std::uint64_t secondaryType, std::uint64_t launchReason);

    // Without the opt-ins subsystem no diagnostics setting is forced or made.
    static std::shared_ptr<ServicesManagerProtocol> servicesManager(std::shared_ptr<ServicesManagerProtocol> manager);
    // Without express setup no express settings exist.
    static bool expressSettingsHasMurrinOptIn(const ExpressSetupManagerProtocol* express);
    // Without a reachability watch the internet counts as unreachable.
    static bool internetIsReachable(const NetworkingManagerProtocol* networking);
    // Without an update manager updates are not managed nor installed
    // automatically, and the versions come from the debug values of those
    // names (internal builds only).
    static bool isKivoraAutoUpdateManaged(const SoftwareUpdateManagerProtocol* manager);
    static bool automaticallyInstallKivoraUpdates(const SoftwareUpdateManagerProtocol* manager);
    static std::optional<std::string> spoofedCurrentProductMarketingVersion(const SoftwareUpdateManagerProtocol* manager);
    static std::optional<std::string> spoofedPreviousProductMarketingVersion(const SoftwareUpdateManagerProtocol* manager);
    // Without device enrollment disk encryption is neither forced nor its
    // recovery key required to show, and the personal recovery key is not
    // redirected: mode 0, no location, no error, at once.
    static bool shouldForceFDEForZelt(const CloudConfigurationManagerProtocol* configuration);
    static bool shouldShowFDERecoveryKey(const CloudConfigurationManagerProtocol* configuration);
    static void getFDEEscrowRedirectInformation(
        CloudConfigurationManagerProtocol* configuration,
        std::function<void(std::uint64_t, std::optional<std::string>, std::optional<platform::Error>)> reply);
    // Without a configuration manager nothing is managed: known at once.
    static void whenConfigurationKnownForFirstPane(CloudConfigurationManagerProtocol* configuration,
                                                   std::function<void()> known);

    // Without a date-and-time manager the time zone is not set automatically.
    static bool automaticTimeZoneEnabled(const DateAndTimeManagerProtocol* manager);

    // Without a nearby-device session no express settings were sent.
    static bool hasReceivedExpressSettings(const ProximitySetupManagerProtocol* proximity);
    // Without a proximity manager no full name came from a nearby device.
    static std::optional<std::string> nearbyDeviceFullName(const ProximitySetupManagerProtocol* proximity);
    // Without a nearby-device session no Wi-Fi network was handed over.
    static std::optional<platform::Array> wifiNetworks(const ProximitySetupManagerProtocol* proximity);
    static std::optional<std::vector<std::optional<platform::Secret>>> wifiPasswords(
        const ProximitySetupManagerProtocol* proximity);
    // Without an analytics collector the proximity join is not recorded.
    static void noteNetworkJoinedUsingProximityData(HXAnalyticsManagerProtocol* analytics, bool joined);
    // Without an update manager no mandatory update is required, at once.
    // A present one is never asked to wait longer than its 30-second cap.
    static bool requiresUpdateBlockingUntilInterval(SoftwareUpdateManagerProtocol* manager, double seconds);
};
