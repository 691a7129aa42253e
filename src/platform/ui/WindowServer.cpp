/*
 * Keeps the window server's state in memory: lookups read maps keyed by display number, space id
 * or process id, and nothing here calls out to a system service. A space has to be created first,
 * because its id is what later calls use to fill it, show it, set its level or assign a process to
 * it. Calls that name an unknown space change nothing and report nothing.
 */
#include "platform/ui/WindowServer.h"

#include <algorithm>

namespace platform::ui {

std::optional<std::string> WindowServer::displayUUID(std::uint32_t displayNumber) const {
    if (auto it = uuids_.find(displayNumber); it != uuids_.end()) return it->second;
    return std::nullopt;
}

void WindowServer::noteDisplay(std::uint32_t displayNumber, const std::string& uuid) { uuids_[displayNumber] = uuid; }

std::uint64_t WindowServer::createSpace(int kind, const Value& options) {
    if (refuse_) return 0;
    // Ids count up from 1, so 0 stays free to mean refusal; a refused call returns before this and
    // uses up no id.
    const auto id = nextSpace_++;
    spaces_[id] = Space{kind, options, {}, false, std::nullopt};
    return id;
}

void WindowServer::addWindowsToSpace(const std::vector<std::uint32_t>& windowNumbers, std::uint64_t space) {
    auto it = spaces_.find(space);
    if (it == spaces_.end()) return;
    it->second.windows.insert(windowNumbers.begin(), windowNumbers.end());
}

void WindowServer::showSpace(std::uint64_t space) {
    if (auto it = spaces_.find(space); it != spaces_.end()) it->second.shown = true;
}

void WindowServer::setSpaceAbsoluteLevel(std::uint64_t space, int level) {
    if (auto it = spaces_.find(space); it != spaces_.end()) it->second.absoluteLevel = level;
}

const WindowServer::Space* WindowServer::space(std::uint64_t id) const {
    auto it = spaces_.find(id);
    return it == spaces_.end() ? nullptr : &it->second;
}

// Looks through the spaces in id order, so the oldest wins when two share a name. Spaces whose
// options hold no string under "name" are passed over.
std::optional<std::uint64_t> WindowServer::spaceNamed(const std::string& name) const {
    for (const auto& [id, space] : spaces_) {
        const auto* named = space.options.find("name");
        if (named && named->stringValue() && *named->stringValue() == name) return id;
    }
    return std::nullopt;
}

std::vector<std::uint64_t> WindowServer::spacesForWindows(const std::vector<std::uint32_t>& windowNumbers, int) const {
    // A window of a process assigned to a space is on that space too.
    std::set<std::uint64_t> assigned;
    for (const auto& window : otherWindows_) {
        if (std::find(windowNumbers.begin(), windowNumbers.end(), window.number) == windowNumbers.end()) continue;
        // The process's space is looked up at query time, so a window listed after the assignment
        // is found too. If process 7 is assigned to space 2 and window 40 belongs to it, asking
        // for 40 yields 2 although that space's own set lacks 40.
        if (auto space = spaceOfProcess(window.ownerPID)) assigned.insert(*space);
    }
    std::vector<std::uint64_t> found;
    for (const auto& entry : spaces_) {
        const auto& windows = entry.second.windows;
        const bool holds = assigned.count(entry.first) ||
                           std::any_of(windowNumbers.begin(), windowNumbers.end(),
                                       [&windows](auto number) { return windows.count(number) > 0; });
        if (holds) found.push_back(entry.first);
    }
    return found;
}

void WindowServer::assignProcessToSpace(std::int64_t pid, std::uint64_t space) {
    // An unknown space leaves the process's earlier assignment in place; a known one replaces it.
    if (spaces_.count(space)) processSpaces_[pid] = space;
}

std::optional<std::uint64_t> WindowServer::spaceOfProcess(std::int64_t pid) const {
    if (auto it = processSpaces_.find(pid); it != processSpaces_.end()) return it->second;
    return std::nullopt;
}

}  // namespace platform::ui
