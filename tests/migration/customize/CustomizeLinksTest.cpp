// What the Customize pane takes from and gives to its neighbours: the hub's
// update manager (the deferred update's space, the incoming administrator's
// credentials to install it), the stand-in's source that drops while it is
// customised (the reconnecting alert), and the keyboard and pictures of the
// list (Space on a row, the transfer arrow).

#include "CustomizePaneFixture.h"

#include "migration/customize/CustomizeOutlineView.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileIO.h"
#include "platform/migration/CustomizationClient.h"
#include "platform/migration/MigrationResources.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"

#include <sys/stat.h>

namespace customize_testing {
namespace {

using namespace platform;

// The update manager with a deferred mandatory update when `product` is set.
class UpdateManager : public fakes::FakeSoftwareUpdateManager {
public:
    std::optional<Value> deferredMandatoryUpdateProduct() const override { return product; }
    std::optional<std::int64_t> deferredMandatoryUpdateRequiredDiskSpace() override { return bytes; }
    // Both setters keep what they were given, so a test can tell nothing handed over (an empty
    // optional) from the value that was.
    void setMigrationAdminUsername(std::optional<std::string> name) override { username = std::move(name); }
    void setMigrationAdminPassword(std::optional<Secret> secret) override { password = std::move(secret); }

    std::optional<Value> product;
    std::optional<std::int64_t> bytes;
    std::optional<std::string> username;
    std::optional<Secret> password;
};

// The manager is a public member, so that a test can fill in the pending update before it makes
// the pane.
class UpdatingParent : public RecordingParent {
public:
    std::shared_ptr<SoftwareUpdateManagerProtocol> softwareUpdateManager() const override { return update; }
    std::shared_ptr<UpdateManager> update = std::make_shared<UpdateManager>();
};

class CustomizeLinksTest : public CustomizePaneTest {
public:
    // The pane made as the hub's registration makes it: the update's needs from the hub.
    std::shared_ptr<CustomizeDataController> makeRegisteredPane(Value system) {
        // With the fixture's own two hooks cleared, the update's space and the administrator's
        // credentials have to travel through the parent's update manager, which is what the test
        // looks at.
        auto plain = services();
        plain.deferredUpdateRequiredDiskSpace = nullptr;
        plain.setMigrationAdminCredentials = nullptr;
        MigrationPaneRegistry registry;
        registry.registerFactory(MigrationPaneCustomize, CustomizeDataController::factory(plain));
        pane = std::dynamic_pointer_cast<CustomizeDataController>(
            registry.make(MigrationPaneCustomize, MigrationPaneCreation{parent, std::move(system), true}));
        // The view joins the window only after the pane has told its parent to proceed. A pane of
        // another type, or one that does not get that far in time, gives null, and the caller's
        // ASSERT_TRUE stops the test there.
        if (!pane || !pumpUntil([this] { return parent->proceeds > 0; })) return nullptr;
        host.harness.pane()->sharedView()->addSubview(pane->view());
        // Sizing goes on after the pane is up; the space summary is compared only once the
        // selected items have their sizes.
        pumpUntil([this] { return page().sizing() && !page().sizing()->selectedItemsStillSizing(); });
        pump();
        return pane;
    }

