/*
 * Checks what may reach the log from a delegate response. TruncateForLog cuts a text down to its
 * tail, RedactDelegateResponse walks a response and applies that cut to the values under sensitive
 * keys, and ShouldLogDelegateResponses decides from the build record whether responses are logged
 * at all. The redaction cases compare whole values, so they also show that other entries stay as
 * they were.
 */
#include "cloudaccount/support/CirrantLogRedaction.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Value;

TEST(CirrantLogRedaction, TruncationKeepsOnlyTheLastFourCharacters) {
    // A text shorter than four characters shows nothing of itself, while one of exactly four
    // appears in full after the dots. Characters are counted, not bytes: the last row keeps four
    // characters in six bytes.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "..."},
        {"abc", "..."},
        {"abcd", "...abcd"},
        {"secret-token-1234", "...1234"},
        {"caf\xC3\xA9s\xC3\xA9", "...f\xC3\xA9s\xC3\xA9"},  // a character of two bytes stays whole
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TruncateForLog(text), expected) << text;
}

TEST(CirrantLogRedaction, SensitiveValuesAreTruncatedAtEveryDepth) {
    struct Case {
        const char* what;
        Value response;
        Value expected;
    };
    // Keys match in any case but keep their spelling. The four characters kept of the address are
    // ".org", which after the three dots gives "....org". A number under a sensitive key turns
    // into text, 123456 into "...3456", while the status 0 stays a number.
    const std::vector<Case> cases{
        {"a listed key", Value::dictionary({{"auth-token", "abcdefgh"}, {"status", 0}}),
         Value::dictionary({{"auth-token", "...efgh"}, {"status", 0}})},
        {"a listed key in another case", Value::dictionary({{"EMAIL", "ada@example.org"}}),
         Value::dictionary({{"EMAIL", "....org"}})},
        {"any password or token key", Value::dictionary({{"rawPassword", "hunter22"}, {"GsIdmsToken", "T0K3N999"},
                                                          {"pet", "petvalue"}}),
         Value::dictionary({{"rawPassword", "...er22"}, {"GsIdmsToken", "...N999"}, {"pet", "...alue"}})},
        {"a nested dictionary", Value::dictionary({{"delegates", Value::dictionary({{"mapsToken", "map-9876"}})}}),
         Value::dictionary({{"delegates", Value::dictionary({{"mapsToken", "...9876"}})}})},
        {"a dictionary inside an array",
         Value::dictionary({{"devices", Value::array({Value::dictionary({{"phoneNumber", "+64211234567"}})})}}),
         Value::dictionary({{"devices", Value::array({Value::dictionary({{"phoneNumber", "...4567"}})})}})},
        {"a number under a sensitive key", Value::dictionary({{"uri", 123456}}),
         Value::dictionary({{"uri", "...3456"}})},
        {"plain values stay", Value::dictionary({{"name", "Ada"}, {"items", Value::array({1, "two"})}}),
         Value::dictionary({{"name", "Ada"}, {"items", Value::array({1, "two"})}})},
    };
    for (const auto& c : cases) EXPECT_EQ(RedactDelegateResponse(c.response), c.expected) << c.what;
}

TEST(CirrantLogRedaction, ADictionaryUnderASensitiveKeyBecomesTheTailOfItsDescription) {
    const Value inner = Value::dictionary({{"a", "b"}});
    const Value redacted = RedactDelegateResponse(Value::dictionary({{"encodedMetadata", inner}}));
    // Computed rather than spelled out, so the test does not depend on how Value words a
    // dictionary. The inner dictionary is cut as one text, not walked key by key.
    const std::string expected = TruncateForLog(inner.description());
    EXPECT_EQ(redacted, Value::dictionary({{"encodedMetadata", expected}}));
}

TEST(CirrantLogRedaction, TheSeventeenKeysAreListed) {
    // Adding or removing a key has to change this count as well; the loop below checks just four
    // of the names.
    EXPECT_EQ(SensitiveLogKeys().size(), 17u);
    for (const char* key : {"auth-token", "strong-token", "kVarrMetadataEscrowedKeys", "qjeSeekraToken"})
        EXPECT_EQ(SensitiveLogKeys().count(key), 1u) << key;
}

TEST(CirrantLogRedaction, ResponsesAreLoggedOnlyOnInternalBuilds) {
    // Has to exist before the first question, so that the build record is looked for under an
    // empty temporary root and not on the machine running the test.
    testing_support::TempRoot root;
    EXPECT_FALSE(ShouldLogDelegateResponses()) << "no build record: a customer build";
    root.write("/etc/arvenel/build.plist",
               R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>InternalContent</key><true/></dict></plist>)");
    // The same process now gets the other answer, so the first one was not kept for good.
    EXPECT_TRUE(ShouldLogDelegateResponses());
}

}  // namespace
