/*
 * Collects the flow-item descriptors of the subsystems into one registry by calling each
 * registration unit in turn. makeRegistry() creates the registry, has registerAll() fill it and
 * returns it through a pointer to const, so holders cannot add kinds through it. The migration
 * panes travel a separate way: migrationPanes() builds their own registry, and the migration entry
 * unit receives it together with the flow-item registry.
 */
#include "ArvenelFlowItems.h"

#include "app/AppRegistration.h"
#include "daemons/DaemonsRegistration.h"
#include "flow/FlowRegistration.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "intl/IntlRegistration.h"
#include "network/NetworkRegistration.h"
#include "cloudaccount/CloudAccountRegistration.h"
#include "accounts/AccountsRegistration.h"
#include "legal/LegalRegistration.h"
#include "management/ManagementRegistration.h"
#include "migration/entry/MigrationEntryRegistration.h"
#include "migration/transfer/MigrationTransferRegistration.h"
#include "flow/neighbours/MigrationPanes.h"
#include "services/ServicesRegistration.h"

void ArvenelFlowItems::registerAll(HXFlowItemRegistry& registry) {
    // One line per subsystem, in any order: the catalogue fixes the flow order.
    AppRegistration::registerFlowItems(registry);
    FlowRegistration::registerFlowItems(registry);
    DaemonsRegistration::registerFlowItems(registry);
    IntlRegistration::registerFlowItems(registry);
    NetworkRegistration::registerFlowItems(registry);
    CloudAccountRegistration::registerFlowItems(registry);
    AccountsRegistration::registerFlowItems(registry);
    // The argument is evaluated before the call, so both migration subsystems have added their
    // panes by the time the entry unit gets the registry. Each run of registerAll() builds a new
    // one.
    MigrationEntryRegistration::registerFlowItems(registry, migrationPanes());
    MigrationTransferRegistration::registerFlowItems(registry);
    LegalRegistration::registerFlowItems(registry);
    ManagementRegistration::registerFlowItems(registry);
    ServicesRegistration::registerFlowItems(registry);
}

std::shared_ptr<const MigrationPaneRegistry> ArvenelFlowItems::migrationPanes() {
    // One registry, filled by both migration subsystems, for the hub.
    auto panes = std::make_shared<MigrationPaneRegistry>();
    MigrationEntryRegistration::registerMigrationPanes(*panes);
    MigrationTransferRegistration::registerMigrationPanes(*panes);
    return panes;
}

std::shared_ptr<const HXFlowItemRegistry> ArvenelFlowItems::makeRegistry() {
    auto registry = std::make_shared<HXFlowItemRegistry>();
    registerAll(*registry);
    return registry;
}
