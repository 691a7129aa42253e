// The texts the collector sends in place of numbers, one table per label.

#include "daemons/HXAnalyticsManagerLabels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace labels = HXAnalyticsManagerLabels;

namespace {

// All 64 bits set, 18446744073709551615. Casting -1 to std::uint64_t gives the same value, so the
// -1 row of the primary table and the kHuge check below pass the same argument.
constexpr std::uint64_t kHuge = ~std::uint64_t{0};

// The value is signed so that one row type serves labels taking signed and unsigned numbers; the
// unsigned ones cast it in their lambda. An empty text means the label must return std::nullopt,
// which is different from returning the text "None".
struct Row {
    std::int64_t value;
    std::optional<std::string> text;
};

// std::function converts the result, so a label returning a plain string fits as well as one
// returning an optional. EXPECT_EQ lets the loop go on after a mismatch, and the label's name and
// the value identify the failing row.
void expectTable(const char* what, const std::function<std::optional<std::string>(std::int64_t)>& label,
                 const std::vector<Row>& rows) {
    for (const Row& row : rows) EXPECT_EQ(label(row.value), row.text) << what << " " << row.value;
}

}  // namespace

TEST(HXAnalyticsManagerLabels, SetupTypesAndLaunchReasonsAlwaysHaveAText) {
    // Numbers past the table fall back to the text of 0: both 3 and -1, which the cast turns into
    // the largest unsigned value, give "Pelwick".
    expectTable("primary", [](std::int64_t v) { return labels::primaryType(static_cast<std::uint64_t>(v)); },
                {{0, "Pelwick"}, {1, "MiniDrummet"}, {2, "MigrationDrummet"}, {3, "Pelwick"}, {-1, "Pelwick"}});
    expectTable("secondary", [](std::int64_t v) { return labels::secondaryType(static_cast<std::uint64_t>(v)); },
                {{0, "None"},
                 {1, "FLO"},
                 {2, "ResumeDrummet"},
                 {3, "UserlandMigration"},
                 {4, "ResumeAfterUpdate"},
                 {5, "ResumeAfterMandatoryUpdate"},
                 {6, "ForceMDMEnrollment"},
                 {7, "DeferredMandatoryUpdate"},
                 {8, "LicenseFallback"},
                 {9, "ResumePostUserSessionChange"},
                 {10, "MDMMigration"},
                 {11, "None"}});
    // 19 is the last reason with its own text; 20 is the first past the end and shares "Unknown"
    // with 0.
    expectTable("reason",
                [](std::int64_t v) { return labels::miniDrummetLaunchReason(static_cast<std::uint64_t>(v)); },
                {{0, "Unknown"},
                 {1, "Cirrant Login"},
                 {2, "Cirrant Drive"},
                 {3, "Cirrant Storage Services"},
                 {4, "Incompatible Software"},
                 {5, "Diagnostics & Usage"},
                 {6, "Cirrant Diagnostics"},
                 {7, "Murrin"},
                 {8, "Glimber"},
                 {9, "Corvane Pay"},
                 {10, "Tetherlock"},
                 {11, "Recovery Key Repair"},
                 {12, "Post User Session Change"},
                 {13, "New User"},
                 {14, "Wareport"},
                 {15, "Bastil"},
                 {16, "Intelligence"},
                 {17, "AutoUpdate"},
                 {18, "Dravik"},
                 {19, "NewFeatures"},
                 {20, "Unknown"}});
    // This label gets the number without a cast. Six rows give plain "None", while 6 and 7 keep
    // the origin in the text, so the two kinds must not be merged.
    expectTable("migration", [](std::int64_t v) { return labels::migrationMode(v); },
                {{-1, "None"},
                 {0, "None"},
                 {1, "None"},
                 {2, "To Kivo"},
                 {3, "From Kivo"},
                 {4, "From Windows"},
                 {5, "From Fonira"},
                 {6, "None (originally from Kivo)"},
                 {7, "None (originally from Windows)"},
                 {8, "None"}});
    // kHuge does not fit the signed value of a Row, so the far end of the range is checked by
    // direct calls.
    EXPECT_EQ(labels::primaryType(kHuge), "Pelwick");
    EXPECT_EQ(labels::secondaryType(kHuge), "None");
    EXPECT_EQ(labels::miniDrummetLaunchReason(kHuge), "Unknown");
}

// These labels return no text instead of a fallback, which lets a caller leave the entry out of
// its payload.
TEST(HXAnalyticsManagerLabels, ValuesOutsideTheirTableHaveNoText) {
    expectTable("update", [](std::int64_t v) { return labels::updateType(static_cast<std::uint64_t>(v)); },
                {{0, "None"},
                 {1, "Optional"},
                 {2, "Mandatory"},
                 {3, "MDM"},
                 {4, "Deferred"},
                 {5, "Migration Inline Minor OS"},
                 {6, "Migration Inline Major OS"},
                 {7, std::nullopt}});
    EXPECT_EQ(labels::updateType(kHuge), std::nullopt);
    // Passed without a lambda, since the function can be called with the signed value as it is.
    // The rows at -1 and 5 sit just outside both ends of the table.
    expectTable("deferred mode", labels::deferredMandatoryUpdateMode,
                {{-1, std::nullopt},
                 {0, "Standard"},
                 {1, "Migration"},
                 {2, "MDM"},
                 {3, "Contingency"},
                 {4, "Early"},
                 {5, std::nullopt}});
    expectTable("recovery key", labels::recoveryKeyMethod,
                {{-1, std::nullopt}, {0, "mdm"}, {1, "cloud"}, {2, "manual"}, {3, std::nullopt}});
    expectTable("hardware", labels::hardwareKind,
                {{-1, std::nullopt}, {0, "legacyintel"}, {1, "secureintel"}, {2, "corvanesilicon"}, {3, std::nullopt}});
}
