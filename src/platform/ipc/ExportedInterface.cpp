/*
 * Fills two tables from one call: a handler map keyed by D-Bus member name for incoming calls, and
 * the member list that describes the interface.
 */
#include "platform/ipc/ExportedInterface.h"

namespace platform::ipc {

void ExportedInterface::add(MemberDescription member, Handler handler) {
    add(std::move(member), std::move(handler), false);
}

void ExportedInterface::addOnLoop(MemberDescription member, Handler handler) {
    add(std::move(member), std::move(handler), true);
}

void ExportedInterface::add(MemberDescription member, Handler handler, bool onLoop) {
    // Must run before the next line, which moves the member away: memberName() still reads its
    // selector here.
    handlers_[member.memberName()] = Entry{std::move(handler), onLoop};
    description_.add(std::move(member));
}

const ExportedInterface::Handler* ExportedInterface::handlerForMember(const std::string& memberName) const {
    auto it = handlers_.find(memberName);
    return it == handlers_.end() ? nullptr : &it->second.handler;
}

bool ExportedInterface::runsOnLoop(const std::string& memberName) const {
    auto it = handlers_.find(memberName);
    // An unknown member answers false, the same as one added with add().
    return it != handlers_.end() && it->second.onLoop;
}

}  // namespace platform::ipc
