// The time-zone item: when the pane is skipped, and the marker the hosted
// settings view reads, made safely and never changed once there.

#include "intl/timezone/DateAndTimeManager.h"
#include "intl/timezone/PrefViewController.h"
#include "intl/timezone/TimeZoneFlowItem.h"
#include "intl/timezone/TimeZoneMarker.h"

#include "platform/log/Log.h"
#include "platform/prefpanes/PreferencePaneLoader.h"
#include "platform/ui/View.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {

using P = HXPrimaryType;
using S = HXSecondaryType;

TEST(TimeZoneFlowItem, ThePaneIsSkippedWhenTheZoneIsAutomaticOrInAnotherUsersRun) {
    struct Case {
        bool automatic;
        P primary;
        S secondary;
        bool runs;
        const char* line;
    };
    const Case cases[] = {
        {true, P::Pelwick, S::None, false, "Skipping time zone because automatic time zone setting is already set"},
        {true, P::MiniDrummet, S::ResumePostUserSessionChange, false,
         "Skipping time zone because automatic time zone setting is already set"},
        {false, P::MiniDrummet, S::None, false, "Skipping time zone because we are in non-first user minidrummet"},
        {false, P::MiniDrummet, S::ResumePostUserSessionChange, true, nullptr},
        {false, P::Pelwick, S::None, true, nullptr},
        {false, P::Pelwick, S::ResumePostUserSessionChange, true, nullptr},
    };
    for (const Case& c : cases) {
        platform::log::Capture capture;
        auto manager = std::make_shared<DateAndTimeManager>();
        manager->setAutomaticTimeZoneEnabled(c.automatic);
        TimeZoneFlowItem item(manager, c.primary, c.secondary);
        int replies = 0;
        std::optional<bool> runs;
        item.needsToRun([&](bool answer) {
            ++replies;
            runs = answer;
        });
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(runs, c.runs);
        if (c.line) {
            EXPECT_TRUE(testing_support::logged(capture, c.line)) << c.line;
        }
    }
    // Without a manager the zone is not automatic.
    TimeZoneFlowItem item(nullptr, P::Pelwick, S::None);
    std::optional<bool> runs;
    item.needsToRun([&](bool answer) { runs = answer; });
    EXPECT_EQ(runs, true);
}

TEST(TimeZoneMarker, IsMadeOnceForItsOwnerOnlyAndNeverThroughALink) {
    testing_support::TempRoot root;
    std::filesystem::create_directories(root / "/tmp");
    std::filesystem::permissions(root / "/tmp", std::filesystem::perms(01777));
    const auto marker = root / TimeZoneMarker::kPath;

    EXPECT_EQ(TimeZoneMarker::create(marker), TimeZoneMarker::Outcome::Created);
    EXPECT_EQ(root.read(TimeZoneMarker::kPath), "1");
    struct stat info {};
    ASSERT_EQ(::stat(marker.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    root.write(TimeZoneMarker::kPath, "something else");
    EXPECT_EQ(TimeZoneMarker::create(marker), TimeZoneMarker::Outcome::AlreadyThere);
    EXPECT_EQ(root.read(TimeZoneMarker::kPath), "something else");

    // A link planted at the marker's place leads nowhere new.
    std::filesystem::remove(marker);
    std::filesystem::create_symlink(root / "/victim", marker);
    EXPECT_NE(TimeZoneMarker::create(marker), TimeZoneMarker::Outcome::Created);
    EXPECT_FALSE(root.exists("/victim"));
}

TEST(TimeZoneMarker, AFolderOthersMayWriteWithoutTheStickyBitIsRefused) {
    testing_support::TempRoot root;
    std::filesystem::create_directories(root / "/tmp");
    std::filesystem::permissions(root / "/tmp", std::filesystem::perms(0777));
    EXPECT_EQ(TimeZoneMarker::create(root / TimeZoneMarker::kPath), TimeZoneMarker::Outcome::Refused);
    EXPECT_FALSE(root.exists(TimeZoneMarker::kPath));
    std::filesystem::remove(root / "/tmp");
    std::filesystem::create_directory_symlink(root / "/elsewhere", root / "/tmp");
    EXPECT_EQ(TimeZoneMarker::create(root / TimeZoneMarker::kPath), TimeZoneMarker::Outcome::Refused);
}

// A settings pane that answers the deselect question as told.
class ScriptedPane : public platform::prefpanes::PreferencePane {
public:
    std::shared_ptr<platform::ui::View> mainView() override { return view; }
    void willSelect() override { notices.push_back("willSelect"); }
    void didSelect() override { notices.push_back("didSelect"); }
    UnselectReply shouldUnselect() override { return reply; }
    void willUnselect() override { notices.push_back("willUnselect"); }
    void didUnselect() override { notices.push_back("didUnselect"); }

    std::shared_ptr<platform::ui::View> view = std::make_shared<platform::ui::View>();
    UnselectReply reply = UnselectReply::Now;
    std::vector<std::string> notices;
};

class ScriptedPVC : public PrefViewController {
public:
    std::string preferenceName() const override { return "Test/Scripted"; }
};

// Wakes the object from a "file" whose placeholder sits in `container`.
std::shared_ptr<platform::ui::View> wake(PrefViewController& pvc, platform::ui::View& container) {
    auto placeholder = std::make_shared<platform::ui::View>();
    container.addSubview(placeholder);
    pvc.setLayoutView(placeholder);
    pvc.awakeFromNib();
    return placeholder;
}

TEST(PrefViewController, ThePaneTakesThePlaceholdersPlaceAndClosesOnlyWhenItSaysNow) {
    auto pane = std::make_shared<ScriptedPane>();
    auto& loader = platform::prefpanes::PreferencePaneLoader::shared();
    loader.registerPane("Test/Scripted", [pane] { return pane; });
    for (auto reply : {ScriptedPane::UnselectReply::Cancel, ScriptedPane::UnselectReply::Later,
                       ScriptedPane::UnselectReply::Now}) {
        pane->notices.clear();
        pane->reply = reply;
        auto container = std::make_shared<platform::ui::View>();
        ScriptedPVC pvc;
        wake(pvc, *container);
        EXPECT_EQ(pvc.layoutView(), pane->view);
        ASSERT_EQ(container->subviews().size(), 1u);
        EXPECT_EQ(container->subviews().front(), pane->view);
        const bool closes = reply == ScriptedPane::UnselectReply::Now;
        EXPECT_EQ(pvc.shouldClose(), closes);
        std::vector<std::string> expected{"willSelect", "didSelect"};
        if (closes) expected.insert(expected.end(), {"willUnselect", "didUnselect"});
        EXPECT_EQ(pane->notices, expected);
    }
    loader.registerPane("Test/Scripted", nullptr);
}

TEST(PrefViewController, AMissingPaneLeavesThePlaceholderAndIsLogged) {
    platform::log::Capture capture;
    auto container = std::make_shared<platform::ui::View>();
    ScriptedPVC pvc;
    auto placeholder = wake(pvc, *container);
    EXPECT_EQ(pvc.layoutView(), placeholder);
    EXPECT_EQ(placeholder->superview(), container.get());
    EXPECT_TRUE(testing_support::logged(capture, "Error loading Test/Scripted panel"));
}

}  // namespace
