/*
 * Plugs the accounts panes into the setup program. Flow item descriptors go to the flow registry,
 * a factory for the local account manager goes to the state factories, and view builders for two
 * panes go to the interface registry. The functions hold no state of their own; the one that adds
 * the manager also installs the password sheets through a static call.
 */
#include "accounts/AccountsRegistration.h"

#include "accounts/CreateUserAccountController.h"
#include "accounts/LocalUserAccountManager.h"
#include "accounts/LocalUserCreationFlowItem.h"
#include "accounts/directory/CreateDWAccountController.h"
#include "accounts/directory/DWAccountFlowItem.h"
#include "accounts/fde/CirrantFDEFlowItem.h"
#include "accounts/fde/FDERecoveryKeyFlowItem.h"
#include "accounts/prompt/HXPasswordSheets.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/ui/InterfaceRegistry.h"

void AccountsRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(LocalUserCreationFlowItem::descriptor());
    registry.registerDescriptor(DWAccountFlowItem::descriptor());
    registry.registerDescriptor(CirrantFDEFlowItem::descriptor());
    registry.registerDescriptor(FDERecoveryKeyFlowItem::descriptor());
}

void AccountsRegistration::addManagers(SetupStateManagerFactories& factories) {
    // Stores a recipe, not a manager: each call makes a separate one, so the caller must share the
    // result.
    factories.localUserAccountManager = [] { return std::make_shared<LocalUserAccountManager>(); };
    HXPasswordSheetsProtocol::install(std::make_shared<HXPasswordSheets>());
}

void AccountsRegistration::registerInterfaces(platform::ui::InterfaceRegistry& registry) {
    registry.registerView(CreateUserAccountController::kInterfaceName, [](platform::ui::ViewController& owner) {
        // The registry passes a plain ViewController, so the cast checks its class; an owner of
        // another class gets a null view.
        auto* pane = dynamic_cast<CreateUserAccountController*>(&owner);
        return pane ? pane->buildInterface() : nullptr;
    });
    registry.registerView(CreateDWAccountController::kInterfaceName, [](platform::ui::ViewController& owner) {
        auto* pane = dynamic_cast<CreateDWAccountController*>(&owner);
        return pane ? pane->buildInterface() : nullptr;
    });
}
