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
const platform::Date kOlder = platform::Date::fromUnixSeconds(1780000000);
const platform::Date kNewer = platform::Date::fromUnixSeconds(1790000000);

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
                 Value::dictionary({{"Name", "Alan's backup"},
                                    {"Kind", 5},
                                    {"Version", "14.6"},
                                    {"VolumeName", "System Disk"},
                                    {"MountPoint", "/Volumes/Backups"},
                                    {"DatedBackups", Value::array({Value::dictionary({{"BackupDate", kOlder}}),
                                                                   Value::dictionary({{"BackupDate", kNewer}})})}}),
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

// A backed-up system tells its dated backups newest first; the newest is the
// system itself, an older one becomes a source of its own on request, found
// and chosen by its identifier but never listed. A record that does not match
// one of the system's makes nothing.
TEST_F(MigrationScannerTest, DatedBackupsAreToldNewestFirstAndAnOlderOneIsMadeASource) {
    const Value backup = system("Alan's backup");
    const Value* dated = backup.find("DatedBackups");
    ASSERT_TRUE(dated && dated->arrayValue());
    ASSERT_EQ(dated->arrayValue()->size(), 2u);
    const Value newest = dated->arrayValue()->at(0);
    const Value older = dated->arrayValue()->at(1);
    EXPECT_EQ(*newest.find("backup_date"), Value(kNewer));
    EXPECT_EQ(*newest.find("is_latest"), Value(true));
    EXPECT_EQ(*newest.find("volume_info"), Value("Alan's backup"));
    EXPECT_EQ(*newest.find("mount_point"), Value("/Volumes/Backups"));
    EXPECT_EQ(*older.find("backup_date"), Value(kOlder));
    EXPECT_FALSE(older.find("is_latest"));
    const std::string olderID = *older.find("volume_info")->stringValue();
    EXPECT_NE(olderID, "Alan's backup");

    // The newest is the system as it is.
    EXPECT_EQ(*scanner.createSystemForBackup(newest).find("ID"), Value("Alan's backup"));
    const auto listed = scanner.systems().arrayValue()->size();
    struct Case {
        const char* what;
        const char* key;
        Value value;
    };
    const std::vector<Case> wrong = {
        {"another mount point", "mount_point", Value("/Volumes/Elsewhere")},
        {"another disk", "daDisk_id", Value("disk9s9")},
        {"an unknown backup", "volume_info", Value("Alan's backup@1999-01-01T00:00:00Z")},
        {"no backup named", "volume_info", Value("")},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.what);
        Value record = older;
        record[c.key] = c.value;
        EXPECT_FALSE(scanner.createSystemForBackup(record).find("ID"));
    }
    const Value made = scanner.createSystemForBackup(older);
    ASSERT_TRUE(made.find("ID"));
    EXPECT_EQ(*made.find("ID"), Value(olderID));
    EXPECT_EQ(*made.find("Kind"), Value(5));
    EXPECT_EQ(*made.find("State"), Value(3));
    EXPECT_EQ(*made.find("BackupDate"), Value(kOlder));
    EXPECT_EQ(*made.find("Version"), Value("14.6"));
    EXPECT_FALSE(made.find("DatedBackups"));
    EXPECT_EQ(scanner.systems().arrayValue()->size(), listed);
    // Asked again, the same source.
    EXPECT_EQ(*scanner.createSystemForBackup(older).find("ID"), Value(olderID));
    ASSERT_TRUE(scanner.setFinalSelection(olderID));
    EXPECT_EQ(*platform::fs::readPropertyListFile(MigrationScanner::selectionPath())->find("FinalSelection"), Value(olderID));
}

}  // namespace
