// The source picker's pure helpers as tables: the detail transformers (dated
// backups today, yesterday and earlier, a backup image's finding progress,
// greyed ineligible backups, state errors, interface names and connection
// symbols), the connect-to-server address reading, the detail table's width
// and the server-deprecation test.

#include "FakeSourceScanner.h"

#include "migration/source/SelectSourceViewController.h"
#include "migration/source/ServerAddress.h"
#include "migration/source/SourceDetailTransformers.h"
#include "migration/source/SourceStrings.h"

#include <gtest/gtest.h>

namespace {

using source_testing::sourceValue;
using platform::Date;
using platform::Value;

std::string text(const char* key) { return SourceStrings::localized(key); }

// Noon of 16 December 2026 in local time.
Date noonToday() {
    std::tm parts{};
    parts.tm_year = 126;
    parts.tm_mon = 11;
    parts.tm_mday = 16;
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    return Date::fromUnixSeconds(static_cast<double>(std::mktime(&parts)));
}

SourceDetailClock fixedClock() {
    SourceDetailClock clock;
    clock.now = [] { return noonToday(); };
    clock.fullDate = [](Date d) { return "DATE@" + std::to_string(static_cast<long>(d.unixSeconds())); };
    clock.fullTime = [](Date d) { return "TIME@" + std::to_string(static_cast<long>(d.unixSeconds())); };
    clock.longDateFullTime = [](Date d) { return "LONG@" + std::to_string(static_cast<long>(d.unixSeconds())); };
    return clock;
}

Value datedBackup(double secondsBeforeNoon) {
    return Value::dictionary({{"backup_date", Date::fromUnixSeconds(noonToday().unixSeconds() - secondsBeforeNoon)},
                              {"mount_point", "/Volumes/Backups"}});
}

TEST(SourceDetailTransformersTest, DatedBackupsNameTheirDayOrDateAndShowTheirTime) {
    const auto clock = fixedClock();
    struct Case {
        const char* what;
        double before;
        std::string dayWord;
        bool showsDate;
    };
    const std::vector<Case> cases = {
        {"made this morning", 3 * 3600, text("DAY_IS_TODAY"), false},
        {"made yesterday", 86400, text("DAY_WAS_YESTERDAY"), false},
        {"made two days ago", 2 * 86400, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Value record = datedBackup(c.before);
        const Date made = *record.find("backup_date")->dateValue();
        const std::string date = c.showsDate ? clock.fullDate(made) : std::string();
        auto name = SelectSourceDetailDisplayNameTransformer::transformedValue(SourceDetailItem(record), clock);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text, SourceStrings::formatted("BACKWELL_DATED_BACKUP_LABEL", {c.dayWord, date}));
        auto state = SelectSourceDetailDisplayStateTransformer::transformedValue(SourceDetailItem(record), clock);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->text, SourceStrings::formatted("BACKWELL_DATED_BACKUP_LABEL", {"", clock.fullTime(made)}));
        EXPECT_EQ(SelectSourceDetailImageTransformer::transformedValue(SourceDetailItem(record)), "folder.library");
    }
    EXPECT_FALSE(SelectSourceDetailDisplayNameTransformer::transformedValue(SourceDetailItem{}, clock));
    EXPECT_FALSE(SelectSourceDetailDisplayStateTransformer::transformedValue(SourceDetailItem{}, clock));
}

TEST(SourceDetailTransformersTest, ABackupImageShowsItsUnlockMountingAndFindingProgress) {
    struct Case {
        const char* what;
        Value source;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"encrypted and locked", sourceValue("img", 8, 0, {{"Encrypted", true}}), text("BACKUP_SOURCE_CLICK_TO_UNLOCK")},
        {"plain and unmounted", sourceValue("img", 8, 0), ""},
        {"mounting", sourceValue("img", 8, 2), text("BACKUP_SOURCE_CONNECT_SHEET_MOUNTING")},
        {"3 of 5 found", sourceValue("img", 8, 3, {{"FoundSystems", 3}, {"TotalSystems", 5}}),
         SourceStrings::formatted("BACKED_UP_VOLUME_FOUND_SOME_AND_STILL_FINDING_FORMAT", {"3", "5"})},
        {"5 of 5 found", sourceValue("img", 8, 3, {{"FoundSystems", 5}, {"TotalSystems", 5}}),
         SourceStrings::formatted("BACKED_UP_VOLUME_FOUND_ALL_FORMAT", {"5"})},
        {"mounted, none found, no error", sourceValue("img", 8, 3), text("BACKUP_SOURCE_CONNECT_SHEET_MOUNTING")},
        {"mounted, none found, no volumes", sourceValue("img", 8, 3, {{"StateError", 4}}), text("NO_VOLUMES_FOUND_ERROR")},
        {"wrong password", sourceValue("img", 8, 4, {{"StateError", 2}}), text("MOUNT_FAILED_AUTHENTICATION_ERROR")},
        {"failed without error", sourceValue("img", 8, 4), ""},
        {"its own state text wins", sourceValue("img", 8, 4, {{"StateError", 2}, {"StateText", "Busy"}}), "Busy"},
        {"another kind has no state line", sourceValue("disk", 0, 3), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto state = SelectSourceDetailDisplayStateTransformer::transformedValue(
            SourceDetailItem(MigrationSourceSystem::fromValue(c.source)));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->text, c.expected);
    }
}