    // The served source drops once sized; `returns` is the file's "Reconnect".
    void sourceDrops(bool returns) {
        // The file the service was set up with is read, changed and written back whole, so the
        // source's users and names stay as MigrationSource wrote them. The tests call this before
        // they make the pane.
        const auto path = host.harness.root.path() / "var/lib/arvenel/services/migration.plist";
        auto file = fs::readFile(path, false, nullptr);
        auto read = file ? plist::parse(std::string(file->begin(), file->end())) : std::nullopt;
        Value contents = read ? *read : Value(Dictionary{});
        auto& systems = *contents.dictionaryValue()->at("Systems").arrayValue();
        // insert_or_assign lets one test call this twice: the second call replaces the earlier
        // values instead of keeping them, as when the reconnecting test goes from false to true.
        for (auto& system : systems) system.dictionaryValue()->insert_or_assign("Connection", Value("drops"));
        // The Hooks dictionary is replaced as a whole, so after this call Reconnect is its only
        // entry.
        contents.dictionaryValue()->insert_or_assign("Hooks", Value::dictionary({{"Reconnect", returns}}));
        host.harness.root.write("/var/lib/arvenel/services/migration.plist", plist::serialize(contents));
        ::chmod(path.c_str(), 0600);
    }
};

TEST_F(CustomizeLinksTest, DeferredUpdateSpaceAndTheIncomingAdministratorGoToTheHubsUpdateManager) {
    struct Case {
        const char* name;
        bool pending;
        bool handedOver;
        const char* summaryEnd;
    };
    // The two cases differ in whether the manager has a product and a size. 2,000,000,000 bytes
    // read as "2 GB" because the texts count in decimal units.
    const std::vector<Case> cases{
        {"a deferred update pending", true, true, " A required system update also needs 2 GB."},
        {"no deferred update", false, false, "available after the transfer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto updating = std::make_shared<UpdatingParent>();
        if (c.pending) {
            updating->update->product = Value::dictionary({{"Identifier", "deferred"}});
            updating->update->bytes = 2'000'000'000;
        }
        // The pane is created with the fixture's `parent`, so the parent with the update manager
        // has to be in place before makeRegisteredPane runs.
        parent = updating;
        ASSERT_TRUE(makeRegisteredPane(sourceSystem(kSource, 1, {sourceUser("ada", "Ada Lovelace", true)})));
        // The update's need is kept aside from the free space and ends the summary.
        EXPECT_EQ(page().sizing()->deferredUpdateBytes(), c.pending ? 2'000'000'000 : 0);
        const std::string summary = page().spaceSummaryTextAdvanced();
        // Only the end of the summary is compared, by cutting off as many characters as the
        // expected ending has; the text before it depends on the free space.
        EXPECT_EQ(summary.substr(summary.size() - std::string(c.summaryEnd).size()), c.summaryEnd) << summary;
        EXPECT_FALSE(pane->canProceed());  // the password view for ada
        // Ada is the only incoming user and an administrator, so hers is the one password view.
        // Setting the password does not refresh the page by itself here:
        // updateAcceptActionAvailable is called before the next canProceed, which hands name and
        // password to the manager when an update is pending.
        page().adminUserPasswordList().front()->setClearPassword(Secret("ada new pass"));
        page().updateAcceptActionAvailable();
        EXPECT_FALSE(pane->canProceed());  // the chain
        EXPECT_EQ(updating->update->username, c.handedOver ? std::optional<std::string>("ada") : std::nullopt);
        EXPECT_EQ(updating->update->password.has_value(), c.handedOver);
        if (c.handedOver) {
            EXPECT_EQ(updating->update->password->reveal(), "ada new pass");
        }
        // The pane is left, released and the loop pumped before the next case replaces the parent,
        // so that no work of the old pane runs into the new one.
        pane->exitingThisPane();
        pane.reset();
        pump();
    }
}

TEST_F(CustomizeLinksTest, ASourceThatDropsWhileCustomisedShowsTheReconnectingAlertUntilItIsBack) {
    // It stays away: the alert stays and its Cancel Transfer cancels through the pane.
    sourceDrops(false);
    ASSERT_TRUE(makePane(scannedSource()));
    // The alert object can exist before it is on screen, as the next test shows, so both are
    // waited for.
    ASSERT_TRUE(pumpUntil([this] { return page().reconnectAlert() && page().reconnectAlert()->isShown(); }));
    auto alert = page().reconnectAlert();
    EXPECT_EQ(alert->messageText(), "The source is not available");
    EXPECT_EQ(alert->buttons().front()->title(), "Cancel Transfer");
    // The click goes through the button's own action, so the parent's cancel count proves the
    // whole way from the alert through the pane.
    alert->buttons().front()->performClick();
    pump();
    EXPECT_EQ(parent->cancels, 1);
    EXPECT_TRUE(logContains("drops while it is customised, as its file asks"));
    pane->exitingThisPane();
    pane.reset();
    pump();

    // It comes back: the alert goes away by itself.
    parent = std::make_shared<RecordingParent>();
    // The new parent starts with no cancels, so the last check of this test speaks for the second
    // half alone.
    sourceDrops(true);
    ASSERT_TRUE(makePane(scannedSource()));
    // The alert may come and go between two polls, so its removal is awaited through the log and
    // not by watching the alert itself.
    EXPECT_TRUE(pumpUntil([this] { return logContains("Customization: Tore down alert for reconnecting with Source"); }));
    pump();
    EXPECT_TRUE(logContains("Customization: Displaying alert for reconnecting with Source"));
    EXPECT_FALSE(page().reconnectAlert());
    EXPECT_EQ(parent->cancels, 0);
}

TEST_F(CustomizeLinksTest, ASourceLostBeforeThePageIsOnScreenIsToldWhenItShows) {
    MigrationPaneRegistry registry;
    registry.registerFactory(MigrationPaneCustomize, CustomizeDataController::factory(services()));
    pane = std::dynamic_pointer_cast<CustomizeDataController>(
        registry.make(MigrationPaneCustomize, MigrationPaneCreation{parent, servedSource(), true}));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pumpUntil([this] { return parent->proceeds > 0; }));
    // The pane's view is in no window yet, so the alert is created and held back: it exists but is
    // not shown until the view is added below.
    pane->displayAlertForLosingSourceDisk(true);
    auto alert = page().reconnectAlert();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->isShown());
    host.harness.pane()->sharedView()->addSubview(pane->view());
    ASSERT_TRUE(pumpUntil([alert] { return alert->isShown(); }));
    // A second appearance shows nothing new.
    page().viewDidAppear();
    // The same pointer proves that the second appearance kept the alert and did not build another.
    EXPECT_EQ(page().reconnectAlert(), alert);
    // False means the source is back, and it takes the alert away.
    pane->displayAlertForLosingSourceDisk(false);
    EXPECT_FALSE(page().reconnectAlert());
}

TEST_F(CustomizeLinksTest, SpaceOnARowSwitchesItsItemAndTheArrowPointsTheReadingWay) {
    ASSERT_TRUE(makePane(servedSource()));
    auto* outline = dynamic_cast<CustomizeOutlineView*>(host.harness.driver.findOrNull(MigrationCustomizeViewController::kOutline));
    ASSERT_TRUE(outline);
    auto ada = page().customizeTree()->userNodes().front();
    ASSERT_EQ(ada->representedUser()->name(), "ada");
    const auto total = *page().sizing()->totalSize();
    // Right opens ada's row; Down reaches its first item; Space leaves it out, and again puts it back.
    long row = -1;
    // Rows identify their items by the node's address, so ada's row is found by comparing
    // pointers, not by counting on a fixed position.
    for (long r = 0; r < outline->numberOfRows(); ++r)
        if (outline->itemAtRow(r) == ada.get()) row = r;
    ASSERT_GE(row, 0);
    outline->selectRow(row);
    EXPECT_TRUE(outline->keyDown(ui::Event::keyDown(ui::Key::Right)));
    EXPECT_TRUE(outline->keyDown(ui::Event::keyDown(ui::Key::Down)));
    auto item = ada->children().front();
    ASSERT_EQ(outline->selectedItem(), item.get());
    EXPECT_TRUE(outline->keyDown(ui::Event::keyDown(ui::Key::Space)));
    pump();
    EXPECT_FALSE(item->userSelected());
    EXPECT_LT(*page().sizing()->totalSize(), total);
    // The first press came as a key code and this one as the typed character; the outline has to
    // take both as the same command.
    EXPECT_TRUE(outline->keyDown(ui::Event::keyDown(" ")));
    pump();
    EXPECT_TRUE(item->userSelected());
    // The total returns to the exact starting value, so switching an item off and on again leaves
    // no remainder in the sizes.
    EXPECT_EQ(*page().sizing()->totalSize(), total);
    // Nothing selected: Space is not the outline's.
    outline->deselectAll();
    // False tells the caller that the key was not used, so it can go on to another handler.
    EXPECT_FALSE(outline->keyDown(ui::Event::keyDown(ui::Key::Space)));

    auto* arrow = dynamic_cast<ui::ImageView*>(host.harness.driver.findOrNull(MigrationCustomizeViewController::kTransferArrow));
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->image().name(), migration::MigrationResources::kTransferArrow);
    EXPECT_FALSE(migration::MigrationResources::imageNamed("no such image"));
    // A right-to-left language gets the mirrored arrow.
    auto* application = ui::Application::current();
    ASSERT_TRUE(application);
    application->layoutDirection.set(ui::LayoutDirection::RightToLeft);
    // This second controller is never put in a window; it exists only so that its view is built
    // while the direction is right to left.
    auto rtl = MigrationCustomizeViewController::initWithSpinnerHandler({}, nullptr, {}, services());
    auto view = rtl->view();
    // The direction belongs to the whole application, so it is put back as soon as the view is
    // built. The mirrored image has been chosen by then and stays.
    application->layoutDirection.set(ui::LayoutDirection::LeftToRight);
    // The view hangs in no window the driver looks through, so the test walks the subviews itself,
    // depth first. The function refers to itself by reference and must not outlive this scope.
    std::function<ui::ImageView*(ui::View&)> findArrow = [&findArrow](ui::View& v) -> ui::ImageView* {
        if (v.accessibilityIdentifier() == MigrationCustomizeViewController::kTransferArrow)
            return dynamic_cast<ui::ImageView*>(&v);
        for (const auto& child : v.subviews())
            if (auto* found = findArrow(*child)) return found;
        return nullptr;
    };
    auto* mirrored = findArrow(*view);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->image().name(), migration::MigrationResources::kTransferArrowRightToLeft);
}

}  // namespace
}  // namespace customize_testing

namespace customize_testing {
namespace {

TEST_F(CustomizeLinksTest, ThePickersRecordWithoutUsersGetsThemFromTheFramework) {
    // The source picker names the source; the framework's record holds its users.
    ASSERT_TRUE(makePane(Value::dictionary({{"ID", kSource}, {"Name", kSource}, {"Kind", 1}, {"State", 3}})));
    std::vector<std::string> users;
    for (const auto& node : page().customizeTree()->userNodes()) users.push_back(node->representedUser()->name());
    EXPECT_EQ(users, (std::vector<std::string>{"ada", "grace", "linus"}));
    // Ada's 17,357 bytes and grace's 8 make 17,365; linus has an empty folder and adds nothing.
    EXPECT_EQ(*page().sizing()->totalSize(), 17357 + 8);
}

}  // namespace
}  // namespace customize_testing
