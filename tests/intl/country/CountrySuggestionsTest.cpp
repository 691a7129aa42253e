// The rules that turn a source's raw country codes into suggestions: aliases,
// validity and the most frequent codes.

#include "intl/country/CountrySuggestions.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::Value;
using Codes = std::vector<std::string>;

// UK is missing here, so an alias has to be replaced before validity is checked. For {"UK", "GB",
// "FR"} that gives GB twice and FR once, and GB wins. With the check first, UK would be dropped
// and GB and FR would tie.
const std::set<std::string> kValid{"CD", "CH", "DE", "FR", "GB", "ME", "RS", "TL"};

// A replacement is either a single string or an array of any length, and the empty array takes the
// code out of the list.
Value aliases() {
    return Value::dictionary({
        {"UK", Value("GB")},
        {"YU", Value::array({"RS", "ME"})},
        {"EU", Value::array({})},
        // An alias whose replacement is itself an alias is not looked up again.
        {"ZZ", Value("UK")},
    });
}

TEST(CountrySuggestions, AliasesAreReplacedInPlaceAndInsertedCodesAreNotLookedUpAgain) {
    struct Case {
        const char* what;
        Codes codes;
        Codes expected;
    };
    const std::vector<Case> cases{
        {"one code for one", {"UK", "FR"}, {"GB", "FR"}},
        {"a list of two, later codes still looked up", {"YU", "UK", "DE"}, {"RS", "ME", "GB", "DE"}},
        {"an empty list removes the code", {"EU", "FR", "EU"}, {"FR"}},
        {"inserted codes stay as they are", {"ZZ", "UK"}, {"UK", "GB"}},
        {"no aliases at all", {"DE", "DE"}, {"DE", "DE"}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The substitution edits the list it is given and the table row is const, so each row
        // works on a copy.
        Codes codes = c.codes;
        CountrySuggestions::substituteAliases(codes, aliases());
        EXPECT_EQ(codes, c.expected);
    }
    Codes untouched{"UK"};
    CountrySuggestions::substituteAliases(untouched, Value());  // a missing resource means no aliases
    EXPECT_EQ(untouched, Codes{"UK"});
}

TEST(CountrySuggestions, TheMostFrequentValidCodesWin) {
    struct Case {
        const char* what;
        std::optional<Codes> codes;
        std::optional<Codes> expected;
    };
    // Codes are counted after replacement and filtering: DE, DE, FR, CH gives DE 2 against 1 and
    // 1, while DE, FR gives 1 each and both stay.
    const std::vector<Case> cases{
        {"one clear winner", Codes{"DE", "DE", "FR", "CH"}, Codes{"DE"}},
        {"a tie keeps both, in the order first seen", Codes{"DE", "FR"}, Codes{"DE", "FR"}},
        {"aliases count as their country", Codes{"UK", "GB", "FR"}, Codes{"GB"}},
        {"invalid codes are dropped before counting", Codes{"QQ", "QQ", "FR"}, Codes{"FR"}},
        {"nothing valid is no suggestion", Codes{"QQ", "EU"}, std::nullopt},
        {"an empty list is no suggestion", Codes{}, std::nullopt},
        {"no list is no suggestion", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides are optionals, so an engaged but empty list would not pass where std::nullopt
        // is expected.
        EXPECT_EQ(CountrySuggestions::mostFrequentCountries(c.codes, aliases(), kValid), c.expected);
    }
}

}  // namespace
