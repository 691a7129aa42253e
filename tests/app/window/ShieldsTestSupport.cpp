/*
 * Gives window tests a private machine root, two abutting screens and fakes in place of the system
 * services. The fixture's constructor resets process-wide state and installs the fakes before any
 * window controller exists. A test then calls start, or makeState followed by makeControllers,
 * since the controllers are built around the state object. Work queued on the main queue runs when
 * the test calls idle or waitForWork. The fakes record what they are asked, and the destructor
 * takes the objects down and puts the shared settings back.
 */
#include "ShieldsTestSupport.h"

#include "app/panes/HXLogManager.h"
#include "app/system/RecordingUserAgent.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/HXMarkerFiles.h"
#include "platform/accessibility/AccessibilityAnnouncer.h"
#include "platform/accessibility/AccessibilitySettings.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/StringTable.h"
#include "platform/prefs/Preferences.h"
#include "support/LogChecks.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace shieldstest {

namespace {

platform::ui::UITestDriver::Options twoScreens() {
    platform::ui::UITestDriver::Options options;
    options.screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 800}};
    return options;
}

}  // namespace

// MARK: - Fakes

FakeSwitchDaemon::FakeSwitchDaemon() {
    // False is the general answer; the table entry below makes server switching the exception.
    answer = false;
    answers.set("switchServerOfType", true);
}

// Returns a copy made under the lock, so a test can walk the list while another thread records a
// switch.
std::vector<std::pair<std::string, std::string>> FakeSwitchDaemon::switches() const {
    std::lock_guard lock(mutex_);
    return switches_;
}

void FakeSwitchDaemon::switchServerOfType(const std::string& service, const std::string& environment,
                                          SuccessReply reply) {
    {
        // The lock covers only the recording. The reply may run inside the base call, and a reply
        // that reads switches() would deadlock if the mutex were still held. Recording first also
        // means the request is already listed when its reply arrives.
        std::lock_guard lock(mutex_);
        switches_.emplace_back(service, environment);
    }
    FakeSystemAdministration::switchServerOfType(service, environment, std::move(reply));
}

platform::ui::Image FakeDesktopPictures::pictureFor(std::uint32_t displayNumber) {
    // The number sets the low bits of an opaque pixel, so pictures differ by display: 1 gives
    // 0xFF000028 and 2 gives 0xFF000050. From 7 on (280) the product spills into the next byte.
    platform::ui::Bitmap bitmap(4, 2, 0xFF000000u | (displayNumber * 40u));
    return platform::ui::Image::fromBitmap(std::move(bitmap), "picture-" + std::to_string(displayNumber));
}

std::optional<platform::ui::Image> FakeDesktopPictures::lockScreenPicture(std::uint32_t displayNumber) {
    // Only the key's presence counts: an entry mapped to false withholds the picture too.
    if (displayNumber == 0 || without.count(displayNumber)) return std::nullopt;
    return pictureFor(displayNumber);
}

void FakeDesktopPictures::wallpaperImage(std::uint32_t displayNumber, WallpaperReply reply) {
    // Counted before any branch, so held and failed requests are included.
    ++wallpaperRequests_;
    // Holding is tested before failing, so a held request gets no answer, not even an error, until
    // releaseWallpapers runs.
    if (holdWallpaper) {
        std::lock_guard lock(mutex_);
        held_.emplace_back(displayNumber, std::move(reply));
        return;
    }
    if (failWallpaper || displayNumber == 0) {
        reply(std::nullopt, platform::Error("corvane.loginwindow.wallpaper", 2));
        return;
    }
    reply(pictureFor(displayNumber), std::nullopt);
}

void FakeDesktopPictures::releaseWallpapers() {
    std::deque<std::pair<std::uint32_t, WallpaperReply>> held;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the queue under the lock and lets the replies run without it. A reply
        // may therefore request another wallpaper; if holding is still on, that one waits for the
        // next release.
        held.swap(held_);
    }
    for (auto& [number, reply] : held) reply(pictureFor(number), std::nullopt);
}

std::size_t FakeDesktopPictures::heldWallpapers() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

// MARK: - Fixture

ShieldsTest::ShieldsTest() : driver(twoScreens()), previousResources_(platform::StringTable::resourceRoot()) {
    platform::Preferences::resetProcessState();
    HXResetMarkerCachesForTesting();
    HXLogManager::resetSharedManagerForTesting();
    // An empty string table: every text reads as its key.
    std::filesystem::create_directories(root.path() / "resources" / "strings" / "en");
    platform::StringTable::setResourceRoot(root.path() / "resources");
    platform::StringTable::setPreferredLanguages({"en"});
    platform::StringTable::clearCache();
    platform::accessibility::AccessibilitySettings::shared().setReduceTransparency(false);
    platform::accessibility::AccessibilityAnnouncer::shared().clear();
    platform::loginwindow::DesktopPictureService::install(pictures);
    appDelegate->manager = quitManager;
    app().setDelegate(appDelegate);
    // No greeting unless a test asks for one.
    setLanguageChooserSeen(true);
}

