// The setup application.
//
//   arvenel [arguments the setup reads: "Upgrade", "-HXDebug", ...]
//
// Writes its start to the system log, brings up the toolkit and Qt, makes
// the application delegate (which decides the setup types and may end the
// process right there), finishes launching on the event loop's first turn
// and runs the loop until the delegate lets the application terminate.
//
// Environment: ARVENEL_ROOT (the machine's root; a sandbox also writes
// var/log/arvenel/arvenel.log), ARVENEL_UID (sandbox only: the uid the run
// stands for), DBUS_SYSTEM_BUS_ADDRESS (the bus of the daemon and the
// notifications), QT_QPA_PLATFORM (default: "xcb" with a DISPLAY, else
// "offscreen"), ARVENEL_SNAPSHOT_DIR (write a PNG per screen of each window
// state shown there; ARVENEL_SNAPSHOT_NAME names the states, "state" by
// default, for a run that shares the folder with another).

#include "ArvenelInterfaces.h"
#include "ArvenelPlatform.h"
#include "DrummetUserAhead.h"
#include "MachineDownWatcher.h"
#include "ScreenSnapshots.h"
#include "UserAgentAhead.h"

#include "app/entry/PelwickAppDelegate.h"
#include "app/window/CorvaneMenuButton.h"
#include "daemons/HXSAConnection.h"
#include "platform/actions/ActionLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/directory/UserDatabase.h"
#include "platform/foundation/StringTable.h"
#include "platform/fs/ProgramFolder.h"
#include "platform/fs/ProgramUser.h"
#include "platform/fs/Root.h"
#include "platform/greeting/BookendViewProvider.h"
#include "platform/installprogress/InstallProgressClient.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/log/Log.h"
#include "platform/loginwindow/DesktopPictureService.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/qt/QtSession.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Facility 14 (install), level 6 (information).
constexpr int kStartLinePriority = 14 * 8 + 6;

// Qt gives up without a display unless told to draw offscreen.
void chooseDisplay() {
    if (const char* chosen = std::getenv("QT_QPA_PLATFORM"); chosen && *chosen) return;
    const char* display = std::getenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", display && *display ? "xcb" : "offscreen", 1);
}

// A sandbox run stands for a user of the sandbox's directory: that user's
// preferences are the current user's.
void adoptSandboxUserHome() {
    if (!platform::fs::isSandbox()) return;
    auto record = platform::directory::UserDatabase::userWithUID(platform::fs::programUserID());
    if (record && !record->home.empty()) platform::Preferences::setCurrentUserHome(record->home);
}

// What the first windows need and other threads can make while the launch
// goes on: the main string table and each screen's desktop picture (both
// kept once made; the window that comes first takes them, or waits for the
// one being made), and, when the windows show as the launch ends, that
// picture scaled to its screen, as the full-screen views behind the first
// windows draw it. Windows that stay hidden through the launch are first
// drawn long after it: scaled during the launch, the picture (megabytes of
// new memory, on several threads) would only slow the launch.
void prepareAhead(const platform::ui::Application& app,
                  std::function<void(const platform::ui::Image&, platform::ui::Size)> prepareBitmap) {
    auto queue = platform::DispatchQueue::global(platform::QoS::UserInitiated);
    queue->async([] { platform::StringTable().preload(); });
    for (const auto& screen : app.screens()) {
        if (const auto number = screen->displayNumber()) {
            queue->async([display = *number, size = screen->frame().size, prepareBitmap] {
                const auto picture = platform::loginwindow::DesktopPictureService::shared()->lockScreenPicture(display);
                if (picture && prepareBitmap) prepareBitmap(*picture, size);
            });
        }
    }
}

// The fonts of the first windows' texts: the menu bar's and its logo
// button's, the buttons', and the greeting's word.
std::vector<platform::ui::Font> firstWindowFonts() {
    using platform::ui::Font;
    return {Font::menuBar(), Font::system(CorvaneMenuButton::kFontSize), Font::system(),
            platform::greeting::BookendViewProvider::wordFont()};
}

