#pragma once
// The window server's side of screens and windows that the application may
// ask for by number: display UUIDs of display numbers, and spaces (a set of
// windows shown together at a level of their own).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform::ui {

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

private:
    std::map<std::uint32_t, std::string> uuids_;
    std::map<std::uint64_t, Space> spaces_;
    std::uint64_t nextSpace_ = 1;
    bool refuse_ = false;
};

}  // namespace platform::ui
