/*
 * Records the state of the shared progress window in a property-list file and mirrors its
 * visibility into the window server's list. Each change made through a client goes through
 * update(), which rereads the file, alters the dictionary, stamps the client's phase, writes it
 * back and publishes the result. No state is kept in the client but its phase, so clients with
 * different phases act on the same window. One process-wide mutex covers reading, writing and
 * publishing.
 */
#include "platform/installprogress/InstallProgressClient.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowServer.h"

#include <algorithm>
#include <mutex>

namespace platform::installprogress {
namespace {

const log::Logger& logger() {
    static const log::Logger instance("arvenel.platform", "installprogress");
    return instance;
}

// Not recursive: code that runs while it is held, such as a change passed to update(), must not
// call windowShown() or another locking member, or the thread blocks on itself.
std::mutex& stateMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold stateMutex(). A file that can't be read, or whose root is no dictionary, gives an
// empty dictionary, which shownIn() takes as a hidden window and update() takes as a fresh start.
Dictionary readState() {
    auto value = fs::readPropertyListFile(InstallProgressClient::statePath(),
                                          {.noFollow = true, .rootType = Value::Type::Dictionary});
    if (!value || !value->isDictionary()) return {};
    return *value->dictionaryValue();
}

bool shownIn(const Dictionary& state) {
    auto it = state.find("WindowShown");
    // A missing or non-boolean member counts as hidden.
    return it != state.end() && it->second.boolValue().value_or(false);
}

void listWindow(bool shown) {
    ui::Application* application = ui::Application::current();
    if (!application) return;
    ui::WindowServer& server = application->windowServer();
    std::vector<ui::WindowDescription> windows = server.onScreenWindows();
    // The old entry goes first even when the window is to be shown, so showing it twice leaves one
    // entry and moves it back to the front. Number and owner name must both match, which leaves
    // other windows alone.
    std::erase_if(windows, [](const ui::WindowDescription& window) {
        return window.number == InstallProgressClient::kWindowNumber &&
               window.ownerName == InstallProgressClient::kWindowOwnerName;
    });
    if (shown) {
        windows.insert(windows.begin(), ui::WindowDescription{InstallProgressClient::kWindowNumber,
                                                              InstallProgressClient::kOwnerPID,
                                                              InstallProgressClient::kWindowOwnerName});
    }
    server.setOnScreenWindows(std::move(windows));
}

// The toolkit is touched on the main thread only.
void publish(bool shown) {
    // On the main thread the list is changed before the call returns. Elsewhere it is queued
    // rather than waited for, because the caller holds stateMutex() and the main thread may itself
    // be waiting for that lock.
    if (RunLoop::isMainThread()) {
        listWindow(shown);
        return;
    }
    DispatchQueue::main()->async([shown] { listWindow(shown); });
}

// Applies a change to the recorded state and, when the window's presence
// changed, to the window server's list.
template <typename Change>
void update(const std::string& phase, Change change) {
    // Publishing under the lock keeps the window list in the order of the
    // changes, whichever threads make them.
    std::lock_guard lock(stateMutex());
    Dictionary state = readState();
    change(state);
    // Set after the change has run, so the phase recorded is that of the client making the change.
    state.insert_or_assign("Phase", Value(phase));
    std::filesystem::path path = InstallProgressClient::statePath();
    // The state describes a window of this session; the launch calls this
    // on the main thread, so it does not wait for the disk.
    fs::WriteOptions options;
    options.fsyncFile = false;
    options.fsyncDirectory = false;
    if (!fs::createDirectories(path.parent_path(), 0755) || !fs::writePropertyListFile(path, Value(state), options))
        logger().write(log::Level::Error, "could not record the progress window's state");
    // Uses the dictionary in memory, so the window list follows the change even when the write
    // above failed.
    publish(shownIn(state));
}

}  // namespace

InstallProgressClient::InstallProgressClient(std::string phase) : phase_(std::move(phase)) {}

std::filesystem::path InstallProgressClient::statePath() {
    return fs::underRoot("/var/lib/arvenel/services/installprogress.plist");
}

bool InstallProgressClient::windowShown() {
    std::lock_guard lock(stateMutex());
    return shownIn(readState());
}

void InstallProgressClient::publishRecordedWindow() {
    std::lock_guard lock(stateMutex());
    publish(shownIn(readState()));
}

// Clears "Done" from an earlier phase, while any recorded progress and status stay until they are
// set again.
void InstallProgressClient::showProgressWindow() {
    update(phase_, [](Dictionary& state) {
        state.insert_or_assign("WindowShown", Value(true));
        state.insert_or_assign("Done", Value(false));
    });
}

void InstallProgressClient::setProgress(double percent, bool animated) {
    // NaN is not a percentage; it reads as no progress.
    double clamped = percent >= 0 ? std::min(percent, 100.0) : 0.0;
    update(phase_, [clamped, animated](Dictionary& state) {
        state.insert_or_assign("Progress", Value(clamped));
        state.insert_or_assign("Animated", Value(animated));
    });
}

void InstallProgressClient::setStatus(const std::string& status) {
    update(phase_, [&status](Dictionary& state) { state.insert_or_assign("Status", Value(status)); });
}

// Touches neither the recorded state nor the lock. The handler is moved into the queue, so it
// doesn't depend on this client's lifetime or on reportDone().
void InstallProgressClient::setCompletionHandler(std::function<void()> handler) {
    if (!handler) return;
    DispatchQueue::global()->async(std::move(handler));
}

void InstallProgressClient::reportDone() {
    update(phase_, [](Dictionary& state) { state.insert_or_assign("Done", Value(true)); });
}

void InstallProgressClient::abortProgressUI() {
    update(phase_, [](Dictionary& state) { state.insert_or_assign("WindowShown", Value(false)); });
}

}  // namespace platform::installprogress
