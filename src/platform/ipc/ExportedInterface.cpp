#include "platform/ipc/ExportedInterface.h"

namespace platform::ipc {

void ExportedInterface::add(MemberDescription member, Handler handler) {
    handlers_[member.memberName()] = std::move(handler);
    description_.add(std::move(member));
}

const ExportedInterface::Handler* ExportedInterface::handlerForMember(const std::string& memberName) const {
    auto it = handlers_.find(memberName);
    return it == handlers_.end() ? nullptr : &it->second;
}

}  // namespace platform::ipc
