// The daemon's files: the answers and its own state are read once and again
// only when they change, a damaged file is kept aside before it is replaced,
// and one that cannot be kept aside is never replaced.

#include "support/TempRoot.h"

#include "platform/foundation/PropertyList.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/prefs/Preferences.h"
#include "platform/services/sysadmin/MachineSettings.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace platform;
using namespace platform::services::sysadmin;

namespace {

constexpr const char* kAnswers = "/var/lib/arvenel/services/corvane.hxsystemadministration.plist";
constexpr const char* kState = "/var/lib/arvenel/services/state/corvane.hxsystemadministration.plist";
constexpr const char* kDamaged = "<?xml version=\"1.0\"?><plist><dict><key>Cut";

std::string plistOf(const Value& value) { return plist::serialize(value); }

TEST(SysadminFiles, TheAnswersFollowEveryChangeOfTheFile) {
    testing_support::TempRoot root;
    root.write(kAnswers, plistOf(Value::dictionary({{"TimeServer", "one.example"}})));
    EXPECT_EQ(SysadminAnswers::string("TimeServer", ""), "one.example");

    // Replaced (a new file), or rewritten in place at once with the same
    // size, or deleted: each version is read.
    auto replacement = root.write("/tmp/answers", plistOf(Value::dictionary({{"TimeServer", "two.example"}})));
    std::filesystem::rename(replacement, root / kAnswers);
    EXPECT_EQ(SysadminAnswers::string("TimeServer", ""), "two.example");
    root.write(kAnswers, plistOf(Value::dictionary({{"TimeServer", "six.example"}})));
    EXPECT_EQ(SysadminAnswers::string("TimeServer", ""), "six.example");
    std::filesystem::remove(root / kAnswers);
    EXPECT_EQ(SysadminAnswers::string("TimeServer", "fallback"), "fallback");
}

TEST(SysadminFiles, ADamagedStateFileIsKeptAsideBeforeTheNextChange) {
    testing_support::TempRoot root;
    root.write(kState, kDamaged);
    SysadminState state;
    EXPECT_FALSE(state.value("TestingMode"));
    ASSERT_TRUE(state.set("TestingMode", Value(true)));
    EXPECT_EQ(root.read(std::string(kState) + ".corrupt"), kDamaged);
    EXPECT_EQ(state.value("TestingMode"), Value(true));
}

TEST(SysadminFiles, AStateFileThatCannotBeKeptAsideIsNotReplaced) {
    testing_support::TempRoot root;
    root.write(kState, kDamaged);
    // Something that is no file stands where the copy would go.
    root.write(std::string(kState) + ".corrupt/blocker", "");
    SysadminState state;
    EXPECT_FALSE(state.set("TestingMode", Value(true)));
    EXPECT_EQ(root.read(kState), kDamaged);

    // Once the way is clear the change goes through, the damage kept aside.
    std::filesystem::remove_all(root / (std::string(kState) + ".corrupt"));
    root.write(kState, kDamaged);  // a new version of the file: read again
    EXPECT_TRUE(state.set("TestingMode", Value(true)));
    EXPECT_EQ(root.read(std::string(kState) + ".corrupt"), kDamaged);
}

TEST(SysadminFiles, ADamagedMachinePreferenceIsKeptAsideBeforeItIsReplaced) {
    testing_support::TempRoot root;
    MachineSettings settings;
    Preferences machine(MachineSettings::kTimeDomain, PrefUser::Any, PrefHost::Any);
    auto path = machine.filePath();
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path);
        out << kDamaged;
    }
    ASSERT_TRUE(settings.setTimeServer("time.example"));
    std::ifstream copy(fs::corruptCopyPath(path));
    std::string kept((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, kDamaged);
    Preferences::resetProcessState();
    EXPECT_EQ(Preferences(MachineSettings::kTimeDomain, PrefUser::Any, PrefHost::Any).value("TimeServer"),
              Value("time.example"));
}

}  // namespace
