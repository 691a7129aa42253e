#pragma once
// What the customization's list and sheet tests share: a machine whose
// migration stand-in serves, on a private bus, a source computer with two
// administrators and a standard user, each with real files (ada 17,357
// bytes in three files, grace 8 bytes, linus nothing); this computer's
// accounts in the user database (an administrator "grace" and a standard
// "Linus Torvalds", so two incoming users clash by name); and a blank pane
// in the real setup window for the sheets to attach to.

#include "PrivateBus.h"

#include "app/panes/PelwickViewController.h"
#include "platform/directory/UserRecord.h"
#include "platform/migration/CustomizationTree.h"
#include "platform/migration/MigrationServiceClient.h"
#include "platform/services/migration/MigrationService.h"
#include "support/PaneHarness.h"

#include <memory>
#include <string>
#include <vector>

namespace customize_testing {

inline constexpr const char* kSource = "Ada's computer";

// This computer's accounts, as the user database holds them.
std::vector<platform::directory::UserRecord> thisComputersAccounts();
platform::directory::UserRecord account(const std::string& shortName, const std::string& fullName, std::uint32_t uid,
                                        bool administrator, const std::string& uuid);

// The migration stand-in on a private bus, with the source's files under
// the harness's root.
class MigrationSource {
public:
    explicit MigrationSource(const testing_support::TempRoot& root);
    ~MigrationSource();
    // The tree as the framework builds it: sized when `sized`.
    std::shared_ptr<platform::migration::CustomizationTree> loadTree(bool sized = true);

    ipc_testing::PrivateBus bus;
    std::unique_ptr<platform::services::migration::MigrationService> service;
    std::shared_ptr<platform::migration::MigrationServiceClient> client;
};

// The setup window showing a blank pane, for sheets.
class SheetHost {
public:
    SheetHost();
    platform::ui::Window& window();

    testing_support::PaneHarness harness;
};

}  // namespace customize_testing
