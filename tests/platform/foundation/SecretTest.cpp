/*
 * Checks that a Secret hides its text from fmt and streams while reveal() still returns it, that
 * copies and moves compare by contents, and that clearing overwrites the bytes. The last test
 * covers how Error builds its description and compares.
 */
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>

namespace platform {
namespace {

// At 54 characters this exceeds the inline buffer of the common std::string implementations.
constexpr std::string_view kPassword = "correct horse battery staple, long enough for the heap";

TEST(Secret, NeverPrintsItsBytes) {
    const Secret s(kPassword);
    EXPECT_EQ(fmt::format("{}", s), "<private>");
    // Width applies to the marker, not the password: nine characters padded to twelve gives three
    // leading spaces.
    EXPECT_EQ(fmt::format("password={:>12}", s), "password=   <private>");
    std::ostringstream os;
    os << s;
    EXPECT_EQ(os.str(), "<private>");
    EXPECT_EQ(s.reveal(), kPassword);
}

TEST(Secret, CopiesAndMovesCompareByContents) {
    const Secret a(kPassword);
    Secret b = a;
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Secret("other"));
    EXPECT_NE(a, Secret(kPassword.substr(1)));
    Secret c = std::move(b);
    EXPECT_EQ(c, a);
    EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): a moved-from secret is wiped
    Secret d;
    d = c;
    EXPECT_EQ(d, a);
    d = Secret("short");
    EXPECT_EQ(d.reveal(), "short");
}

TEST(Secret, ClearWipesTheBytesInPlace) {
    Secret s(kPassword);
    // Pointer and length are taken before clear(), because size() is zero afterwards and the loop
    // below would then check nothing.
    const char* bytes = s.reveal().data();
    const std::size_t size = s.size();
    s.clear();
    EXPECT_TRUE(s.empty());
    // The buffer is kept (clear does not give memory back), so it can be read:
    // every byte the password held is now zero.
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], '\0') << "byte " << i;
}

TEST(Error, DescriptionCarriesDomainCodeAndText) {
    const Error plain("corvane.Arvenel.WiFiErrorDomain", -3);
    EXPECT_NE(plain.description().find("corvane.Arvenel.WiFiErrorDomain"), std::string::npos);
    EXPECT_NE(plain.description().find("-3"), std::string::npos);

    // The localized text comes from the dictionary entry stored under
    // kErrorLocalizedDescriptionKey.
    const Error described("domain", 7, Value::dictionary({{kErrorLocalizedDescriptionKey, "The disk is full."}}));
    EXPECT_EQ(described.localizedDescription(), "The disk is full.");
    EXPECT_NE(described.description().find("The disk is full."), std::string::npos);
    EXPECT_EQ(described, Error("domain", 7, Value::dictionary({{kErrorLocalizedDescriptionKey, "The disk is full."}})));
    EXPECT_NE(described, Error("domain", 8));
}

}  // namespace
}  // namespace platform
