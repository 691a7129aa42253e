// The migration stand-in's source scanner on its own: what it tells of the
// sources (never a verifier), mounting with and without the right password,
// connections, shares added by address (matched and named without the
// credentials an address may carry), the scheme probe and the recorded
// final selection, and a sources file others may write read as empty.

#include "platform/directory/PasswordVerifier.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/services/migration/MigrationScanner.h"
#include "platform/services/migration/MigrationSources.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using platform::Secret;
using platform::Value;
using platform::services::migration::MigrationScanner;
using platform::services::migration::MigrationSources;

constexpr const char* kImagePassword = "image-pass-53";

class MigrationScannerTest : public ::testing::Test {
public:
    void SetUp() override {
        write(0600);
        scanner.registerOperations(interface, [](const std::string&) {}, [this](const Value& event) { notices.push_back(event); });
    }
    void write(mode_t mode) {
        Value document = Value::dictionary({
            {"Systems",
             Value::array({
                 Value::dictionary({{"Name", "Ada's computer"}, {"Kind", 10}}),
                 Value::dictionary({{"Name", "Far computer"}, {"Kind", 10}, {"Connection", "unreachable"}}),
                 Value::dictionary({{"Name", "Image"},
                                    {"Kind", 8},
                                    {"Encrypted", true},
                                    {"TotalSystems", 2},
                                    {"PasswordVerifier", platform::directory::PasswordVerifier::make(Secret(kImagePassword)).value_or("")},
                                    {"Children", Value::array({Value::dictionary({{"Name", "Inside"}, {"Kind", 5}})})}}),
                 Value::dictionary({{"Name", "Disk"}, {"ID", "file:///Volumes/Disk"}, {"Kind", 0}}),
             })},
            {"Shares", Value::array({Value::dictionary({{"URL", "smb://nas.local/Backups"}, {"Name", "Backups"}})})},
        });
        auto path = root.write("/var/lib/arvenel/services/migration.plist", platform::plist::serialize(document));
        ::chmod(path.c_str(), mode);
    }
    Value system(const std::string& id) {
        const Value all = scanner.systems();
        for (const Value& item : *all.arrayValue()) {
            if (*item.find("ID") == Value(id)) return item;
        }
        return Value();
    }
    std::pair<std::int64_t, std::int64_t> stateOf(const std::string& id) {
        Value s = system(id);
        const Value* error = s.find("StateError");
        return {*s.find("State")->integerValue(), error ? *error->integerValue() : 0};
    }

    testing_support::TempRoot root;
    platform::ipc::ExportedInterface interface{"corvane.platform.Migration"};
    MigrationScanner scanner{std::make_shared<MigrationSources>()};
    std::vector<Value> notices;
};

TEST_F(MigrationScannerTest, SourcesAreDescribedWithoutTheirVerifiers) {
    const Value image = system("Image");
    EXPECT_EQ(*image.find("State"), Value(0));
    EXPECT_EQ(*image.find("Bundle"), Value(true));
    EXPECT_EQ(*image.find("HasAction"), Value(true));
    EXPECT_FALSE(image.find("PasswordVerifier"));
    ASSERT_TRUE(image.find("Children"));
    EXPECT_EQ(*image.find("Children")->arrayValue()->at(0).find("ID"), Value("Inside"));
    EXPECT_EQ(*system("Ada's computer").find("Network"), Value(true));
    EXPECT_EQ(*system("file:///Volumes/Disk").find("Mounted"), Value(true));
    EXPECT_EQ(scanner.systems().description().find("$y$"), std::string::npos);

    // A file others may write is not believed.
    write(0666);
    EXPECT_TRUE(scanner.systems().arrayValue()->empty());
}

TEST_F(MigrationScannerTest, MountingOpensOnlyWithTheRightPasswordAndReachesOnlyReachableComputers) {
    struct Case {
        const char* what;
        std::string id;
        std::optional<Secret> password;
        bool accepted;
        std::pair<std::int64_t, std::int64_t> state;
    };
    const std::vector<Case> cases = {
        {"unknown source", "Nothing", std::nullopt, false, {0, 0}},
        {"image without password", "Image", std::nullopt, true, {4, 2}},
        {"image with a wrong password", "Image", Secret("guess"), true, {4, 2}},
        {"image with its password", "Image", Secret(kImagePassword), true, {3, 0}},
        {"reachable computer", "Ada's computer", std::nullopt, true, {3, 0}},
        {"unreachable computer", "Far computer", std::nullopt, true, {4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        EXPECT_EQ(scanner.mount(c.id, c.password), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(notices.empty());
            continue;
        }
        EXPECT_EQ(stateOf(c.id), c.state);
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(*notices.back().find("Event"), Value("ScannerSystemChanged"));
        EXPECT_EQ(*notices.back().find("System")->find("State"), Value(c.state.first));
    }
    EXPECT_EQ(*system("Image").find("FoundSystems"), Value(2));
    EXPECT_TRUE(scanner.unmount("Image"));
    EXPECT_EQ(stateOf("Image").first, 0);
}

TEST_F(MigrationScannerTest, SharesResolveAgainstTheTableWithoutTheirCredentials) {
    EXPECT_EQ(scanner.probeScheme("nas.local"), "smb");
    EXPECT_EQ(scanner.probeScheme("nas.local/Backups"), "smb");
    EXPECT_EQ(scanner.probeScheme("elsewhere"), "");
    EXPECT_FALSE(scanner.addRemoteShare("smb://elsewhere/Backups"));
    EXPECT_TRUE(notices.empty());

    ASSERT_TRUE(scanner.addRemoteShare("smb://ada:share-pass@nas.local/Backups"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(*notices[0].find("Event"), Value("ScannerSystemAdded"));
    EXPECT_EQ(*notices[0].find("System")->find("ID"), Value("smb://nas.local/Backups"));
    EXPECT_EQ(scanner.systems().description().find("share-pass"), std::string::npos);
    // The same share again adds nothing.
    EXPECT_TRUE(scanner.addRemoteShare("smb://nas.local/Backups"));
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(*system("smb://nas.local/Backups").find("Kind"), Value(6));
}

TEST_F(MigrationScannerTest, TheFinalSelectionIsRecordedForAKnownSourceOnly) {
    EXPECT_FALSE(scanner.setFinalSelection("Nothing"));
    EXPECT_FALSE(platform::fs::readPropertyListFile(MigrationScanner::selectionPath()));
    ASSERT_TRUE(scanner.setFinalSelection("file:///Volumes/Disk"));
    auto recorded = platform::fs::readPropertyListFile(MigrationScanner::selectionPath());
    ASSERT_TRUE(recorded);
    EXPECT_EQ(*recorded->find("FinalSelection"), Value("file:///Volumes/Disk"));
    EXPECT_EQ(*recorded->find("Kind"), Value(0));
    struct stat info {};
    ASSERT_EQ(::stat(MigrationScanner::selectionPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
