// The privacy content of our resources, the unified privacy sheet over a
// window, and the animated icon moving through its states on the manual
// clock.

#include "platform/foundation/StringTable.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingAnimationController.h"
#include "platform/ui/onboarding/OnboardingPrivacyContent.h"
#include "platform/ui/onboarding/OnboardingPrivacyPresenter.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

using std::chrono::milliseconds;
using Ids = std::vector<std::string>;

// Resources of the test's own: a privacy folder with the given files.
struct PrivacyResources {
    // The initialisers run before the body, so the old resource root is saved before it is
    // replaced. The folder name joins the random seed and the running test's name, which keeps
    // tests apart but needs current_test_info() to be non-null: build this object only inside a
    // running test.
    explicit PrivacyResources(const std::vector<std::pair<std::string, std::string>>& files)
        : previous(StringTable::resourceRoot()),
          root(std::filesystem::temp_directory_path() /
               ("privacy-content-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::create_directories(root / "privacy");
        // The stream is a temporary, so each file is flushed and closed at the end of its
        // statement, before anything reads it.
        for (const auto& [name, body] : files) std::ofstream(root / "privacy" / name) << body;
        StringTable::setResourceRoot(root);
        // Cleared after the switch, so that nothing cached under the previous root can answer for
        // the new one.
        StringTable::clearCache();
    }
    // The root is put back before the folder is deleted, so the shared StringTable is not left
    // pointing at a removed directory. The error_code form of remove_all does not throw on a file
    // system error, as an exception escaping a destructor would end the program.
    ~PrivacyResources() {
        StringTable::setResourceRoot(previous);
        StringTable::clearCache();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path previous;
    std::filesystem::path root;
};

// The body goes in unescaped, straight inside the outer dict, so callers pass finished key and
// value elements.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

// Lookups use the file name without its .plist ending. The set covers a full statement, one with a
// title alone, a negative version, XML that breaks off, and a file of another type.
TEST(OnboardingPrivacyContent, ReadsOurContentAndRefusesNamesOutsideItsFolder) {
    PrivacyResources resources({
        {"corvane.onboarding.one.plist",
         plist("<key>ContentVersion</key><integer>7</integer><key>Title</key><string>One</string>"
               "<key>FlowContent</key><array><dict><key>Text</key><string>First</string></dict><dict/>"
               "<dict><key>Text</key><string>Second</string></dict></array>"
               "<key>FlowButtonTitle</key><string>See more</string>"
               "<key>SheetText</key><array><string>P1</string><string>P2</string></array>")},
        {"corvane.onboarding.bare.plist", plist("<key>Title</key><string>Bare</string>")},
        {"corvane.onboarding.negative.plist", plist("<key>ContentVersion</key><integer>-3</integer>")},
        {"corvane.onboarding.broken.plist", "<plist><dict><key>Title</key>"},
        {"notes.txt", "not content"},
    });
    const auto one = OnboardingPrivacyContent::contentWithIdentifier("corvane.onboarding.one");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->contentVersion(), 7u);
    EXPECT_EQ(one->title(), "One");
    ASSERT_TRUE(one->privacyFlow());
    const auto& list = one->privacyFlow()->localizedContentList;
    // The empty dict between the two texts still counts, so positions are kept: three entries, the
    // middle one without text.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, std::optional<std::string>("First"));
    EXPECT_EQ(list[1].text, std::nullopt);
    EXPECT_EQ(one->privacyFlow()->localizedButtonTitle, "See more");
    EXPECT_EQ(one->sheetParagraphs(), (Ids{"P1", "P2"}));

    const auto bare = OnboardingPrivacyContent::contentWithIdentifier("corvane.onboarding.bare");
    ASSERT_TRUE(bare);
    // A missing version reads as 0, and without the flow keys there is no flow at all rather than
    // an empty one.
    EXPECT_EQ(bare->contentVersion(), 0u);
    EXPECT_FALSE(bare->privacyFlow());
    // A version of -3 also becomes 0 instead of wrapping round to a huge unsigned number.
    EXPECT_EQ(OnboardingPrivacyContent::contentWithIdentifier("corvane.onboarding.negative")->contentVersion(), 0u);

    // Unreadable content, an absent file and an ill-formed name all give an empty result. The
    // capitalised name differs from an existing file only in case, so it has to be refused even
    // where the file system ignores case.
    for (const char* refused : {"corvane.onboarding.broken", "corvane.onboarding.missing", "", "../privacy/x",
                                "corvane..onboarding", ".hidden", "Corvane.Onboarding.One", "corvane/onboarding"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(OnboardingPrivacyContent::contentWithIdentifier(refused));
    }
    // The listing goes by file name and does not depend on the content: the broken statement
    // appears although its lookup fails, while notes.txt is left out. The names come back sorted
    // and without their ending.
    EXPECT_EQ(OnboardingPrivacyContent::availableIdentifiers(),
              (Ids{"corvane.onboarding.bare", "corvane.onboarding.broken", "corvane.onboarding.negative",
                   "corvane.onboarding.one"}));
}

struct PrivacySheet : ::testing::Test {
    // Declared before the window, so the driver is built first and destroyed last.
    UITestDriver driver;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{560, 240, 800, 600}, Titled);
    void SetUp() override {
        window->makeKeyAndOrderFront();
        driver.runUntilIdle();
    }
};

// The four identifiers hold one unknown name and one repeat. The unknown one is skipped without
// spoiling the rest, and the first one asked for heads the text.
TEST_F(PrivacySheet, ShowsEachKnownStatementOnceAndClosesWithDoneOrEscape) {
    auto presenter = OnboardingPrivacyPresenter::presenterForPrivacySplashWithIdentifiers(
        {"corvane.onboarding.analyticsdevice", "corvane.onboarding.unknown", "corvane.onboarding.analyticsapp",
         "corvane.onboarding.analyticsdevice"});
    const std::string text = presenter->combinedText();
    EXPECT_EQ(text.find("Device Analytics"), 0u);
    EXPECT_NE(text.find("App Analytics"), std::string::npos);
    // Starting at offset 1 steps over the heading already found at 0, so any hit would be a second
    // copy.
    EXPECT_EQ(text.find("Device Analytics", 1), std::string::npos) << "a repeated identifier is shown once";

    EXPECT_FALSE(presenter->present()) << "no window to present over";
    presenter->setPresentingWindow(window.get());
    ASSERT_TRUE(presenter->present());
    driver.runUntilIdle();
    ASSERT_NE(window->attachedSheet(), nullptr);
    EXPECT_EQ(window->attachedSheet()->accessibilityIdentifier(), OnboardingPrivacyPresenter::kSheetIdentifier);
    EXPECT_EQ(driver.text(OnboardingPrivacyPresenter::kTextIdentifier), text);
    // The statement fills the sheet above a button of its own height.
    const Rect shown = driver.find(OnboardingPrivacyPresenter::kTextIdentifier)->frameInWindow();
    const Rect done = driver.find(OnboardingPrivacyPresenter::kDoneIdentifier)->frameInWindow();
    EXPECT_GT(shown.width(), 400);
    EXPECT_GT(shown.height(), 200);
    EXPECT_LT(done.height(), 60);
    // y grows downward, so the text ends above the top edge of the button.
    EXPECT_LT(shown.maxY(), done.minY());
    ASSERT_TRUE(driver.sendKey(Key::Escape));
    driver.runUntilIdle();
    EXPECT_EQ(window->attachedSheet(), nullptr);

    // A presenter can be used again once its sheet has closed; this time the button closes it
    // instead of the key.
    ASSERT_TRUE(presenter->present());
    driver.runUntilIdle();
    EXPECT_TRUE(driver.press(OnboardingPrivacyPresenter::kDoneIdentifier));
    driver.runUntilIdle();
    EXPECT_EQ(window->attachedSheet(), nullptr);

    auto nothing = OnboardingPrivacyPresenter::presenterForPrivacySplashWithIdentifiers({"corvane.onboarding.unknown"});
    // The window is set here, so the refusal below can come only from the lack of content.
    nothing->setPresentingWindow(window.get());
    EXPECT_FALSE(nothing->present()) << "no statement, no sheet";
    EXPECT_EQ(window->attachedSheet(), nullptr);
}

// These statements come from the resource root in force, not from a folder of the test's own,
// which is why PrivacyResources must restore the root when it goes.
TEST_F(PrivacySheet, TheAboutPresentationListsThePrivacyPaneFirstThenEveryStatement) {
    auto about = OnboardingPrivacyPresenter::presenterForPrivacyUnifiedAbout();
    const auto& ids = about->identifiers();
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), OnboardingPrivacyPresenter::kPrivacyPaneIdentifier);
    // Equal sizes show that putting the privacy pane first neither adds a second entry for it nor
    // drops another statement.
    EXPECT_EQ(ids.size(), OnboardingPrivacyContent::availableIdentifiers().size());
    // Every identifier a pane of the program opens has its statement.
    for (const char* id : {"corvane.onboarding.corvaneid", "corvane.onboarding.cirrantlockrel",
                           "corvane.onboarding.locationservices", "corvane.onboarding.analyticsdevice",
                           "corvane.onboarding.analyticsapp", "corvane.onboarding.analyticscirrant",
                           "corvane.onboarding.murrin", "corvane.onboarding.murrinsuggestions",
                           "corvane.onboarding.improvemurrindictation", "corvane.onboarding.corvanepay",
                           "corvane.onboarding.corvanecard", "corvane.onboarding.privacypane"}) {
        SCOPED_TRACE(id);
        const auto content = OnboardingPrivacyContent::contentWithIdentifier(id);
        // Stops the test before an empty result is dereferenced; the trace above names the
        // identifier at fault.
        ASSERT_TRUE(content);
        EXPECT_FALSE(content->title().empty());
        EXPECT_FALSE(content->sheetParagraphs().empty());
    }
}

