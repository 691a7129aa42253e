// The account pictures: the ready-made row names each picture by what it
// shows, and the pane's own picture editor crops a square out of a chosen
// file, puts it at the front of the row and hands it on for the account and
// for the new user's home.

#include "accounts/AccountPictureEditor.h"
#include "accounts/CreateUserAccountController.h"
#include "accounts/HXAvatarProvider.h"
#include "accounts/LocalUserAccountManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PopUpButton.h"
#include "support/PaneHarness.h"
#include "support/TempRoot.h"

#include "accounts/AccountsTestPane.h"
#include "accounts/AccountsTestUsers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <string>

namespace {

using testing_support::PaneHarness;
namespace ui = platform::ui;

const std::set<std::string> kShippedPictures{"Flower", "Leaf", "Mountain", "Star", "Sun", "Wave"};

void useShippedTexts() {
    platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
    platform::StringTable::clearCache();
}

void installShippedPictures(const testing_support::TempRoot& root) {
    const auto folder = root / LocalUserAccountManager::kStockPictureFolder;
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ARVENEL_SOURCE_DIR) /
                                                                 "resources" / "user-pictures"))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
}

std::vector<HXAvatarDetails> fiveAnimals() {
    std::vector<HXAvatarDetails> details;
    for (const char* name : {"Panda", "Cow", "Chicken", "Fox", "Owl"})
        details.emplace_back(name, "happy", ui::Color::white(), ui::Size{54, 54}, name);
    return details;
}

TEST(AccountPictures, EachStockPictureIsNamedByWhatItShows) {
    testing_support::TempRoot root;
    useShippedTexts();
    installShippedPictures(root);
    const auto avatars = HXAvatarProvider::render(fiveAnimals());
    ASSERT_EQ(avatars.size(), 5u);
    std::set<std::string> labels;
    for (const auto& avatar : avatars) {
        EXPECT_TRUE(kShippedPictures.count(avatar.accessibilityLabel)) << avatar.accessibilityLabel;
        EXPECT_TRUE(avatar.data.has_value());
        labels.insert(avatar.accessibilityLabel);
    }
    EXPECT_EQ(labels.size(), 5u) << "five different pictures, five different names";
    EXPECT_EQ(HXAvatarProvider::stockPictureLabel("/x/Sun.jpg"), "Sun");
    EXPECT_EQ(HXAvatarProvider::stockPictureLabel("/x/unnamed-thing.jpg"), "unnamed-thing");
}

TEST(AccountPictures, WithoutStockPicturesEachEntryKeepsItsOwnLabel) {
    testing_support::TempRoot root;
    const auto avatars = HXAvatarProvider::render(fiveAnimals());
    ASSERT_EQ(avatars.size(), 5u);
    EXPECT_EQ(avatars[3].accessibilityLabel, "Fox");
    EXPECT_FALSE(avatars[3].data.has_value());
    EXPECT_TRUE(HXAvatarProvider::render({}).empty());
}

TEST(AccountPictureEditor, TheCropIsASquareOfTheShorterSidePlacedAsAsked) {
    using P = AccountPictureCropPosition;
    struct Case {
        int width, height;
        double zoom;
        P position;
        ui::Rect crop;
    } cases[] = {
        {400, 300, 1.0, P::Centre, {{50, 0}, {300, 300}}},
        {400, 300, 1.0, P::Left, {{0, 0}, {300, 300}}},
        {400, 300, 1.0, P::Right, {{100, 0}, {300, 300}}},
        {400, 300, 2.0, P::Centre, {{125, 75}, {150, 150}}},
        {400, 300, 2.0, P::Top, {{125, 0}, {150, 150}}},
        {400, 300, 2.0, P::Bottom, {{125, 150}, {150, 150}}},
        {300, 500, 1.0, P::Centre, {{0, 100}, {300, 300}}},
        {1, 1, 3.0, P::Centre, {{0, 0}, {1, 1}}},
        {0, 10, 1.0, P::Centre, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " zoom " + std::to_string(c.zoom));
        EXPECT_EQ(AccountPictureEditor::cropSquare(c.width, c.height, c.zoom, c.position), c.crop);
    }
}

