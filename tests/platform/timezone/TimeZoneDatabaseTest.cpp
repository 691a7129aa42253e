// The zones of the tz database: the list read from zone1970.tab, the names
// that may exist, the search by city, and the writer of the machine's zone.

#include "platform/timezone/TimeZoneDatabase.h"
#include "platform/timezone/TimeZoneWriter.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using platform::timezone::TimeZoneDatabase;
using platform::timezone::TimeZoneWriter;

// A zone folder of our own: two listed zones with compiled files, and a file
// that is not a compiled zone.
class ZoneFolder {
public:
    // Two of the table's four lines are usable: one is a comment and one lacks its fields. Etc/UTC
    // is compiled but not listed, which keeps being listed and existing apart. tzdata.zi does not
    // begin with TZif as the compiled files do.
    ZoneFolder() {
        write("zone1970.tab",
              "# comment\n"
              "NZ\t-3652+17446\tPacific/Auckland\tmost of New Zealand\n"
              "AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires\tBuenos Aires (BA, CF)\n"
              "XX\tbroken line\n");
        write("Pacific/Auckland", "TZif2 compiled");
        write("America/Argentina/Buenos_Aires", "TZif2 compiled");
        write("Etc/UTC", "TZif2 compiled");
        write("tzdata.zi", "# version 2024a");
    }
    // Opening the stream truncates, so a second write under the same name replaces the file. The
    // temporary stream closes at the end of the statement, so the text can be read back once this
    // returns.
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((root.path() / "zones" / name).parent_path());
        std::ofstream(root.path() / "zones" / name) << text;
    }
    std::filesystem::path folder() const { return root.path() / "zones"; }
    testing_support::TempRoot root;
};

TEST(TimeZoneDatabase, ListsTheZonesOfTheTableWithTheirCities) {
    ZoneFolder zones;
    const auto database = TimeZoneDatabase::load(zones.folder());
    ASSERT_EQ(database.zones().size(), 2u);
    // The order is that of the table, not of the alphabet, which would put America before Pacific.
    // The city matches the last part of the name with the underscore turned into a space.
    EXPECT_EQ(database.zones()[1].name, "America/Argentina/Buenos_Aires");
    EXPECT_EQ(database.zones()[1].city, "Buenos Aires");
    EXPECT_EQ(database.zones()[0].countryCodes, "NZ");
    EXPECT_TRUE(TimeZoneDatabase::load(zones.root.path() / "missing").zones().empty());
}

TEST(TimeZoneDatabase, OnlyWellFormedNamesOfCompiledZonesExist) {
    ZoneFolder zones;
    const auto database = TimeZoneDatabase::load(zones.folder());
    struct Case {
        const char* name;
        bool exists;
    };
    // Several refused names would still lead to something on disk: ../zones/Etc/UTC and Etc//UTC
    // reach the compiled file, and Pacific is a folder. Looking for the path alone is therefore
    // not enough; the form of the name and the kind of file count too.
    const Case cases[] = {
        {"Pacific/Auckland", true}, {"Etc/UTC", true},           {"Pacific/Nowhere", false},
        {"tzdata.zi", false},       {"../zones/Etc/UTC", false}, {"/etc/passwd", false},
        {"Etc//UTC", false},        {"Etc/UTC/", false},         {"Etc/.hidden", false},
        {"", false},                {"Pacific/Auckland\n", false}, {"Pacific", false},
    };
    for (const Case& c : cases) EXPECT_EQ(database.exists(c.name), c.exists) << c.name;
}

TEST(TimeZoneDatabase, CitiesStartingWithTheTextComeFirst) {
    ZoneFolder zones;
    // The new table must be in place before load(). Its rows have no fourth column, which is
    // allowed.
    zones.write("zone1970.tab",
                "AU\t-3352+15113\tAustralia/Sydney\n"
                "PA\t+0858-07932\tAmerica/Panama\n"
                "FR\t+4852+00220\tEurope/Paris\n");
    const auto database = TimeZoneDatabase::load(zones.folder());
    std::vector<std::string> names;
    for (const auto& zone : database.matching("pa")) names.push_back(zone.name);
    EXPECT_EQ(names, (std::vector<std::string>{"America/Panama", "Europe/Paris"}));
    // Here the text matches the region in Europe/Paris, not the city, and the case of the letters
    // does not matter.
    EXPECT_EQ(database.matching("europe").size(), 1u);
    EXPECT_TRUE(database.matching("zz").empty());
}

TEST(TimeZoneWriter, WritesTheNameAndTheLinkUnderTheRootReplacingThePreviousOnes) {
    ZoneFolder zones;
    // The second round finds the file and the link of the first already there, so it passes only
    // if both are replaced. read_symlink() gives the link's own target without following it.
    for (const char* zone : {"Pacific/Auckland", "Etc/UTC"}) {
        ASSERT_TRUE(TimeZoneWriter::write(zone, zones.folder() / zone));
        EXPECT_EQ(zones.root.read("/etc/timezone"), std::string(zone) + "\n");
        EXPECT_EQ(std::filesystem::read_symlink(zones.root / "/etc/localtime"), zones.folder() / zone);
    }
}

}  // namespace