TEST(SourceDetailTransformersTest, AnIneligibleBackupIsGreyedAsSystemAndVolume) {
    auto backup = MigrationSourceSystem::fromValue(sourceValue(
        "b", 5, 3,
        {{"Backup", true}, {"Ineligible", true}, {"SystemName", "Ada's computer"}, {"VolumeName", "Data"},
         {"IneligibilityReason", "TOO_OLD"}, {"BackupDate", noonToday()}}));
    auto name = SelectSourceDetailDisplayNameTransformer::transformedValue(SourceDetailItem(backup), fixedClock());
    EXPECT_EQ(name, (SourceDetailText{"Ada's computer (Data)", true}));
    auto state = SelectSourceDetailDisplayStateTransformer::transformedValue(SourceDetailItem(backup), fixedClock());
    EXPECT_EQ(state, (SourceDetailText{SourceStrings::formatted("BACKWELL_VOLUME_LABEL", {fixedClock().longDateFullTime(noonToday())}), true}));
    // The reason is the key itself, unlocalised; other sources have none.
    EXPECT_EQ(SelectSourceDetailIneligibilityDescriptionTransformer::transformedValue(SourceDetailItem(backup)), "TOO_OLD");
    EXPECT_FALSE(SelectSourceDetailIneligibilityDescriptionTransformer::transformedValue(
        SourceDetailItem(MigrationSourceSystem::fromValue(sourceValue("d", 0)))));
}

TEST(SourceDetailTransformersTest, StateErrorsInterfaceNamesAndConnectionSymbols) {
    const std::vector<std::pair<Value, std::string>> errors = {
        {Value(0), "Unknown Error"},
        {Value(1), text("MOUNT_FAILED_GENERIC_ERROR")},
        {Value(2), text("MOUNT_FAILED_AUTHENTICATION_ERROR")},
        {Value(3), text("MOUNT_FAILED_SPARSEBUNDLE_BUSY_ERROR")},
        {Value(4), text("NO_VOLUMES_FOUND_ERROR")},
        {Value(5), "Unknown Error"},
        {Value("2"), "Unknown Value"},
        {Value(), "Unknown Value"},
    };
    for (const auto& [code, expected] : errors)
        EXPECT_EQ(SelectSourceDetailStateErrorDescriptionTransformer::transformedValue(code), expected) << code.description();
    EXPECT_FALSE(SelectSourceDetailStateErrorDescriptionTransformer::allowsReverseTransformation());

    const std::vector<std::tuple<std::int32_t, bool, const char*>> interfaces = {
        {0, false, "NETWORK_INTERFACE_NAME_UNKNOWN"},     {1, false, "NETWORK_INTERFACE_NAME_UNKNOWN"},
        {2, false, "NETWORK_INTERFACE_NAME_WIFI"},        {2, true, "NETWORK_INTERFACE_NAME_WLAN"},
        {3, false, "NETWORK_INTERFACE_NAME_ETHERNET"},    {4, false, "NETWORK_INTERFACE_NAME_INDETERMINATE"},
        {5, false, "NETWORK_INTERFACE_NAME_THUNDERBOLT"}, {6, false, "NETWORK_INTERFACE_NAME_LOOPBACK"},
        {7, false, "NETWORK_INTERFACE_NAME_PEERTOPEER"},  {8, false, "NETWORK_INTERFACE_NAME_PEERTOPEER"},
        {-1, false, "NETWORK_INTERFACE_NAME_INDETERMINATE"}, {99, false, "NETWORK_INTERFACE_NAME_INDETERMINATE"},
    };
    for (const auto& [type, wapi, key] : interfaces)
        EXPECT_EQ(MigrationValueTransformer::transformForNetworkInterfaceWithType(type, wapi), text(key)) << type;

    const std::vector<std::pair<std::uint64_t, const char*>> symbols = {
        {0, "arrow.left.and.right"}, {1, "ethernet"}, {2, "wifi"}, {3, "thunderbolt"}, {4, "arrow.left.and.right"}, {77, "arrow.left.and.right"}};
    for (const auto& [family, symbol] : symbols)
        EXPECT_EQ(MigrationValueTransformer::symbolForConnectionFamilyWithType(family), symbol) << family;
}

