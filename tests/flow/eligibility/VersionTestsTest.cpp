/*
 * Table-driven checks of three version rules: whether a last-seen version is old enough to offer
 * something again, whether a move between two versions crosses a dot-four release, and whether the
 * system moved up to a newer major version. The first two rules take their versions as arguments.
 * The third takes none, so each of its cases puts the current and previous versions in place
 * first, then checks the result together with the logged line.
 */
#include "EligibilityTestSupport.h"

#include "flow/eligibility/HXVersionTests.h"
#include "flow/state/HXPerUserState.h"

#include <optional>
#include <stdexcept>

namespace {

// No last-seen version is its own case, apart from the empty string; the table expects both to
// offer again.
struct ForceCase {
    std::optional<std::string> lastSeen;
    const char* check;
    bool offerAgain;
};

class ForceUpsellVersion : public ::testing::TestWithParam<ForceCase> {};

TEST_P(ForceUpsellVersion, ComparesWholeNumberComponentsInOrder) {
    const ForceCase& c = GetParam();
    EXPECT_EQ(HXTargetUserShouldForceUpsellBasedOnVersion(c.lastSeen, c.check), c.offerAgain)
        << c.lastSeen.value_or("(nil)") << " against " << c.check;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForceUpsellVersion,
    ::testing::Values(ForceCase{std::nullopt, "10.15.0", true}, ForceCase{"10", "10.15.0", true},
                      ForceCase{"", "10.15.0", true}, ForceCase{"10.14", "10.15.0", true},
                      ForceCase{"10.15", "10.15.0", false}, ForceCase{"11.0", "10.15.0", false},
                      ForceCase{"9.9.9", "10.15.0", true},
                      // Patch numbers are numbers, not decimals: 10.15.10 is the newer.
                      ForceCase{"10.15.10", "10.15.2", false}, ForceCase{"10.15.2", "10.15.10", true},
                      ForceCase{"10.15.2", "10.15.2", false}, ForceCase{"16.0.1", "16.0.0", false},
                      ForceCase{"15.10.0", "15.9.0", false}, ForceCase{"15.9.9", "15.10.0", true},
                      // A last-seen version without a patch number compares major and minor only.
                      ForceCase{"10.15", "10.15.2", false}));

TEST(ForceUpsellVersionCheck, ACheckVersionWithoutThreeComponentsIsAProgrammingError) {
    // The check version is validated even when there is no last-seen version to compare it with.
    // Both too few and too many components throw.
    EXPECT_THROW(HXTargetUserShouldForceUpsellBasedOnVersion(std::nullopt, "10.15"), std::invalid_argument);
    EXPECT_THROW(HXTargetUserShouldForceUpsellBasedOnVersion("10.14", "10.15.0.1"), std::invalid_argument);
}

// Each vector is {major, minor} and needs at least two elements, because the failure message
// indexes both.
struct DotFourCase {
    std::vector<long> previous;
    std::vector<long> current;
    bool crosses;
};

class DotFourRelease : public ::testing::TestWithParam<DotFourCase> {};

TEST_P(DotFourRelease, IsDecidedOnMajorMinorPairs) {
    const DotFourCase& c = GetParam();
    EXPECT_EQ(HXVersionsCrossDotFourRelease(c.previous, c.current), c.crosses)
        << c.previous[0] << "." << c.previous[1] << " -> " << c.current[0] << "." << c.current[1];
}

// A move counts when some x.4 lies above the previous version and at or below the current one.
// From 14.7 to 15.3 there is none, since 14.4 is already behind and 15.4 not yet reached; from
// 15.6 to 26.0 the move passes 16.4.
INSTANTIATE_TEST_SUITE_P(Table, DotFourRelease,
                         ::testing::Values(DotFourCase{{15, 3}, {15, 4}, true}, DotFourCase{{15, 4}, {15, 6}, false},
                                           DotFourCase{{14, 7}, {15, 3}, false}, DotFourCase{{15, 6}, {26, 0}, true},
                                           // Minor 10 comes after minor 4.
                                           DotFourCase{{15, 3}, {15, 10}, true}, DotFourCase{{15, 4}, {15, 10}, false},
                                           DotFourCase{{15, 10}, {16, 3}, false}, DotFourCase{{15, 10}, {16, 4}, true}));

class UpgradedToMajorOS : public EligibilityTest {};

TEST_F(UpgradedToMajorOS, ComparesMajorsAndLogsBothVersions) {
    struct Case {
        const char* current;
        std::optional<std::string> previous;
        bool upgraded;
        const char* line;
    };
    // A missing previous version is logged as 0.0, so 15.1 counts as an upgrade from it. 15.0.1 to
    // 15.1 does not, as only the majors count.
    const Case cases[] = {
        {"15.1", std::nullopt, true, "HXTargetUpgradedToMajorOS: will compare current [15.1] to previous [0.0]"},
        {"15.1", "15.0.1", false, "HXTargetUpgradedToMajorOS: will compare current [15.1] to previous [15.0.1]"},
        {"16.0", "15.7", true, "HXTargetUpgradedToMajorOS: will compare current [16.0] to previous [15.7]"},
        {"10.0", "9.9", true, "HXTargetUpgradedToMajorOS: will compare current [10.0] to previous [9.9]"},
    };
    for (const Case& c : cases) {
        setSystemVersion(c.current);
        HXPerUserState::currentPerUserState().setPreviousSystemVersion(c.previous);
        // Drops what earlier cases logged, so the exact one-line comparison below covers this case
        // alone.
        capture.clear();
        EXPECT_EQ(HXTargetUpgradedToMajorOS(), c.upgraded) << c.line;
        EXPECT_EQ(ruleLines(), std::vector<std::string>{c.line});
    }
}

}  // namespace
