#include "platform/ui/WindowServer.h"

namespace platform::ui {

std::optional<std::string> WindowServer::displayUUID(std::uint32_t displayNumber) const {
    if (auto it = uuids_.find(displayNumber); it != uuids_.end()) return it->second;
    return std::nullopt;
}

void WindowServer::noteDisplay(std::uint32_t displayNumber, const std::string& uuid) { uuids_[displayNumber] = uuid; }

std::uint64_t WindowServer::createSpace(int kind, const Value& options) {
    if (refuse_) return 0;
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

}  // namespace platform::ui