TEST(ServerAddressTest, TypedAddressesAreTrimmedEncodedAndSplit) {
    struct Case {
        const char* typed;
        bool valid;
        std::string scheme, host, path, forLog;
    };
    const std::vector<Case> cases = {
        {"", false, "", "", "", ""},
        {"   \n\t ", false, "", "", "", ""},
        {"  smb://nas.local/Backups \n", true, "smb", "nas.local", "Backups", "smb://nas.local/Backups"},
        {"nas.local", true, "", "", "nas.local", "nas.local"},
        {"nas.local/Time Backups", true, "", "", "nas.local/Time%20Backups", "nas.local/Time%20Backups"},
        {"smb://nas.local/Ada's Backups", true, "smb", "nas.local", "Ada's%20Backups", "smb://nas.local/Ada's%20Backups"},
        {"smb://ada:hunter2@nas.local/Backups", true, "smb", "nas.local", "Backups", "smb://nas.local/Backups"},
        {"afp://files", true, "afp", "files", "", "afp://files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto address = ServerAddress::read(c.typed);
        ASSERT_EQ(address.has_value(), c.valid);
        if (!address) continue;
        EXPECT_EQ(address->scheme, c.scheme);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->path, c.path);
        EXPECT_EQ(address->forLog(), c.forLog);
        EXPECT_EQ(address->forLog().find("hunter2"), std::string::npos);
    }
    // A bare name takes the probed scheme; with a host the path follows a slash.
    EXPECT_EQ(ServerAddress::read("nas.local/Backups")->completedWith("smb"), "smb://nas.local/Backups");
    EXPECT_EQ(ServerAddress::read("smb://nas.local")->completedWith("afp"), "afp://nas.local/");
    for (const char* scheme : {"smb", "afp", "nfs"}) {
        EXPECT_TRUE(ServerAddress::isShareScheme(scheme)) << scheme;
    }
    for (const char* scheme : {"", "http", "file", "javascript", "SMB2"}) {
        EXPECT_FALSE(ServerAddress::isShareScheme(scheme)) << scheme;
    }
}

TEST(SelectSourceDetailWidthTest, RowsUnder600PointsWidenTheTableFrom286) {
    struct Case {
        const char* what;
        std::vector<double> rows;
        double scroller;
        double expected;
    };
    const std::vector<Case> cases = {
        {"no rows", {}, 15, 286 + 6 + 15},
        {"narrow rows keep the minimum", {100, 285}, 15, 286 + 6 + 15},
        {"the widest row under 600 wins", {320, 599, 400}, 15, 599 + 6 + 15},
        {"rows of 600 or more are ignored", {600, 900, 350}, 15, 350 + 6 + 15},
        {"overlay scrollers add nothing", {350}, 0, 350 + 6},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SelectSourceViewController::detailTableWidth(c.rows, 3, c.scroller), c.expected) << c.what;
}

TEST(SelectSourceAlertTest, TheServerDeprecationTestAndOneDecimalVersions) {
    struct Case {
        const char* what;
        Value source;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"network 10.13 server", sourceValue("n", 10, 0, {{"Version", "10.13"}, {"ClientInstallation", false}}), true},
        {"network 10.13.6 server", sourceValue("n", 10, 0, {{"Version", "10.13.6"}, {"ClientInstallation", false}}), true},
        {"network 10.14 server", sourceValue("n", 10, 0, {{"Version", "10.14"}, {"ClientInstallation", false}}), false},
        {"network 10.12 server", sourceValue("n", 10, 0, {{"Version", "10.12"}, {"ClientInstallation", false}}), false},
        {"network without version", sourceValue("n", 10, 0, {{"ClientInstallation", false}}), false},
        {"network 10.13 client", sourceValue("n", 10, 0, {{"Version", "10.13"}}), false},
        {"disk server of any version", sourceValue("d", 0, 3, {{"Version", "15.1"}, {"ClientInstallation", false}}), true},
        {"disk client", sourceValue("d", 0, 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectSourceViewController::shouldShowServerDeprecationAlertForSystem(*MigrationSourceSystem::fromValue(c.source)),
                  c.expected)
            << c.what;
    EXPECT_EQ(SelectSourceViewController::oneDecimalVersion("14.2.1"), "14.2");
    EXPECT_EQ(SelectSourceViewController::oneDecimalVersion("14.2"), "14.2");
}

}  // namespace
