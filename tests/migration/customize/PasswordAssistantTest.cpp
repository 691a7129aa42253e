// The password assistant's suggestions: the length asked for, only
// characters of its alphabet, a lower-case letter, a capital and a digit in
// each, and no two alike.

#include "platform/directory/PasswordAssistant.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

using platform::directory::PasswordAssistant;

TEST(PasswordAssistant, SuggestionsAreStrongAndDistinct) {
    const auto suggestions = PasswordAssistant::suggestedPasswords(PasswordAssistant::kDefaultLength, 200);
    ASSERT_EQ(suggestions.size(), 200u);
    std::set<std::string> seen;
    const std::string alphabet = PasswordAssistant::kAlphabet;
    for (const auto& suggestion : suggestions) {
        const std::string text(suggestion.reveal());
        EXPECT_EQ(text.size(), 12u);
        EXPECT_EQ(text.find_first_not_of(alphabet), std::string::npos) << text;
        auto has = [&text](int (*kind)(int)) {
            for (char c : text)
                if (kind(static_cast<unsigned char>(c))) return true;
            return false;
        };
        EXPECT_TRUE(has(std::islower) && has(std::isupper) && has(std::isdigit)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(PasswordAssistant::suggestedPasswords(20).at(0).size(), 20u);
    EXPECT_TRUE(PasswordAssistant::suggestedPasswords(2).empty());
}

}  // namespace
