// The hardware class noted to analytics comes from the system-information
// facts of the machine, read through the platform the tasks use.

#include "flow/prelogin/PreloginPlatform.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The rows differ only in the dictionary body; the number expected is the return value of
// hardwareKind(), 0 for an unknown class.
struct HardwareCase {
    const char* what;
    std::optional<std::string> facts;  // the plist's dictionary body; none: no file
    std::int64_t kind;
};

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// MakerProcessor set to true gives 2 even beside a true SecureCoprocessor, SecureCoprocessor alone
// gives 1, and a string in place of a boolean counts as no answer, so 0.
TEST(PreloginHardwareKind, EveryClassComesFromTheSystemInformationFacts) {
    const HardwareCase cases[] = {
        {"no facts at all", std::nullopt, 0},
        {"facts without a class", "<key>ModelName</key><string>Kivo</string>", 0},
        {"neither class", "<key>MakerProcessor</key><false/><key>SecureCoprocessor</key><false/>", 0},
        {"the second class", "<key>SecureCoprocessor</key><true/>", 1},
        {"the maker's processor", "<key>MakerProcessor</key><true/>", 2},
        {"the maker's processor wins", "<key>MakerProcessor</key><true/><key>SecureCoprocessor</key><true/>", 2},
        {"a class that is not a flag", "<key>MakerProcessor</key><string>yes</string>", 0},
    };
    for (const auto& c : cases) {
        // A root for each row keeps the plist of one row from being found by the next.
        testing_support::TempRoot root;
        if (c.facts) root.write("/var/lib/arvenel/services/systeminfo.plist", plist(*c.facts));
        EXPECT_EQ(PreloginPlatform::standard().hardwareKind(), c.kind) << c.what;
    }

    testing_support::TempRoot damaged;
    // The text ends after a key without its value and leaves dict and plist open, so the 0 comes
    // from a file that exists but cannot be parsed, unlike the row without a file.
    damaged.write("/var/lib/arvenel/services/systeminfo.plist", "<plist><dict><key>MakerProcessor</key>");
    EXPECT_EQ(PreloginPlatform::standard().hardwareKind(), 0) << "a damaged file knows nothing";
}

}  // namespace
