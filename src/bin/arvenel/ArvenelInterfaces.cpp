/*
 * Hands the toolkit's interface registry to each subsystem listed here, so that each can add its
 * own interface files. The registry is passed by reference and nothing is kept. The app, flow and
 * daemons units, which take part in the flow-item and manager lists, have no call here, so an
 * interface file added to one of them needs a new line.
 */
#include "ArvenelInterfaces.h"

#include "intl/IntlRegistration.h"
#include "network/NetworkRegistration.h"
#include "cloudaccount/CloudAccountRegistration.h"
#include "accounts/AccountsRegistration.h"
#include "legal/LegalRegistration.h"
#include "management/ManagementRegistration.h"
#include "migration/entry/MigrationEntryRegistration.h"
#include "migration/transfer/MigrationTransferRegistration.h"
#include "platform/ui/InterfaceRegistry.h"
#include "services/ServicesRegistration.h"

void ArvenelInterfaces::registerAll(platform::ui::InterfaceRegistry& registry) {
    // One line per subsystem with views.
    IntlRegistration::registerInterfaces(registry);
    NetworkRegistration::registerInterfaces(registry);
    CloudAccountRegistration::registerInterfaces(registry);
    AccountsRegistration::registerInterfaces(registry);
    LegalRegistration::registerInterfaces(registry);
    ManagementRegistration::registerInterfaces(registry);
    MigrationEntryRegistration::registerInterfaces(registry);
    MigrationTransferRegistration::registerInterfaces(registry);
    ServicesRegistration::registerInterfaces(registry);
}
