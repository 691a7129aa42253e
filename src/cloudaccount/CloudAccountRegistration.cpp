/*
 * Connects the cloud-account classes to the setup program by registering flow item descriptors and
 * filling in factories for the managers. The factories are lambdas, so a manager is built or
 * looked up when its factory is called. Calling the user agent factory also installs the cloud
 * back end for that user, which the shared sign-in controller then picks up. addManagers() copies
 * some factories already present in the struct, so those have to be filled before it runs.
 */
#include "cloudaccount/CloudAccountRegistration.h"

#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/CorvaneIDSignInController.h"
#include "cloudaccount/HXCirrantUtilities.h"
#include "cloudaccount/signin/CirrantLoginFlowItem.h"
#include "cloudaccount/signin/CirrantRepromptFlowItem.h"
#include "cloudaccount/signin/CorvaneAccountSignInFlowItem.h"
#include "cloudaccount/storage/CirrantDriveFlowItem.h"
#include "cloudaccount/storage/CirrantStorageFlowItem.h"
#include "cloudaccount/wareport/WareportFlowItem.h"
#include "cloudaccount/wareport/WareportManager.h"
#include "cloudaccount/vexa/VexaDeterminationFlowItem.h"
#include "cloudaccount/vexa/VexaEnrollmentTolkFlowItem.h"
#include "cloudaccount/vexa/VexaLocalSecretFlowItem.h"
#include "cloudaccount/vexa/VexaLockrelFlowItem.h"
#include "cloudaccount/vexa/VexaMultipleTolkFlowItem.h"
#include "cloudaccount/vexa/VexaRecoveryKeyFlowItem.h"
#include "cloudaccount/vexa/VexaSeperateDeviceValidationFlowItem.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/LaunchPreferencesHandlerProtocol.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/cloudaccounts/AgentCloudAccountBackEnd.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/ui/InterfaceRegistry.h"

void CloudAccountRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(CirrantLoginFlowItem::descriptor());
    registry.registerDescriptor(CirrantRepromptFlowItem::descriptor());
    registry.registerDescriptor(CirrantDriveFlowItem::descriptor());
    registry.registerDescriptor(CirrantStorageFlowItem::descriptor());
    registry.registerDescriptor(WareportFlowItem::descriptor());
    registry.registerDescriptor(VexaDeterminationFlowItem::descriptor());
    registry.registerDescriptor(VexaSeperateDeviceValidationFlowItem::descriptor());
    registry.registerDescriptor(VexaEnrollmentTolkFlowItem::descriptor());
    registry.registerDescriptor(VexaRecoveryKeyFlowItem::descriptor());
    registry.registerDescriptor(VexaMultipleTolkFlowItem::descriptor());
    registry.registerDescriptor(VexaLocalSecretFlowItem::descriptor());
    registry.registerDescriptor(VexaLockrelFlowItem::descriptor());
    registry.registerDescriptor(CorvaneAccountSignInFlowItem::descriptor());
}

void CloudAccountRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.cirrantUtilities = [] { return HXCirrantUtilities::shared(); };
    // The analytics factory is copied now but handed over uncalled, so the controller asks it for
    // a collector only when it needs one. Since the controller is shared, each call of this
    // factory sets the source again.
    factories.corvaneIDSignInController = [analytics = factories.analyticsManager] {
        auto controller = CorvaneIDSignInController::sharedController();
        controller->setAnalyticsSource(analytics);
        return controller;
    };
    // The cloud back end is the target user's agent's: it is reached as soon
    // as the run knows that user, the way the agent's own client is.
    if (auto userAgent = factories.userAgent) {
        // Wraps the existing factory instead of replacing it: the back end for this uid is set
        // first, then the original factory makes the agent. With no agent factory there is nothing
        // to wrap, and no back end is set here.
        factories.userAgent = [userAgent](std::uint32_t uid) {
            platform::cloudaccounts::CloudAccountServices::setBackEnd(
                std::make_shared<platform::cloudaccounts::AgentCloudAccountBackEnd>(uid));
            return userAgent(uid);
        };
    }
    // The daemon client as the daemon-connections subsystem gives it (its
    // factory is filled before this one); empty: the terms marker stays.
    auto daemon = factories.systemAdministration;
    // Builds a fresh services struct for each manager. The daemon client is requested at that
    // moment, not during registration, and replaces whatever system() supplied; without a daemon
    // factory that member stays as system() left it.
    auto services = [daemon] {
        CirrantManagerServices services = CirrantManagerServices::system();
        if (daemon) services.systemAdministration = daemon();
        return services;
    };
    factories.cirrantManager = [services] { return CirrantManager::make(services()); };
    // Uses the same services as the plain manager but goes through initWithUserAgent(), which can
    // block for a few seconds, so the caller of this factory waits too.
    factories.cirrantManagerWithUserAgent = [services](std::shared_ptr<HXUAProtocol> agent) {
        return CirrantManager::initWithUserAgent(services(), std::move(agent));
    };
    // The per-user record arrives by reference and is passed on without a copy here, while the
    // agent, skip keys and relaunch handler are moved in.
    factories.wareportManager = [](std::shared_ptr<HXUAProtocol> agent, std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeys,
                                   HXPerUserState& record, std::shared_ptr<LaunchPreferencesHandlerProtocol> relaunch) {
        return std::make_shared<WareportManager>(std::move(agent), std::move(skipKeys), record, std::move(relaunch));
    };
}

// Deliberately empty: this subsystem adds nothing to the interface registry.
void CloudAccountRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
