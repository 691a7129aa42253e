/*
 * Connects this subsystem to the rest of the program: it registers flow item descriptors and fills
 * the factories that build the managers. The factories are stored as callables and run later, when
 * a manager is wanted. The notification poster and the reachability question live in file-level
 * variables under one mutex, and the managers receive functions that look them up at the time of
 * use. Either can therefore be set after addManagers(), whereas the daemon's factory must already
 * be in place by then.
 */
#include "services/ServicesRegistration.h"

#include "app/system/HXDistributedNotificationPosting.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/location/LocationSettingClient.h"
#include "platform/ui/InterfaceRegistry.h"
#include "services/ExpressCorvanePayManager.h"
#include "services/corvanepay/CorvanePayEnrollmentViewController.h"
#include "services/ExpressFlowItem.h"
#include "services/ExpressSetupManager.h"
#include "services/ServicesManager.h"
#include "services/location/LocationServicesFlowItem.h"
#include "services/privacy/PrivacyFlowItem.h"
#include "services/consent/CirrantDiagnosticsFlowItem.h"
#include "services/consent/DiagnosticsAndUsageFlowItem.h"
#include "services/safety/SafetySettingsFlowItem.h"
#include "services/tempra/TempraFlowItem.h"
#include "services/tetherlock/SeekraKivoFlowItem.h"
#include "services/bastil/BastilFlowItem.h"
#include "services/bastil/BastilModeManager.h"
#include "services/intelligence/IntelligenceManager.h"
#include "services/intelligence/MurrinFlowItem.h"
#include "services/glimber/GlimberFlowItem.h"
#include "services/corvanepay/CorvanePayFlowItem.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "platform/voice/VoiceServiceFile.h"

#include <mutex>

namespace {

// The poster handed in once by the composition root; read when a
// notification is posted, so the order of wiring does not matter.
std::mutex notificationsMutex;
std::shared_ptr<HXDistributedNotificationPosting> notifications;

// Returns a copy of the pointer, so the caller posts without holding the lock and the poster stays
// alive even if another one is set meanwhile.
std::shared_ptr<HXDistributedNotificationPosting> currentNotifications() {
    std::lock_guard lock(notificationsMutex);
    return notifications;
}

// The reachability question handed in by the composition root; without one
// the internet counts as unreachable.
std::function<bool()> reachability;

bool internetIsReachable() {
    std::function<bool()> ask;
    {
        // The question is copied under the lock and asked outside it. A slow answer then does not
        // hold up the setters, and a question that itself calls a setter here cannot deadlock on
        // this non-recursive mutex.
        std::lock_guard lock(notificationsMutex);
        ask = reachability;
    }
    return ask && ask();
}

bool modelsWereEverAvailable() {
    const platform::Value facts = platform::voice::VoiceServiceFile::facts();
    const platform::Value* available = facts.find("ModelsWereEverAvailable");
    // A missing entry counts as false, the same as an entry that is present but not true.
    return available && available->truthValue();
}

}  // namespace

void ServicesRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(ExpressFlowItem::descriptor());
    registry.registerDescriptor(PrivacyFlowItem::descriptor());
    registry.registerDescriptor(LocationServicesFlowItem::descriptor());
    registry.registerDescriptor(SafetySettingsFlowItem::descriptor());
    registry.registerDescriptor(SeekraKivoFlowItem::descriptor());
    registry.registerDescriptor(DiagnosticsAndUsageFlowItem::descriptor());
    registry.registerDescriptor(TempraFlowItem::descriptor());
    registry.registerDescriptor(CirrantDiagnosticsFlowItem::descriptor());
    registry.registerDescriptor(MurrinFlowItem::descriptor());
    registry.registerDescriptor(GlimberFlowItem::descriptor());
    registry.registerDescriptor(CorvanePayFlowItem::descriptor());
    // Registration is unconditional; whether this item can exist is decided later by its
    // descriptor's `make`, which returns null when a manager it needs is absent.
    registry.registerDescriptor(BastilFlowItem::descriptor());
}

// systemAdministration is copied into the services right here. If it were assigned afterwards, the
// services manager would keep the empty copy, and each switch would log that the automatic time
// zone could not be set. This must also run before anything calls
// ServicesManager::sharedManager().
void ServicesRegistration::addManagers(SetupStateManagerFactories& factories) {
    // The daemon's client as the composition root makes it (its shared connection).
    ServicesManager::setSharedServices(ServicesManager::Services{
        std::make_shared<platform::location::LocationSettingClient>(), factories.systemAdministration,
        &currentNotifications});
    // Unlike the factories below, this one hands out the same process-wide instance at every call.
    factories.servicesManager = [] { return ServicesManager::sharedManager(); };
    factories.expressSetupManager = [](SetupStateManager& state) { return ExpressSetupManager::make(state); };
    factories.expressCorvanePayManager = [] {
        auto manager = std::make_shared<ExpressCorvanePayManager>();
        // Whoever shows the payment pane gives it the state object, as its flow item does.
        manager->setSetupViewMaker([] { return std::make_shared<CorvanePayEnrollmentViewController>(); });
        return manager;
    };
    // BastilModeManager::make() gives null without an agent; the Bastil flow item is then not
    // built for a state that holds no such manager.
    factories.bastilModeManager = [](std::shared_ptr<HXUAProtocol> agent,
                                     std::shared_ptr<LaunchPreferencesHandlerProtocol> handler) {
        return BastilModeManager::make(std::move(agent), std::move(handler));
    };
    factories.intelligenceManager = [](std::shared_ptr<HXUAProtocol> agent, HXPrimaryType type) {
        // The two functions are passed by address and not called here, so reachability and model
        // availability are looked up when the manager asks, not when it is made.
        IntelligenceManager::Services services{&internetIsReachable,
                                               std::make_shared<platform::voice::NotificationSummaryOnboarding>(),
                                               &modelsWereEverAvailable};
        return std::make_shared<IntelligenceManager>(std::move(agent), type, std::move(services), kHXReplyWait);
    };
}

// Nothing is registered; the cast only marks the parameter as deliberately unused.
void ServicesRegistration::registerInterfaces(platform::ui::InterfaceRegistry& registry) { (void)registry; }

// Replaces the earlier question for later checks. Passing an empty function makes the internet
// count as unreachable again.
void ServicesRegistration::setInternetReachability(std::function<bool()> isReachable) {
    std::lock_guard lock(notificationsMutex);
    reachability = std::move(isReachable);
}

// Takes effect from the next post on. A null poster is allowed: ServicesManager then skips the
// notification.
void ServicesRegistration::setDistributedNotifications(std::shared_ptr<HXDistributedNotificationPosting> poster) {
    std::lock_guard lock(notificationsMutex);
    notifications = std::move(poster);
}
