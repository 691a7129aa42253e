// Copying a source's files into a home: a link planted in the home is not
// followed (nothing is written where it points), and links in the source are
// not copied.

#include "support/TempRoot.h"

#include "platform/services/migration/MigrationTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using platform::services::migration::MigrationTree;

TEST(MigrationTreeTest, ALinkPlantedInTheHomeIsNotFollowed) {
    testing_support::TempRoot root;
    root.write("/srv/migration/pc/Users/ada/Documents/letter.txt", "hello");
    root.write("/srv/migration/pc/Users/ada/Music/song.raw", "la la");
    root.write("/home/ada/.keep", "");
    root.write("/elsewhere/.keep", "");
    std::filesystem::create_symlink(root / "/elsewhere", root / "/home/ada/Documents");
    std::filesystem::create_symlink(root / "/etc/passwd", root / "/srv/migration/pc/Users/ada/passwd-link");

    auto result = MigrationTree::copy(root / "/srv/migration/pc/Users/ada", root / "/home/ada", ::getuid(), ::getgid(),
                                      [](std::int64_t) { return true; });
    EXPECT_FALSE(root.exists("/elsewhere/letter.txt")) << "nothing is written through the link";
    EXPECT_FALSE(result.errors.empty());
    EXPECT_EQ(root.read("/home/ada/Music/song.raw"), "la la") << "the rest is copied";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "/home/ada/passwd-link")));
    EXPECT_FALSE(result.warnings.empty());
    EXPECT_EQ(MigrationTree::size(root / "/srv/migration/pc/Users/ada").bytes, 10);
}

}  // namespace
