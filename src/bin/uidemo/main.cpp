// A small demonstration of the toolkit through Qt: an onboarding template
// pane with its four buttons and a table, on shield windows, in a real
// window (X11 or Xvfb) or offscreen.
//
//   uidemo [--snapshot DIR] [--prefix NAME] [--quit-after MS]
//
// --snapshot writes DIR/NAME-screen-<n>.png (one per screen, the windows
// composited by level), on X11 also DIR/NAME-display-<n>.png (the display
// grabbed from the X server), and DIR/NAME.json (where the screens, the
// window and the title are) once the pane is shown, then quits; with
// --quit-after it stays that long first.

#include "DemoScene.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/qt/QtSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct Options {
    std::string snapshotDir;
    std::string prefix = "uidemo";
    long quitAfterMs = -1;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--snapshot") o.snapshotDir = next();
        else if (arg == "--prefix") o.prefix = next();
        else if (arg == "--quit-after") o.quitAfterMs = std::strtol(next().c_str(), nullptr, 10);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    const Options options = parse(argc, argv);
    platform::ui::Application app;
    platform::ui::qt::QtSession session(argc, argv, app);
    DemoScene scene(app);
    scene.build();
    session.update();
    std::printf("uidemo on the %s platform\n", session.platformName().c_str());

    int status = 0;
    auto finish = [&] {
        if (!options.snapshotDir.empty()) {
            const auto written = session.writeScreenImages(options.snapshotDir, options.prefix);
            for (const auto& path : written) std::printf("wrote %s\n", path.c_str());
            // On a real display, also what the window system shows.
            if (session.platformName() == "xcb") {
                for (const auto& path : session.writeDisplayImages(options.snapshotDir, options.prefix))
                    std::printf("wrote %s\n", path.c_str());
            }
            std::ofstream(options.snapshotDir + "/" + options.prefix + ".json") << scene.describe() << "\n";
            if (written.empty()) status = 1;
        }
        session.quit(status);
    };
    if (options.quitAfterMs >= 0 || !options.snapshotDir.empty()) {
        const auto delay = std::chrono::milliseconds(std::max(0L, options.quitAfterMs));
        platform::DispatchQueue::main()->asyncAfter(delay, finish);
    }
    return session.exec();
}
