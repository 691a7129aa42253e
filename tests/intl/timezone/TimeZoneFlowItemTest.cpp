// The time-zone item: when the pane is skipped, and the marker the hosted
// settings view reads, made safely and never changed once there.

#include "intl/timezone/DateAndTimeManager.h"
#include "intl/timezone/PrefViewController.h"
#include "intl/timezone/TimeZoneFlowItem.h"
#include "intl/timezone/TimeZoneMarker.h"

#include "platform/log/Log.h"
#include "platform/prefpanes/PreferencePaneLoader.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using P = HXPrimaryType;
using S = HXSecondaryType;

// Checks what the time-zone step rests on: the item's decision to run, the marker file, and the
// controller that puts a settings pane where a placeholder view stood. The item is asked directly,
// with the automatic setting and setup types given by a table. The marker tests work on real files
// under a temporary root, arranging modes, owners and file kinds before each create and looking at
// the path afterwards. The controller tests register a pane with the shared loader, wake a
// controller on a placeholder, then read the view tree, the pane's notices and the path Tab takes.
// The loader outlives a test, so each registration is undone at the end.
TEST(TimeZoneFlowItem, ThePaneIsSkippedWhenTheZoneIsAutomaticOrInAnotherUsersRun) {
    struct Case {
        bool automatic;
        P primary;
        S secondary;
        bool runs;
        const char* line;
    };
    // The automatic setting is decided first: the second case would run if the zone were not
    // automatic, as the fourth shows. After that, MiniDrummet runs when resuming after the user
    // session change and is skipped otherwise, while Pelwick runs either way. A null line means
    // that no log text is checked.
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
        // A new capture for each case, so a skip line from an earlier one cannot count.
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
        // Compared as an optional, so a missing reply differs from false and fails the skipped
        // cases too.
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
    // Set explicitly, because the umask may strip bits when the folder is made. 01777 lets
    // everyone write, but the sticky bit keeps users from removing or renaming each other's files.
    std::filesystem::permissions(root / "/tmp", std::filesystem::perms(01777));
    const auto marker = root / TimeZoneMarker::kPath;

    EXPECT_EQ(TimeZoneMarker::create(marker), TimeZoneMarker::Outcome::Created);
    EXPECT_EQ(root.read(TimeZoneMarker::kPath), "1");
    struct stat info {};
    ASSERT_EQ(::stat(marker.c_str(), &info), 0);
    // The mask drops the file-type bits and keeps the permission and special bits, so the mode
    // must be exactly 0600: read and write for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // Different content from what create writes, so an overwrite would show.
    root.write(TimeZoneMarker::kPath, "something else");
    EXPECT_EQ(TimeZoneMarker::create(marker), TimeZoneMarker::Outcome::AlreadyThere);
    EXPECT_EQ(root.read(TimeZoneMarker::kPath), "something else");

    // A link planted at the marker's place leads nowhere new.
    std::filesystem::remove(marker);
    // The target does not exist. Had create followed the link, it would have made /victim, so the
    // absence of that file is the real check; any outcome other than Created is accepted.
    std::filesystem::create_symlink(root / "/victim", marker);
    EXPECT_NE(TimeZoneMarker::create(marker), TimeZoneMarker::Outcome::Created);
    EXPECT_FALSE(root.exists("/victim"));
}

TEST(TimeZoneMarker, AFolderOthersMayWriteWithoutTheStickyBitIsRefused) {
    testing_support::TempRoot root;
    std::filesystem::create_directories(root / "/tmp");
    // Without the sticky bit any user could remove or swap the marker, so create must decline
    // before leaving a file behind.
    std::filesystem::permissions(root / "/tmp", std::filesystem::perms(0777));
    EXPECT_EQ(TimeZoneMarker::create(root / TimeZoneMarker::kPath), TimeZoneMarker::Outcome::Refused);
    EXPECT_FALSE(root.exists(TimeZoneMarker::kPath));
    // Succeeds because the refusal left the folder empty; remove throws on a folder with something
    // in it.
    std::filesystem::remove(root / "/tmp");
    // Now the folder itself is a link, and to a place that was never made; create must refuse this
    // as well.
    std::filesystem::create_directory_symlink(root / "/elsewhere", root / "/tmp");
    EXPECT_EQ(TimeZoneMarker::create(root / TimeZoneMarker::kPath), TimeZoneMarker::Outcome::Refused);
}