TEST(AccountPictureEditor, ScalingAveragesTheCoveredPixels) {
    // Left half black, right half white: the 2x2 result keeps the halves.
    ui::Bitmap source(4, 4, 0xFF000000);
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x) source.pixels[static_cast<std::size_t>(y * 4 + x)] = 0xFFFFFFFF;
    const auto out = AccountPictureEditor::scaled(source, {{0, 0}, {4, 4}}, 2);
    EXPECT_EQ(out.at(0, 0), 0xFF000000u);
    EXPECT_EQ(out.at(1, 1), 0xFFFFFFFFu);
    // A crop across the edge averages to grey.
    const auto grey = AccountPictureEditor::scaled(source, {{1, 0}, {2, 2}}, 1);
    EXPECT_EQ(grey.at(0, 0), 0xFF7F7F7Fu);
}

platform::Data bytesOf(const ui::Bitmap& bitmap) {
    const std::string text =
        "PICTURE " + std::to_string(bitmap.width) + "x" + std::to_string(bitmap.height) + " " + std::to_string(bitmap.at(0, 0));
    return platform::Data(text.begin(), text.end());
}

// The editor in the pane, as a person with a keyboard or a screen reader uses
// it: the edit button, the file, zoom and position pop-ups, Use Picture.
struct PictureEditorPaneTest : ::testing::Test {
    PaneHarness harness;
    std::shared_ptr<LocalUserAccountManager> manager = std::make_shared<LocalUserAccountManager>();
    // Decoding runs on worker threads, and a choice made while a file is
    // still being read reads it again: reads can overlap, and one overtaken
    // may still be running when the test ends, so the record outlives it.
    struct Reads {
        std::mutex lock;
        std::vector<std::filesystem::path> paths;
    };
    std::shared_ptr<Reads> reads = std::make_shared<Reads>();
    std::vector<std::filesystem::path> loadedSoFar() {
        std::lock_guard lock(reads->lock);
        return reads->paths;
    }

    void SetUp() override {
        useShippedTexts();
        installShippedPictures(harness.root);
        manager->setReadyWait([](std::uint32_t, std::chrono::seconds) { return true; });
        harness.neighbours.systemAdministration->createUser = [](const platform::ipc::SecretDictionary& info) {
            accounts_testing::addUser(*info.value("kUserName")->stringValue(), *info.value("kUserFullName")->stringValue(),
                                      502);
            return std::uint32_t{502};
        };
    }

    bool showPane() { return accounts_testing::showCreateAccountPane(harness, manager); }
    std::shared_ptr<CreateUserAccountController> pane() {
        return std::dynamic_pointer_cast<CreateUserAccountController>(harness.pane());
    }
    // The headless toolkit reads no files: the editor is given a picture of
    // 400 x 300 pixels, dark but for a white band along its left edge, and
    // the bytes name the size and the first pixel.
    void giveTheEditorPixels() {
        pane()->setPictureEditorIO(
            [reads = reads](const std::filesystem::path& path) -> std::optional<ui::Bitmap> {
                {
                    std::lock_guard lock(reads->lock);
                    reads->paths.push_back(path);
                }
                ui::Bitmap pixels(400, 300, 0xFF102030);
                for (int y = 0; y < 300; ++y)
                    for (int x = 0; x < 10; ++x) pixels.pixels[static_cast<std::size_t>(y * 400 + x)] = 0xFFFFFFFF;
                return pixels;
            },
            [](const ui::Bitmap& bitmap) -> std::optional<platform::Data> { return bytesOf(bitmap); });
    }
    // The preview shows the current choices (decoded and scaled off the main thread).
    bool previewShown() {
        return harness.pumpUntil([&] { return harness.driver.isEnabled("pictureEditorSave"); });
    }
    std::size_t customPictures() {
        std::size_t count = 0;
        for (int i = 0; i < 5; ++i)
            if (harness.driver.find<ui::Button>("UserPictureButton" + std::to_string(i))->accessibilityLabel() ==
                "Custom Picture")
                ++count;
        return count;
    }
};

