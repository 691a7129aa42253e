#include "ArvenelInterfaces.h"

#include "platform/ui/InterfaceRegistry.h"

void ArvenelInterfaces::registerAll(platform::ui::InterfaceRegistry&) {
    // A subsystem with views adds its line here, e.g.
    //   IntlRegistration::registerInterfaces(registry);
}