ShieldsTest::~ShieldsTest() {
    // Lets queued work finish while the controllers it may use still exist. The second idle below
    // drains whatever the teardown itself queued.
    idle();
    for (auto& window : app().visibleWindows()) window->orderOut();
    // Goes from dependents to what they were built from: both screens, then the shields, the
    // window controller, the flow and finally the state.
    closing.reset();
    greeting.reset();
    shields.reset();
    controller.reset();
    flow.reset();
    state.reset();
    idle();
    platform::loginwindow::DesktopPictureService::install(nullptr);
    platform::accessibility::AccessibilitySettings::shared().setReduceTransparency(false);
    platform::StringTable::setResourceRoot(previousResources_);
    platform::StringTable::setPreferredLanguages({});
    platform::StringTable::clearCache();
    platform::Preferences::resetProcessState();
    HXLogManager::resetSharedManagerForTesting();
}

void ShieldsTest::makeState(HXPrimaryType primary, HXSecondaryType secondary) {
    SetupStateManagerFactories factories;
    // The capture copies the shared pointer, so each call hands out the same daemon the test
    // inspects, whereas the user agent below is new on each call.
    factories.systemAdministration = [d = daemon] { return d; };
    factories.userAgent = [](std::uint32_t) { return std::make_shared<RecordingUserAgent>(); };
    state = SetupStateManager::create(primary, secondary, 501, std::move(factories));
    state->setDrummetManager(drummetManager);
}

void ShieldsTest::makeControllers(bool withFlow) {
    controller = std::make_shared<PelwickWindowController>();
    controller->setSetupStateManager(state);
    if (withFlow) {
        flow = HXFlowController::create(state->primaryDrummetType(), state->secondaryDrummetType(), "", 501, state,
                                        {std::make_shared<HXFlowItemRegistry>()});
        controller->setFlowController(flow);
    }
    bookends = controller->bookendViews();
    // The greeting and closing screens take the shields in their constructors, so the shields come
    // first and get their links to both afterwards.
    shields = std::make_shared<PelwickShieldWindowsController>(controller);
    greeting = std::make_shared<PelwickGreetingController>(controller, shields, bookends);
    closing = std::make_shared<PelwickClosingScreensController>(controller, shields, bookends);
    shields->setGreetingController(greeting);
    shields->setClosingScreensController(closing);
    controller->setShieldsController(shields);
    controller->setGreetingScreen(greeting);
    controller->setClosingScreens(closing);
}

void ShieldsTest::start(HXPrimaryType primary, HXSecondaryType secondary) {
    makeState(primary, secondary);
    makeControllers();
    controller->setupInitialWindows();
    controller->setWindowsHidden(false);
    idle();
}

void ShieldsTest::setInternalBuild(bool internal) {
    if (internal) {
        root.write("/etc/arvenel/build.plist",
                   R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>InternalContent</key><true/></dict></plist>
)");
    } else {
        // Removing a file that isn't there is not an error, so this may be called with false at
        // any time.
        std::filesystem::remove(root / "/etc/arvenel/build.plist");
    }
    HXLogManager::resetSharedManagerForTesting();
}

void ShieldsTest::setLanguageChooserSeen(bool seen) {
    root.write("/var/lib/arvenel/firmware/skip-language-setup", seen ? "false" : "true");
}

bool ShieldsTest::waitForWork(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        idle();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the deadline, so work that finished during the final sleep still counts.
    idle();
    return done();
}

ShieldWindow* ShieldsTest::shield(std::size_t index) const {
    const auto& list = shields->shieldWindows();
    // An index past the end gives null; otherwise the pointer is borrowed and the list keeps
    // ownership.
    return index < list.size() ? list[index].get() : nullptr;
}

ShieldWindow* ShieldsTest::mainShield() const { return shields->sharedMainShieldWindow().get(); }

bool ShieldsTest::logged(const std::string& text) const { return testing_support::logged(capture, text); }

std::size_t ShieldsTest::loggedCount(const std::string& text) const {
    return testing_support::loggedCount(capture, text);
}

bool ShieldsTest::loggedFault(const std::string& text) const {
    // Both conditions must hold in one entry: it begins with the fault prefix and contains the
    // text. The same text in an ordinary log line doesn't count.
    for (const auto& entry : capture.texts())
        if (entry.find("Log fault in function:") == 0 && entry.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace shieldstest