TEST_F(PictureEditorPaneTest, ACroppedFileBecomesTheChosenPictureOfTheAccountAndTheNewHome) {
    ASSERT_TRUE(showPane());
    giveTheEditorPixels();
    EXPECT_FALSE(harness.driver.isShown("AccountPictureEditor"));

    ASSERT_TRUE(harness.press("editPictureButton"));
    ASSERT_TRUE(harness.driver.isShown("AccountPictureEditor"));
    EXPECT_FALSE(harness.driver.isEnabled("pictureEditorSave")) << "nothing to keep before a file is chosen";
    ASSERT_TRUE(harness.choose("pictureEditorFile", "Leaf.jpg"));
    ASSERT_TRUE(previewShown());
    const auto firstRead = loadedSoFar();
    ASSERT_EQ(firstRead.size(), 1u);
    EXPECT_EQ(firstRead.front().filename(), "Leaf.jpg");
    EXPECT_TRUE(firstRead.front().string().find(harness.root.path().string()) == 0) << "read under the machine's root";
    ASSERT_TRUE(harness.choose("pictureEditorZoom", "200%"));
    ASSERT_TRUE(previewShown());
    ASSERT_TRUE(harness.choose("pictureEditorPosition", "Left"));
    ASSERT_TRUE(previewShown());
    EXPECT_EQ(loadedSoFar().size(), 1u) << "a new crop reuses the decoded picture";
    ASSERT_TRUE(harness.press("pictureEditorSave"));
    EXPECT_FALSE(harness.driver.isShown("AccountPictureEditor"));

    // Zoom 200% from the left: a 150-pixel square from the left edge (so its
    // first pixel is white, not the centre's dark), kept at 256 x 256.
    const auto expected = bytesOf([] {
        ui::Bitmap b(256, 256);
        b.pixels[0] = 0xFFFFFFFF;
        return b;
    }());
    auto shown = pane();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->finalizedUserImage(), std::optional<platform::Data>(expected));
    EXPECT_EQ(customPictures(), 1u);
    EXPECT_EQ(manager->contactsUserPictureData(), std::optional<platform::Data>(expected));
    EXPECT_EQ(manager->contactsUserPictureSavePathExtension(),
              std::optional<std::string>(CreateUserAccountController::kCustomPictureFileName));

    // The same picture again takes no second place in the row.
    ASSERT_TRUE(harness.press("editPictureButton"));
    ASSERT_TRUE(harness.choose("pictureEditorFile", "Leaf.jpg"));
    ASSERT_TRUE(harness.choose("pictureEditorZoom", "200%"));
    ASSERT_TRUE(harness.choose("pictureEditorPosition", "Left"));
    ASSERT_TRUE(previewShown());
    ASSERT_TRUE(harness.press("pictureEditorSave"));
    EXPECT_EQ(customPictures(), 1u);

    // Keeping the current picture changes nothing.
    ASSERT_TRUE(harness.press("editPictureButton"));
    ASSERT_TRUE(harness.press("pictureEditorCancel"));
    EXPECT_EQ(shown->finalizedUserImage(), std::optional<platform::Data>(expected));
    EXPECT_TRUE(harness.capture.contains("user canceled picture picker"));

    ASSERT_TRUE(harness.type("fullNameField", "Ada Lovelace"));
    ASSERT_TRUE(harness.type("password", "correct horse"));
    ASSERT_TRUE(harness.type("passwordVerify", "correct horse"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    const auto info = harness.neighbours.systemAdministration->lastCreationInfo();
    ASSERT_NE(info.value("kUserPictureData"), nullptr);
    EXPECT_EQ(*info.value("kUserPictureData"), platform::Value(expected));
}

// The editor offers the stock pictures the account manager would pick from:
// the same files, the same kinds, subfolders too.
TEST_F(PictureEditorPaneTest, TheEditorOffersTheSamePicturesAsTheStockList) {
    const std::string folder = LocalUserAccountManager::kStockPictureFolder;
    harness.root.write(folder + "/Extra.PNG", "x");
    harness.root.write(folder + "/Scan.tif", "x");
    harness.root.write(folder + "/notes.txt", "x");
    harness.root.write(folder + "/more/Deep.jpeg", "x");
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.press("editPictureButton"));
    auto* files = harness.driver.find<ui::PopUpButton>("pictureEditorFile");
    ASSERT_NE(files, nullptr);
    std::vector<std::string> expected{files->itemTitles().front()};
    for (const auto& path : LocalUserAccountManager::stockUserPicturePaths())
        expected.push_back(path.lexically_relative(harness.root / folder).string());
    EXPECT_EQ(files->itemTitles(), expected);
    EXPECT_EQ(expected.size(), 1 + kShippedPictures.size() + 2) << "Extra.PNG and more/Deep.jpeg, no .tif or .txt";
    EXPECT_NE(std::find(expected.begin(), expected.end(), "more/Deep.jpeg"), expected.end());
}

