/*
 * Builds the surroundings the customization tests run in: a migration service on a private bus
 * over files in a temporary root, and a setup window with an empty pane. MigrationSource writes
 * the service's property list and the source's files first, then starts the service and makes a
 * client for the same bus address; loadTree turns the client's callbacks into a blocking call
 * through two promises. SheetHost puts the string table in place before it shows its one-pane flow
 * item, whose window the tests attach views to. Failed steps are reported with EXPECT, because
 * ASSERT cannot be used in a constructor or in a function that returns a value.
 */
#include "CustomizeFixture.h"

#include "flow/engine/HXFlowItem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace customize_testing {

using namespace platform;

namespace {

class BlankPane : public PelwickViewController {
public:
    // SheetHost waits for a pane with this identifier, so the two strings must stay the same.
    BlankPane() : PelwickViewController(std::string()) { setIdentifier("CustomizeSheetHost"); }

protected:
    std::shared_ptr<ui::View> loadView() override { return std::make_shared<ui::View>(ui::Rect{0, 0, 400, 100}); }
};

class BlankItem : public HXFlowItem {
public:
    std::shared_ptr<PelwickViewController> viewController() override {
        // The pane is made on the first call and kept, so later calls return the same controller
        // with its template view already set.
        if (!pane_) {
            pane_ = std::make_shared<BlankPane>();
            auto layout = std::make_shared<ui::OnboardingTemplateView>("Customize", "What to transfer.");
            layout->setContentView(pane_->sharedView());
            pane_->setTemplateView(layout);
        }
        return pane_;
    }

private:
    std::shared_ptr<BlankPane> pane_;
};

}  // namespace

directory::UserRecord account(const std::string& shortName, const std::string& fullName, std::uint32_t uid,
                              bool administrator, const std::string& uuid) {
    directory::UserRecord record;
    record.shortName = shortName;
    record.fullName = fullName;
    record.uid = uid;
    record.gid = 20;
    record.uuid = uuid;
    record.home = "/home/" + shortName;
    record.administrator = administrator;
    return record;
}

// Each account clashes with one incoming user in a different way: grace by short name (Grace
// Brewster against Grace Hopper), Linus Torvalds by full name (lt against linus). Ada matches
// neither.
std::vector<directory::UserRecord> thisComputersAccounts() {
    return {account("grace", "Grace Brewster", 501, true, "11111111-0000-0000-0000-000000000501"),
            account("lt", "Linus Torvalds", 502, false, "11111111-0000-0000-0000-000000000502")};
}

MigrationSource::MigrationSource(const testing_support::TempRoot& root) {
    auto user = [](const char* shortName, const char* fullName, int uid, bool admin) {
        return Value::dictionary({{"ShortName", shortName},
                                  {"FullName", fullName},
                                  {"UID", uid},
                                  {"Administrator", admin},
                                  {"Home", std::string("Users/") + shortName}});
    };
    Dictionary contents{{"Systems", Value::array({Value::dictionary(
                                        {{"Name", kSource},
                                         {"Kind", 1},
                                         {"Version", "14.2"},
                                         {"Users", Value::array({user("ada", "Ada Lovelace", 501, true),
                                                                 user("grace", "Grace Hopper", 502, true),
                                                                 user("linus", "Linus Torvalds", 503, false)})}})})}};
    auto path = root.write("/var/lib/arvenel/services/migration.plist", plist::serialize(Value(contents)));
    ::chmod(path.c_str(), 0600);
    // The lengths matter: 12 bytes here, 5,000 in ideas.md and 12,345 in cat.raw give Documents
    // 5,012 and ada 17,357, the totals the tests compare with.
    root.write(std::string("/srv/migration/") + kSource + "/Users/ada/Documents/letter.txt", "Dear Grace,\n");
    root.write(std::string("/srv/migration/") + kSource + "/Users/ada/Documents/ideas.md", std::string(5000, 'x'));
    root.write(std::string("/srv/migration/") + kSource + "/Users/ada/cat.raw", std::string(12345, '\1'));
    root.write(std::string("/srv/migration/") + kSource + "/Users/grace/todo.txt", "compile\n");
    std::filesystem::create_directories(root / (std::string("/srv/migration/") + kSource + "/Users/linus"));
    EXPECT_TRUE(bus.running());
    services::migration::MigrationService::Options options;
    // The client runs in this same process, so the process's own user id is the one to allow.
    options.allowedUids = {::getuid()};
    service = std::make_unique<services::migration::MigrationService>(options);
    Error error;
    EXPECT_TRUE(service->start(bus.address(), &error)) << error.description();
    client = migration::MigrationServiceClient::make({}, bus.address());
}

MigrationSource::~MigrationSource() {
    // The client goes before the service it talks to; the bus, a member, is destroyed after this
    // body and so outlives both.
    client.reset();
    service.reset();
}

std::shared_ptr<migration::CustomizationTree> MigrationSource::loadTree(bool sized) {
    // The callbacks share ownership of the promises: with `sized` false this function returns
    // without waiting for the second one, which may still fire later.
    auto built = std::make_shared<std::promise<std::shared_ptr<migration::CustomizationTree>>>();
    auto done = std::make_shared<std::promise<void>>();
    migration::CustomizationTree::load(
        client, kSource, thisComputersAccounts(), [built](auto tree) { built->set_value(tree); },
        [done](auto) { done->set_value(); });
    auto tree = built->get_future();
    EXPECT_EQ(tree.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    if (sized) {
        EXPECT_EQ(done->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    return tree.get();
}

SheetHost::SheetHost() {
    // The harness reads its own string tables: the customization's is the shipped one.
    std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/MigrationCustomize.plist",
                               harness.root.path() / "resources/strings/en/MigrationCustomize.plist",
                               std::filesystem::copy_options::overwrite_existing);
    // A table cached earlier in this process would hide the file just copied.
    platform::StringTable::clearCache();
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::Migration;
    descriptor.make = [](const std::shared_ptr<SetupStateManager>&) { return std::make_shared<BlankItem>(); };
    EXPECT_TRUE(harness.show(descriptor));
    EXPECT_TRUE(harness.waitForIdlePane("CustomizeSheetHost"));
}

ui::Window& SheetHost::window() { return *harness.controller->window(); }

}  // namespace customize_testing
