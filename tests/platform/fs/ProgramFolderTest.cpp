#include "platform/fs/ProgramFolder.h"

#include <gtest/gtest.h>

namespace {

// The programs of a build lie in its bin/ folder, this test among them: the
// files built with a program are found from that folder.
TEST(ProgramFolder, IsTheFolderOfTheRunningProgramsFile) {
    const auto folder = platform::fs::programFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_TRUE(std::filesystem::equivalent(*folder, ARVENEL_BINARY_DIR "/bin"));
    EXPECT_TRUE(std::filesystem::exists(*folder / "test_platform_fs"));
}

}  // namespace