// A marker found in place counts only when it is a plain file of the
// process's user (or root) that no one else may write; one planted by
// another user, or left open to others, is refused and left as it is.
TEST(TimeZoneMarker, AMarkerFoundInPlaceCountsOnlyWhenNoOtherUserCouldHaveWrittenIt) {
    testing_support::TempRoot root;
    std::filesystem::create_directories(root / "/tmp");
    std::filesystem::permissions(root / "/tmp", std::filesystem::perms(01777));
    const auto marker = root / TimeZoneMarker::kPath;
    const uid_t me = ::geteuid();
    // Just a number that differs from this process's user: 0 gives 4242, 501 gives 502. No such
    // account has to exist.
    const uid_t someoneElse = me == 0 ? 4242 : me + 1;
    struct Case {
        const char* what;
        std::filesystem::perms mode;
        bool plantedByAnother;
        TimeZoneMarker::Outcome outcome;
    };
    using P = std::filesystem::perms;
    // The write bits for group and others (022) separate the first four cases: 0600 and 0644 have
    // none, 0620 has the group's, 0666 has both. The last has a private mode, so ownership alone
    // must decide it.
    const Case cases[] = {
        {"the user's own, private", P(0600), false, TimeZoneMarker::Outcome::AlreadyThere},
        {"the user's own, readable by all", P(0644), false, TimeZoneMarker::Outcome::AlreadyThere},
        {"open to everyone's writes", P(0666), false, TimeZoneMarker::Outcome::Refused},
        {"open to the group's writes", P(0620), false, TimeZoneMarker::Outcome::Refused},
        {"planted by another user", P(0600), true, TimeZoneMarker::Outcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with a new file, so the owner and mode given to the last one do not
        // carry over.
        std::filesystem::remove(marker);
        root.write(TimeZoneMarker::kPath, "planted");
        // Applied after writing, so the mode is exact whatever the umask was.
        std::filesystem::permissions(marker, c.mode);
        TimeZoneMarker::Outcome outcome;
        if (!c.plantedByAnother) {
            outcome = TimeZoneMarker::create(marker);
        } else if (me == 0) {
            // Root hands the file to a stranger.
            ASSERT_EQ(::chown(marker.c_str(), someoneElse, 0), 0);
            outcome = TimeZoneMarker::create(marker);
        } else {
            // Without root the file stays this user's: ask for a marker of another.
            outcome = TimeZoneMarker::create(marker, someoneElse);
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(root.read(TimeZoneMarker::kPath), "planted") << "whatever it is, it is left as it is";
    }
    std::filesystem::remove(marker);
    std::filesystem::create_directory(marker);
    EXPECT_EQ(TimeZoneMarker::create(marker), TimeZoneMarker::Outcome::Refused) << "a folder is no marker";
    std::filesystem::remove(marker);
    // Opening a pipe for reading normally blocks until a writer appears, so a create that waited
    // on it would hang the test here. The private mode leaves the kind of file as the reason to
    // refuse.
    ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
    EXPECT_EQ(TimeZoneMarker::create(marker), TimeZoneMarker::Outcome::Refused) << "a pipe is no marker, nor waited on";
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
    // Notices in the order they arrive, compared whole by the test. The deselect question itself
    // is not recorded.
    std::vector<std::string> notices;
};

class ScriptedPVC : public PrefViewController {
public:
    // The key the tests register their panes under, and the name that appears in the log when none
    // is found.
    std::string preferenceName() const override { return "Test/Scripted"; }
};

// Wakes the object from a "file" whose placeholder sits in `container`.
std::shared_ptr<platform::ui::View> wake(PrefViewController& pvc, platform::ui::View& container) {
    auto placeholder = std::make_shared<platform::ui::View>();
    container.addSubview(placeholder);
    // Both steps come before waking: the placeholder needs a parent and must be known to the
    // controller, since awakeFromNib swaps the pane in where it stands.
    pvc.setLayoutView(placeholder);
    pvc.awakeFromNib();
    return placeholder;
}

TEST(PrefViewController, ThePaneTakesThePlaceholdersPlaceAndClosesOnlyWhenItSaysNow) {
    auto pane = std::make_shared<ScriptedPane>();
    auto& loader = platform::prefpanes::PreferencePaneLoader::shared();
    // Hands out the same pane each time, so the three controllers made below share it; that is why
    // its notices are cleared on each pass.
    loader.registerPane("Test/Scripted", [pane] { return pane; });
    for (auto reply : {ScriptedPane::UnselectReply::Cancel, ScriptedPane::UnselectReply::Later,
                       ScriptedPane::UnselectReply::Now}) {
        pane->notices.clear();
        pane->reply = reply;
        auto container = std::make_shared<platform::ui::View>();
        ScriptedPVC pvc;
        wake(pvc, *container);
        // The controller now names the pane's view as its layout view, and the container holds
        // that view alone, so the placeholder was replaced and not merely covered.
        EXPECT_EQ(pvc.layoutView(), pane->view);
        ASSERT_EQ(container->subviews().size(), 1u);
        EXPECT_EQ(container->subviews().front(), pane->view);
        const bool closes = reply == ScriptedPane::UnselectReply::Now;
        EXPECT_EQ(pvc.shouldClose(), closes);
        std::vector<std::string> expected{"willSelect", "didSelect"};
        // Later counts as "not now": for it, as for Cancel, the pane hears willSelect and
        // didSelect and nothing about being left.
        if (closes) expected.insert(expected.end(), {"willUnselect", "didUnselect"});
        EXPECT_EQ(pane->notices, expected);
    }
    // Takes the registration back; the missing-pane test uses the same name and needs to find
    // nothing under it.
    loader.registerPane("Test/Scripted", nullptr);
}

// A settings pane with two fields, the first leading to the second.
class KeyedPane : public platform::prefpanes::PreferencePane {
public:
    KeyedPane() {
        first->accessibilityIdentifier.set("hosted first");
        last->accessibilityIdentifier.set("hosted last");
        first->frame.set({0, 0, 200, 24});
        last->frame.set({0, 40, 200, 24});
        view->addSubview(first);
        view->addSubview(last);
        // The pane links its own fields and nothing more. The links into the first and out of the
        // last are the controller's to make.
        first->setNextKeyView(last);
    }
    std::shared_ptr<platform::ui::View> mainView() override { return view; }
    // With lastKeyView, tells the controller where the pane's stretch of the loop begins and ends.
    std::shared_ptr<platform::ui::View> firstKeyView() override { return first; }
    std::shared_ptr<platform::ui::View> lastKeyView() override { return last; }

    std::shared_ptr<platform::ui::View> view = std::make_shared<platform::ui::View>();
    std::shared_ptr<platform::ui::TextField> first = std::make_shared<platform::ui::TextField>();
    std::shared_ptr<platform::ui::TextField> last = std::make_shared<platform::ui::TextField>();
};

// The hosted pane takes the placeholder's place in the key-view loop both
// ways: Tab from the view that led to the placeholder goes into the pane,
// Tab from the pane's last key view goes where the placeholder led, and
// Shift-Tab walks it back. The neighbours stand against the reading order,
// so only the loop can lead there.
TEST(PrefViewController, TheHostedPaneTakesThePlaceholdersPlaceInTheKeyLoopBothWays) {
    using platform::ui::Key;
    platform::ui::UITestDriver driver;
    auto pane = std::make_shared<KeyedPane>();
    auto& loader = platform::prefpanes::PreferencePaneLoader::shared();
    loader.registerPane("Test/Scripted", [pane] { return pane; });

    auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 600, 400}, platform::ui::Titled);
    auto add = [&](const std::shared_ptr<platform::ui::View>& view, const char* id, platform::ui::Rect frame) {
        view->accessibilityIdentifier.set(id);
        view->frame.set(frame);
        window->contentView()->addSubview(view);
    };
    auto after = std::make_shared<platform::ui::Button>("After");
    auto before = std::make_shared<platform::ui::Button>("Before");
    auto container = std::make_shared<platform::ui::View>();
    add(after, "after", {20, 10, 100, 30});
    add(container, "container", {20, 60, 300, 200});
    add(before, "before", {20, 350, 100, 30});
    // The interface file: the placeholder between its two key neighbours.
    auto placeholder = std::make_shared<platform::ui::View>();
    container->addSubview(placeholder);
    // The loop runs before, placeholder, after. It has to be complete before waking, since these
    // are the links the pane is to take over.
    before->setNextKeyView(placeholder);
    placeholder->setNextKeyView(after);
    ScriptedPVC pvc;
    pvc.setLayoutView(placeholder);
    pvc.awakeFromNib();
    ASSERT_EQ(pvc.layoutView(), pane->view);
    window->makeKeyAndOrderFront();

    // The first responder need not be a view; an empty name is returned then, which matches none
    // of the expected stops.
    auto focused = [&] {
        auto* view = dynamic_cast<platform::ui::View*>(window->firstResponder());
        return view ? view->accessibilityIdentifier() : std::string();
    };
    // Presses Tab three times and notes the focus after each press, starting from wherever the
    // focus is.
    auto walk = [&](unsigned modifiers) {
        std::vector<std::string> out;
        for (int i = 0; i < 3; ++i) {
            driver.sendKey(Key::Tab, modifiers);
            out.push_back(focused());
        }
        return out;
    };
    ASSERT_TRUE(window->makeFirstResponder(before.get()));
    EXPECT_EQ(walk(platform::ui::NoModifier), (std::vector<std::string>{"hosted first", "hosted last", "after"}));
    // Starts at "after", where the forward walk ended, so the way back is the hosted fields in
    // reverse and then "before".
    EXPECT_EQ(walk(platform::ui::ShiftKey), (std::vector<std::string>{"hosted last", "hosted first", "before"}));
    loader.registerPane("Test/Scripted", nullptr);
}

TEST(PrefViewController, AMissingPaneLeavesThePlaceholderAndIsLogged) {
    platform::log::Capture capture;
    auto container = std::make_shared<platform::ui::View>();
    ScriptedPVC pvc;
    auto placeholder = wake(pvc, *container);
    // With nothing to host, the swap does not happen: the controller still names the placeholder,
    // and the placeholder still sits in its container.
    EXPECT_EQ(pvc.layoutView(), placeholder);
    EXPECT_EQ(placeholder->superview(), container.get());
    EXPECT_TRUE(testing_support::logged(capture, "Error loading Test/Scripted panel"));
}

}  // namespace
