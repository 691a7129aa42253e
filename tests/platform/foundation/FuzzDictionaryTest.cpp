// The fuzzer's dictionary of the property-list reader offers the header our
// own writer emits, and no other: a header line the writer never makes would
// only steer the fuzzer towards documents this system does not produce.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The dictionary's tokens, unquoted and unescaped; comments and blank lines left out.
std::vector<std::string> dictionaryTokens() {
    std::ifstream file(ARVENEL_SOURCE_DIR "/tests/platform/foundation/fuzz/fuzz_property_list.dict");
    std::vector<std::string> tokens;
    std::string line;
    while (std::getline(file, line)) {
        if (line.size() < 2 || line.front() != '"' || line.back() != '"') continue;
        std::string token;
        for (std::size_t i = 1; i + 1 < line.size(); ++i) {
            if (line[i] == '\\' && i + 2 < line.size()) ++i;
            token += line[i];
        }
        tokens.push_back(token);
    }
    return tokens;
}

TEST(FuzzDictionaryTest, HeaderTokensAreTheOnesOurWriterEmits) {
    const std::string written =
        platform::plist::serialize(platform::Value::dictionary({{"key", platform::Value("value")}}));
    const auto tokens = dictionaryTokens();
    ASSERT_FALSE(tokens.empty());
    int headers = 0;
    for (const std::string& token : tokens) {
        const bool header = token.rfind("<?", 0) == 0 || token.rfind("<!DOCTYPE", 0) == 0 || token.rfind("<plist", 0) == 0;
        if (!header) continue;
        ++headers;
        EXPECT_NE(written.find(token), std::string::npos) << token << " is not in what the writer emits:\n" << written;
    }
    EXPECT_EQ(headers, 2) << "the declaration and the plist element";
}

}  // namespace
