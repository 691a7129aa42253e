#pragma once
// A client of the installer's progress service for one phase. The service
// owns one progress window per machine, shared by every client: the window an
// installer put up before a first-login setup is the one setup later takes
// down with another client.
//
// The service's state lives in var/lib/arvenel/services/installprogress.plist
// under the root (a sandbox description may seed it; every change is written
// back, so tests and a person can read it), a dictionary:
//
//   "WindowShown"  boolean, default false: the progress window is on screen
//   "Phase"        string: the phase of the client that last changed it
//   "Progress"     real, percent 0..100 (values outside are clamped)
//   "Animated"     boolean: whether the last progress change was animated
//   "Done"         boolean: the phase was reported done
//   "Status"       string: the status text shown under the bar
//
// While "WindowShown" is true the window is listed in the toolkit's
// WindowServer::onScreenWindows() (the windows of other processes) as
// { kWindowNumber, kOwnerPID, "Install Progress" }, frontmost. The listing
// is updated on the main thread, through the main queue when a call comes
// from another thread, and only while an application object exists.
//
// A completion handler set with setCompletionHandler is the service's word
// that it has nothing more of its own to show for the phase. The stand-in
// has no work of its own, so it says so at once: the handler runs once, on a
// global queue, right after it is set.
//
// Any thread; calls are serialised per process.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace platform::installprogress {

class InstallProgressClient {
public:
    static constexpr const char* kWindowOwnerName = "Install Progress";
    static constexpr std::uint32_t kWindowNumber = 0x1A57A11;
    // The service's windows belong to no process of this machine's table.
    static constexpr std::int64_t kOwnerPID = 0;

    explicit InstallProgressClient(std::string phase);

    const std::string& phase() const { return phase_; }

    void showProgressWindow();
    void setProgress(double percent, bool animated);
    void setStatus(const std::string& status);
    void reportDone();
    void setCompletionHandler(std::function<void()> handler);
    // Takes the progress window down.
    void abortProgressUI();

    static std::filesystem::path statePath();
    // Whether the recorded state has the window on screen.
    static bool windowShown();
    // Lists or unlists the window in the toolkit's window server to match
    // the recorded state (the composition root calls it once at start, so a
    // window left up by the installer is seen).
    static void publishRecordedWindow();

private:
    std::string phase_;
};

}  // namespace platform::installprogress
