#pragma once
// The window server's side of screens and windows that the application may
// ask for by number: display UUIDs of display numbers, spaces (a set of
// windows shown together at a level of their own), the on-screen windows of
// other processes, which application is active, and the cursor.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Signal.h"

namespace platform::ui {

// An on-screen window as the server describes it.
struct WindowDescription {
    std::uint32_t number = 0;
    std::int64_t ownerPID = 0;
    std::string ownerName;
};

// An application that has become active.
struct RunningApplication {
    std::int64_t pid = 0;
    std::string bundleIdentifier;
    std::string localizedName;
};

class WindowServer {
public:
    // The UUID of a display, from the screens the server has seen.
    std::optional<std::string> displayUUID(std::uint32_t displayNumber) const;
    void noteDisplay(std::uint32_t displayNumber, const std::string& uuid);

    // Creates a space of a kind with options; 0 when refused (see refuseSpaces).
    std::uint64_t createSpace(int kind, const Value& options);
    void addWindowsToSpace(const std::vector<std::uint32_t>& windowNumbers, std::uint64_t space);
    void showSpace(std::uint64_t space);
    void setSpaceAbsoluteLevel(std::uint64_t space, int level);

    struct Space {
        int kind = 0;
        Value options;
        std::set<std::uint32_t> windows;
        bool shown = false;
        std::optional<int> absoluteLevel;
    };
    const Space* space(std::uint64_t id) const;
    // Tests: makes createSpace answer 0.
    void refuseSpaces(bool refuse) { refuse_ = refuse; }
    // The space whose options name it ("name"), if one was made.
    std::optional<std::uint64_t> spaceNamed(const std::string& name) const;
    // The spaces holding any of the windows, in id order. The mask selects
    // kinds of space; every space the server knows matches it here.
    std::vector<std::uint64_t> spacesForWindows(const std::vector<std::uint32_t>& windowNumbers, int mask) const;
    // Puts the process's windows, now and later, on the space.
    void assignProcessToSpace(std::int64_t pid, std::uint64_t space);
    std::optional<std::uint64_t> spaceOfProcess(std::int64_t pid) const;

    // Windows of other processes on screen, front to back. The toolkit's own
    // windows are not listed: the program asks only about other processes.
    std::vector<WindowDescription> onScreenWindows() const { return otherWindows_; }
    // The services that own such windows (and tests) say what is on screen.
    void setOnScreenWindows(std::vector<WindowDescription> windows) { otherWindows_ = std::move(windows); }

    // Another application became active (posted on the main thread).
    Signal<RunningApplication> applicationActivated;

    // Makes the cursor visible whatever hid it; counted for tests.
    void forceCursorVisible() { ++cursorForced_; }
    int cursorForcedVisibleCount() const { return cursorForced_; }

    // Symbolic hot keys (60: switch to the previous input source); every key
    // starts disabled.
    bool symbolicHotKeyEnabled(int hotKey) const { return enabledHotKeys_.count(hotKey) > 0; }
    void setSymbolicHotKeyEnabled(int hotKey, bool enabled) {
        if (enabled) enabledHotKeys_.insert(hotKey);
        else enabledHotKeys_.erase(hotKey);
    }

private:
    std::map<std::uint32_t, std::string> uuids_;
    std::map<std::uint64_t, Space> spaces_;
    std::uint64_t nextSpace_ = 1;
    bool refuse_ = false;
    std::set<int> enabledHotKeys_;
    std::map<std::int64_t, std::uint64_t> processSpaces_;
    std::vector<WindowDescription> otherWindows_;
    int cursorForced_ = 0;
};

}  // namespace platform::ui
