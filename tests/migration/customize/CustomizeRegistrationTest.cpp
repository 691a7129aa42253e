// The customization's sheets are interface files of the program: the
// subsystem registers their builders, and each builds only for its own
// controller.

#include "migration/customize/ConflictResolutionViewController.h"
#include "migration/customize/FDEManagementViewController.h"
#include "migration/customize/MigrationCustomizeEditViewController.h"
#include "migration/customize/MigrationCustomizePasswordCollectWindowController.h"
#include "migration/transfer/MigrationTransferRegistration.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

namespace {

// The registry is filled by one registerInterfaces() call, then each sheet is built twice by name:
// once with its own controller, which has to succeed, and once with another sheet's controller,
// which has to be refused.
TEST(CustomizeRegistration, EverySheetHasItsInterfaceFile) {
    platform::ui::UITestDriver driver;
    platform::ui::InterfaceRegistry registry;
    MigrationTransferRegistration::registerInterfaces(registry);
    auto password = std::make_shared<MigrationCustomizePasswordCollectWindowController>();
    auto conflict = std::make_shared<ConflictResolutionViewController>();
    // Built without a computer, since the test only builds this sheet's window and never shows it
    // for users.
    auto fde = std::make_shared<FDEManagementViewController>(nullptr);
    auto edit = std::make_shared<MigrationCustomizeEditViewController>();
    // The list holds raw pointers; the shared pointers above own the controllers and outlive the
    // loop.
    const std::vector<std::pair<std::string, platform::ui::WindowController*>> sheets{
        {MigrationCustomizePasswordCollectWindowController::kInterfaceName, password.get()},
        {ConflictResolutionViewController::kInterfaceName, conflict.get()},
        {FDEManagementViewController::kInterfaceName, fde.get()},
        {MigrationCustomizeEditViewController::kInterfaceName, edit.get()},
    };
    for (const auto& [name, controller] : sheets) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(registry.hasWindow(name));
        // The refused controller is the conflict sheet's for the first entry and the password
        // sheet's for the other three, so no name is ever paired with its own controller twice.
        EXPECT_TRUE(registry.buildWindow(name, *controller));
        // Another controller gets nothing from a sheet's builder.
        EXPECT_FALSE(registry.buildWindow(name, name == sheets[0].first ? *sheets[1].second : *sheets[0].second));
    }
}

}  // namespace