// A state is reached after its third value, in seconds, divided by its fourth, the speed. The view
// takes the new name when that time is over, so the second state comes after 0.5 / 0.5 = 1 s and
// the third 0.25 / 1.0 = 0.25 s later.
TEST(OnboardingAnimation, MovesThroughItsStatesOnTheClockAndStopsAtTheStart) {
    UITestDriver driver;
    auto view = std::make_shared<OnboardingAnimationView>();
    view->usesAccentColor.set(true);
    OnboardingAnimationController unknown("NoSuchPackage", "ca", std::make_shared<OnboardingAnimationView>(), {});
    // An unknown package leaves the image null instead of failing. This controller has a view of
    // its own, so it cannot disturb the one tested below.
    EXPECT_TRUE(unknown.animationView()->image().isNull());

    auto animation = std::make_shared<OnboardingAnimationController>(
        "PrivacyPane", "ca", view,
        std::vector<OnboardingAnimationState>{{"Light 1", "Dark 1", 0.1, 1.0},
                                              {"Light 2", "Dark 2", 0.5, 0.5},
                                              {"Light 3", "Dark 3", 0.25, 1.0}},
        0);
    EXPECT_FALSE(view->image().isNull());
    EXPECT_TRUE(view->contentTintColor().has_value());
    // The first state shows as soon as the controller exists, before play().
    EXPECT_EQ(view->stateName(), "Light 1");
    animation->play();
    // One millisecond short of the full second, so the first state must still hold; the next step
    // takes the clock to 1001 ms.
    driver.advance(milliseconds(999));
    EXPECT_EQ(animation->currentStateIndex(), 0u);
    driver.advance(milliseconds(2));
    EXPECT_EQ(view->stateName(), "Light 2") << "0.5 s at half speed";
    // The third state is due at 1250 ms and the clock now stands at 999 + 2 + 251 = 1252. Being
    // the last state, it also ends the playing without a call to stop().
    driver.advance(milliseconds(251));
    EXPECT_EQ(view->stateName(), "Light 3");
    EXPECT_FALSE(animation->isPlaying());

    animation->stop();
    EXPECT_EQ(view->stateName(), "Light 1");
    // The appearance changes while the animation is stopped, and the next run takes the dark names
    // of the same states with the same timing.
    driver.app().appearance.set(Appearance::Dark);
    animation->play();
    driver.advance(milliseconds(1001));
    EXPECT_EQ(view->stateName(), "Dark 2");
    // Stopped between the second and third state, so the pending step must be dropped: 5000 ms
    // would be ample for it to arrive.
    animation->stop();
    driver.advance(milliseconds(5000));
    EXPECT_EQ(view->stateName(), "Dark 1") << "a stopped animation stays at its start";
}

}  // namespace
}  // namespace platform::ui