// Decoding and scaling run off the main thread; a choice that comes after
// another drops the earlier one's result, however late it arrives.
TEST_F(PictureEditorPaneTest, OnlyTheLatestChoiceReachesThePreview) {
    ASSERT_TRUE(showPane());
    struct Loads {
        std::mutex mutex;
        std::vector<std::string> files;
        bool onMainThread = false;
    };
    auto loads = std::make_shared<Loads>();
    // Leaf waits until the test lets it go; each file has its own colour.
    auto leafGate = std::make_shared<std::promise<void>>();
    std::shared_future<void> leafMayGo = leafGate->get_future().share();
    auto leafDone = std::make_shared<std::atomic<bool>>(false);
    struct Release {
        std::shared_ptr<std::promise<void>> gate;
        ~Release() {
            try {
                gate->set_value();
            } catch (const std::future_error&) {
            }
        }
    } release{leafGate};
    pane()->setPictureEditorIO(
        [loads, leafMayGo, leafDone](const std::filesystem::path& path) -> std::optional<ui::Bitmap> {
            {
                std::lock_guard lock(loads->mutex);
                loads->files.push_back(path.filename().string());
                loads->onMainThread = loads->onMainThread || platform::RunLoop::isMainThread();
            }
            const bool leaf = path.filename() == "Leaf.jpg";
            if (leaf) leafMayGo.wait();
            ui::Bitmap pixels(40, 30, leaf ? 0xFF00FF00 : 0xFFFF0000);
            if (leaf) *leafDone = true;
            return pixels;
        },
        [](const ui::Bitmap& bitmap) -> std::optional<platform::Data> { return bytesOf(bitmap); });

    ASSERT_TRUE(harness.press("editPictureButton"));
    ASSERT_TRUE(harness.choose("pictureEditorFile", "Leaf.jpg"));
    EXPECT_FALSE(harness.driver.isEnabled("pictureEditorSave")) << "the main thread did not wait for the file";
    ASSERT_TRUE(harness.choose("pictureEditorFile", "Sun.jpg"));
    ASSERT_TRUE(previewShown());
    // Leaf's result arrives late and is dropped.
    leafGate->set_value();
    ASSERT_TRUE(harness.pumpUntil([&] { return leafDone->load(); }));
    harness.settle();
    ASSERT_TRUE(harness.press("pictureEditorSave"));
    const auto sun = bytesOf(ui::Bitmap(256, 256, 0xFFFF0000));
    EXPECT_EQ(pane()->finalizedUserImage(), std::optional<platform::Data>(sun));
    std::lock_guard lock(loads->mutex);
    // Both files were read, each once; the two workers may start in either order.
    std::sort(loads->files.begin(), loads->files.end());
    EXPECT_EQ(loads->files, (std::vector<std::string>{"Leaf.jpg", "Sun.jpg"}));
    EXPECT_FALSE(loads->onMainThread);
}

}  // namespace