std::filesystem::path executableFolder(const char* argv0) {
    if (auto folder = platform::fs::programFolder()) return *folder;
    std::error_code error;
    return std::filesystem::absolute(argv0, error).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    // Each thread that allocates would get an allocator arena of its own,
    // and what it frees stays there: the pool's start-up work (pictures,
    // texts, replies) left megabytes in the arenas of threads gone idle. One
    // arena beside the main thread's serves them all.
    ::mallopt(M_ARENA_MAX, 2);
    // Most of the first text measure's time, read while the process starts.
    platform::ui::qt::QtSession::readFontConfigurationAhead();
    platform::RunLoop::main();
    if (platform::fs::isSandbox())
        platform::log::setLogFile(platform::fs::underRoot("/var/log/arvenel/arvenel.log").string());
    platform::log::writeLegacy(kStartLinePriority,
                               fmt::format("Starting Arvenel with uid {}\u2026", platform::fs::programUserID()));
    adoptSandboxUserHome();
    // A user's run waits first for the trampoline step: it is under way while Qt starts.
    auto userAgentAhead = UserAgentAhead::begin(static_cast<std::uint32_t>(platform::fs::programUserID()));
    // The setup user's run waits first for the daemon's answer: it is asked while Qt starts.
    auto drummetUserAhead = DrummetUserAhead::begin(
        static_cast<std::uint32_t>(platform::fs::programUserID()),
        [](DrummetUserAhead::Reply reply) { HXSAConnection::sharedConnection()->getDrummetUser(std::move(reply)); });

    // Only what is recorded from now on can mean this run's machine went down.
    auto machineDown = std::make_shared<MachineDownWatcher>(platform::actions::ActionLog::path());

    chooseDisplay();
    platform::ui::Application app;
    ArvenelInterfaces::registerAll(app.interfaces());
    platform::ui::qt::QtSession session(argc, argv, app);
    std::optional<ScreenSnapshots> snapshots;
    if (const char* dir = std::getenv("ARVENEL_SNAPSHOT_DIR"); dir && *dir) {
        // A name, never a path: the pictures stay in their folder.
        const std::string name = std::getenv("ARVENEL_SNAPSHOT_NAME") ? std::getenv("ARVENEL_SNAPSHOT_NAME") : "";
        const bool plain = !name.empty() && name.find('/') == std::string::npos;
        // The first picture waits for the first frame: it must not delay it.
        snapshots.emplace(app, dir, [&session] { return session.captureScreenImages(); }, plain ? name : "state",
                          ScreenSnapshots::Start::AfterFirstFrame);
        app.whenFirstFrameShown([&snapshots] {
            if (snapshots) snapshots->firstFrameShown();
        });
    }
    // A progress window the installer left up is on screen from the start.
    platform::installprogress::InstallProgressClient::publishRecordedWindow();

    ArvenelPlatform::Inputs inputs;
    inputs.arguments.assign(argv + std::min(argc, 1), argv + argc);  // Qt has taken its own options out
    inputs.executableFolder = executableFolder(argv[0]);
    // "-Key value" pairs among them are read before the stored preferences.
    platform::Preferences::setLaunchArguments(inputs.arguments);
    inputs.machineDown = machineDown;
    inputs.notifications = &platform::ipc::DistributedNotificationCenter::defaultCenter();
    inputs.userAgentAhead = userAgentAhead;
    inputs.drummetUserAhead = drummetUserAhead;

    auto delegate = PelwickAppDelegate::create(ArvenelPlatform::make(std::move(inputs)));
    if (!delegate) {
        // The delegate has ended the process already; nothing else may run.
        ArvenelPlatform::exitProcess(EXIT_FAILURE);
    }
    app.setDelegate(delegate);
    // The process goes on: the fonts, the texts and the pictures load while
    // the launch does.
    session.loadFontsAhead(firstWindowFonts());
    prepareAhead(app, delegate->showsWindowsAtLaunch() ? session.bitmapPreparer() : nullptr);
    app.setTerminationHandler([&session, &snapshots] {
        // What the run showed last, before its windows go.
        if (snapshots) snapshots->writePendingState();
        session.quit(0);
    });
    platform::DispatchQueue::main()->async([&app] { app.finishLaunching(); });
    const int status = session.exec();

    snapshots.reset();
    app.setDelegate(nullptr);
    return status;
}
