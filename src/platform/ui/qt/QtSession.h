#pragma once
// The Qt side of a program that shows the toolkit: the QApplication (made
// here unless one exists), the presenter, and Qt's event loop, which drives
// the platform run loop. This header includes no Qt header, so a program's
// main() can use it while Qt stays inside this folder.
//
// The display Qt uses comes from the usual place: QT_QPA_PLATFORM or
// "-platform" ("xcb" for X11 and Xvfb, "offscreen", and
// "offscreen:configfile=screens.json" for several offscreen screens).

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Application;
}

namespace platform::ui::qt {

class QtSession {
public:
    // `argc` and `argv` must live as long as the session.
    QtSession(int& argc, char** argv, Application& app);
    ~QtSession();
    QtSession(const QtSession&) = delete;
    QtSession& operator=(const QtSession&) = delete;

    // Begins reading the system's font configuration (fontconfig's files and
    // caches: most of what filling Qt's font database takes) on a thread of
    // its own at the lowest priority, which only takes the processor time
    // other threads leave. Call it first in main(), before Qt starts; once is
    // enough. The process may end while it reads.
    static void readFontConfigurationAhead();
    // Fills Qt's font database on a thread of its own (once; the session
    // waits for it when it goes), after the configuration read begun ahead
    // (waited for until 100 ms after it began; after that Qt reads the
    // configuration itself):
    // the first text measured, in the first display cycle, then finds the
    // fonts known. Once it is filled, the main thread loads `firstFonts` in
    // its spare time (SpareTime), as the first windows' text would when it
    // is first measured: font engines are the main thread's own in Qt. Call
    // it once the process is sure to go on.
    void loadFontsAhead(std::vector<Font> firstFonts = {});
    // Makes the copy of a bitmap image that views of a size will draw, on
    // the calling thread (any thread), ahead of the first frame that shows
    // it; what the first frame did not take is let go after it. The answer
    // may outlive the session.
    std::function<void(const Image& image, Size size)> bitmapPreparer();

    // Runs until quit(); answers the exit status.
    int exec();
    void quit(int status = 0);
    // Lays out and redraws now.
    void update();
    // One PNG per screen with that screen's windows composited by level.
    std::vector<std::string> writeScreenImages(const std::string& directory, const std::string& prefix);
    // Composes one picture per screen now; answers the work that writes
    // them as writeScreenImages() does, which may run on any thread.
    std::function<std::vector<std::string>(const std::string& directory, const std::string& prefix)>
    captureScreenImages();
    // What a real display shows, grabbed from the window system.
    std::vector<std::string> writeDisplayImages(const std::string& directory, const std::string& prefix);
    // The name of the Qt platform in use ("xcb", "offscreen", ...).
    std::string platformName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui::qt
