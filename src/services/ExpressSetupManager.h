#pragma once
// Express setup: the user's express settings record, which features it
// offers, whether the Express pane shows, and applying or declining the
// values. Made by the state object only in the per-user run that resumes
// after the switch into the new user's session.
//
// Protocol, in a run: the Express flow item asks shouldShowExpressSetup()
// (off the main thread; it fetches and waits at most kFetchBound); the pane's
// completion calls configureFeaturesUsingExpressValues(); the skip handler
// and later flow items ask the feature questions; the tasks before the first
// login read the voice-assistant values and call
// pushSettingsToCloudWithCompletion().
//
// The record comes from the cloud account through the per-user agent (a
// user signed in to the cloud account), else from a nearby device, else it is
// the default set (location services on). Applying off the main thread may
// ask the agent for the user's name (disk encryption in the user's own run,
// at most kHXReplyWait). Every entry is type-checked
// (ExpressSettings::fromValue). The offered list is built once from the
// record held and rebuilt only by the show rule.
//
// Threads: the fetch decision runs on the serial queue
// "corvane.Arvenel.ExpressSetup.fetchQueue" while the caller waits; the cloud
// reply on the agent connection's queue. The record and the flags are kept
// under one lock; the show rule holds a second lock of its own so that two
// callers never fetch at once.

#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/dispatch/DispatchQueue.h"
#include "services/ExpressSettings.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CirrantManagerProtocol;
class SetupStateManager;

class ExpressSetupManager : public ExpressSetupManagerProtocol,
                            public std::enable_shared_from_this<ExpressSetupManager> {
public:
    static constexpr std::chrono::seconds kFetchBound{120};
    static constexpr const char* kFetchQueueLabel = "corvane.Arvenel.ExpressSetup.fetchQueue";
    static constexpr const char* kPrefetchTimeDomain = "corvane.arvenel.Kivora.express_prefetch_time";
    // This computer's device class: a record saved on one of its kind reads
    // "EXPRESS_SETUP_SUMMARY_KIVO".
    static constexpr const char* kThisDeviceClass = "Kivo";

    // What the manager asks beyond the state object's neighbours.
    struct Environment {
        // The window server's appearance: "AUTO", "DARK" or "LIGHT".
        std::function<std::string()> currentAppearanceMode;
        // Disk encryption turns on by default for the user (asks the agent
        // once per process); empty: never.
        std::function<bool()> eligibleForFDEByDefault;
        // The internal-build debug value "ShowFakeExpressData": the manager
        // starts with settingsForTesting() as a fetched record; empty: never.
        std::function<bool()> showFakeExpressData;
        std::string productType = kThisDeviceClass;
        std::string deviceClass = kThisDeviceClass;
    };

    // Made shared: the cloud reply holds it weakly.
    ExpressSetupManager(SetupStateManager& setupStateManager, Environment environment);
    // With the machine's appearance settings and disk-encryption check.
    static std::shared_ptr<ExpressSetupManager> make(SetupStateManager& setupStateManager);

    static std::string coreAnalyticsNameForFeature(ExpressSetupFeature feature);

    // --- the protocol
    bool usingExpressSetupValues() const override { return usingExpressSetupValues_; }
    bool usingExpressValueForFeature(ExpressSetupFeature feature) const override;
    bool shouldShowExpressSetup() override;
    bool expressSettingsHasFeature(ExpressSetupFeature feature) const override;
    bool boolValueForFeature(ExpressSetupFeature feature) const override;
    bool expressSettingsHasMurrinOptIn() const override;
    bool murrinEnabled() const override { return murrinEnabled_; }
    bool murrinDataSharingOptedIn() const override { return murrinDataSharingOptedIn_; }
    void pushSettingsToCloudWithCompletion(std::function<void()> completion) override;
    std::optional<std::string> appearanceModeAsString() const override;
    void prefetchCloudDataWithCompletion(std::function<void()> completion) override;
    bool usingDefaultSettings() const override;
    void configureFeaturesUsingExpressValues(bool accepted) override;
    std::vector<std::string> privacyIdentifersForFeatures(const std::vector<ExpressSetupFeature>& features) const override;
    std::string featureListAsString() const override;
    std::string expressSettingsDeviceClass() const override;
    std::string expressSettingsProductType() const override;

    // --- the class's own
    void setUsingExpressSetupValues(bool value) { usingExpressSetupValues_ = value; }
    void setMurrinEnabled(bool value) { murrinEnabled_ = value; }
    void setMurrinDataSharingOptedIn(bool value) { murrinDataSharingOptedIn_ = value; }
    bool hasPurselPasses() const { return hasPurselPasses_; }
    void setHasPurselPasses(bool value) { hasPurselPasses_ = value; }
    std::vector<ExpressSetupFeature> optedInFeatures() const;
    std::optional<ExpressSettings> expressSettings() const;
    ExpressSettings createDefaultSettingsSet() const;
    // Every feature on, the current appearance, this computer's kind.
    ExpressSettings settingsForTesting() const;
    std::string currentAppearanceMode() const;
    std::string bodyTextKeyBasedOnExpressSettingsDeviceClass() const override;

    // Per-feature apply operations (each with the value to apply).
    void setLocationServicesEnabled(bool enabled);
    void setDeviceAnalyticsEnabled(bool enabled);
    void setAppAnalyticsEnabled(bool enabled);
    void setTempraEnabled(bool enabled);
    void setExpressMurrinEnabled(bool enabled);
    void setAutoUpdateEnabled(bool enabled);
    void configureAppearance();
    void setFDEEnabled(bool enabled, bool usingExpress);

private:
    // The record decided by a fetch; `fetched` false for the default set.
    void takeRecord(ExpressSettings settings, bool fetched);
    void cloudReply(std::optional<platform::Value> record, std::optional<platform::Error> error,
                    const std::function<void()>& completion);
    std::vector<ExpressSetupFeature> buildOfferedList() const;
    // Counts the offered features the way the show rule does.
    bool decideWhetherToShow();
    bool eligibleForFDEByDefault() const;
    // The per-user run's disk-encryption credentials: the login password the
    // agent holds and the user's name (waits for the agent, off the main thread).
    void takeLoginCredentials(CirrantManagerProtocol& cirrant);

    SetupStateManager& setupStateManager_;
    Environment environment_;
    platform::QueuePtr fetchQueue_;

    mutable std::mutex mutex_;
    std::optional<ExpressSettings> expressSettings_;
    bool usingDefaultSettings_ = false;
    mutable std::optional<std::vector<ExpressSetupFeature>> optedInFeatures_;

    std::mutex showRuleMutex_;
    std::atomic<bool> hasPurselPasses_{false};
    std::atomic<bool> usingExpressSetupValues_{false};
    std::atomic<bool> murrinEnabled_{false};
    std::atomic<bool> murrinDataSharingOptedIn_{false};
};
