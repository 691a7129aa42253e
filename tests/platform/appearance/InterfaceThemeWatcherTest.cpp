// The theme notice: every change of the stored theme reaches the process's
// observers once, whether this process made it (and announced it itself) or
// another process wrote it and the watcher saw the file change.

#include "platform/appearance/InterfaceTheme.h"
#include "platform/appearance/InterfaceThemeWatcher.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileChangeWatch.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/prefs/Preferences.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

namespace platform::appearance {
namespace {

class InterfaceThemeWatcherTest : public ::testing::Test {
protected:
    InterfaceThemeWatcherTest() { Preferences::setCurrentUserHome("/home/ada"); }
    ~InterfaceThemeWatcherTest() override { Preferences::resetProcessState(); }

    static std::filesystem::path preferencesFile() {
        return Preferences(Preferences::kAnyApplication, PrefUser::Current, PrefHost::Any).filePath();
    }
    // As another process writes it: a new file renamed over the old one.
    static void writeElsewhere(const Value& settings) {
        const auto file = preferencesFile();
        const auto written = file.string() + ".new";
        std::ofstream(written) << plist::serialize(settings);
        std::filesystem::rename(written, file);
    }

    testing_support::TempRoot root_;
};

TEST_F(InterfaceThemeWatcherTest, EachChangeIsAnnouncedOnceWhoeverMadeIt) {
    std::filesystem::create_directories(preferencesFile().parent_path());
    std::atomic<int> notices{0};
    auto observation = NotificationCenter::defaultCenter().addObserver(
        InterfaceTheme::kThemeChangedNotification, DispatchQueue::main(), [&](const Notification&) { ++notices; });
    InterfaceThemeWatcher watcher(DispatchQueue::main());
    ASSERT_TRUE(watcher.isWatching());
    // Tells when the file's change has reached the watches of this process,
    // so that a second notice of an in-process change has had its chance.
    std::atomic<int> fileChanges{0};
    fs::FileChangeWatch probe;
    ASSERT_TRUE(probe.watch(preferencesFile(), "probe"));
    probe.start([&] { ++fileChanges; });

    struct Change {
        const char* what;
        std::function<void()> make;
        int theme;
        bool automatic;
    };
    const Value darkAndAutomatic =
        Value::dictionary({{"InterfaceStyle", "Dark"}, {"InterfaceStyleSwitchesAutomatically", true}});
    const Change changes[] = {
        {"dark, here", [] { InterfaceTheme::setTheme(InterfaceTheme::kDark); }, InterfaceTheme::kDark, false},
        {"automatic, elsewhere", [&] { writeElsewhere(darkAndAutomatic); }, InterfaceTheme::kDark, true},
        {"not automatic, here", [] { InterfaceTheme::setSwitchesAutomatically(false); }, InterfaceTheme::kDark, false},
        {"light, elsewhere", [] { writeElsewhere(Value::dictionary({})); }, InterfaceTheme::kLight, false},
        {"dark, here again", [] { InterfaceTheme::setTheme(InterfaceTheme::kDark); }, InterfaceTheme::kDark, false},
    };
    int expected = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const int seenChanges = fileChanges.load();
        change.make();
        ++expected;
        ASSERT_TRUE(
            testing_support::pumpUntil([&] { return notices.load() >= expected && fileChanges.load() > seenChanges; }));
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(InterfaceTheme::theme(), change.theme);
        EXPECT_EQ(InterfaceTheme::switchesAutomatically(), change.automatic);
        EXPECT_EQ(notices.load(), expected);
    }
    // A last change from elsewhere: every notice of the changes before it has
    // been delivered once its own has.
    writeElsewhere(Value::dictionary({}));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return notices.load() >= expected + 1; }));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(notices.load(), expected + 1);
}

}  // namespace
}  // namespace platform::appearance
