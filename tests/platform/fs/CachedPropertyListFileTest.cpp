// A file consulted on every call is read once per version: the same document
// while nothing changed, a new one for every change, and a damaged version
// reported (and kept aside) once, not on every call.

#include "platform/fs/CachedPropertyListFile.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::Value;
namespace pfs = platform::fs;
using namespace std::chrono_literals;

constexpr const char* kFile = "/var/db/answers.plist";

std::size_t fsErrors(const platform::log::Capture& capture) {
    std::size_t count = 0;
    for (const auto& e : capture.entries())
        count += e.subsystem == "arvenel.platform" && e.category == "fs";
    return count;
}

TEST(CachedPropertyListFile, AnUnchangedFileIsNotReadAgain) {
    testing_support::TempRoot root;
    auto path = root.write(kFile, platform::plist::serialize(Value::dictionary({{"A", 1}})));
    pfs::CachedPropertyListFile file({false, Value::Type::Dictionary}, 0ms);
    auto first = file.read(path);
    ASSERT_TRUE(first.value);
    EXPECT_EQ(file.read(path).value.get(), first.value.get());

    // Another version: a new document; another path: that file's.
    auto replacement = root.write("/var/db/next", platform::plist::serialize(Value::dictionary({{"A", 2}})));
    std::filesystem::rename(replacement, path);
    EXPECT_EQ(*file.read(path).value, Value::dictionary({{"A", 2}}));
    auto other = root.write("/var/db/other.plist", platform::plist::serialize(Value::dictionary({{"B", 3}})));
    EXPECT_EQ(*file.read(other).value, Value::dictionary({{"B", 3}}));
    std::filesystem::remove(other);
    EXPECT_FALSE(file.read(other).value);
    EXPECT_EQ(file.read(other).status, pfs::PropertyListReadStatus::Missing);
}

TEST(CachedPropertyListFile, ADamagedVersionIsReportedOnce) {
    testing_support::TempRoot root;
    auto path = root.write(kFile, "<plist><dict><key>Cut");
    pfs::CachedPropertyListFile file({false, Value::Type::Dictionary}, 0ms);
    platform::log::Capture capture;
    for (int call = 0; call < 5; ++call) {
        auto contents = file.read(path);
        EXPECT_FALSE(contents.value);
        EXPECT_EQ(contents.status, pfs::PropertyListReadStatus::Corrupt);
    }
    EXPECT_EQ(fsErrors(capture), 1u);
    EXPECT_TRUE(root.exists(std::string(kFile) + ".corrupt"));
}

TEST(CachedPropertyListFile, AFileTooNewToTellApartIsReadOnEveryCall) {
    testing_support::TempRoot root;
    auto path = root.write(kFile, platform::plist::serialize(Value::dictionary({{"A", 1}})));
    pfs::CachedPropertyListFile file({false, Value::Type::Dictionary});
    EXPECT_EQ(*file.read(path).value, Value::dictionary({{"A", 1}}));
    // Rewritten in place to the same size, within the same tick of file times.
    root.write(kFile, platform::plist::serialize(Value::dictionary({{"A", 7}})));
    EXPECT_EQ(*file.read(path).value, Value::dictionary({{"A", 7}}));
}

}  // namespace
