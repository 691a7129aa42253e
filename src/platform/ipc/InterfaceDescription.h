#pragma once
// The description of an interface on the bus: its name and its members, each
// with the wire types of its arguments and of its reply. Both ends build it
// from the same member list; it gives the D-Bus member names and signatures,
// and the introspection data busctl shows.
//
// Member names: a selector with each ':' replaced by '_'
// ("createUserWithInfo:completionBlock:" -> "createUserWithInfo_completionBlock_");
// a selector without arguments keeps its name.

#include "platform/ipc/Argument.h"
#include "platform/ipc/WireType.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ipc {

struct MemberDescription {
    std::string selector;
    std::vector<WireType> arguments;
    std::vector<WireType> reply;
    // Keys of SecretDictionary arguments whose string values are secrets.
    std::vector<std::string> secretKeys;

    std::string memberName() const;
};

class InterfaceDescription {
public:
    InterfaceDescription() = default;
    explicit InterfaceDescription(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    const std::vector<MemberDescription>& members() const { return members_; }

    void add(MemberDescription member);
    // A member whose argument and reply types are those of the C++ types:
    // add("setPasswordPolicy:withCompletion:", In<std::int64_t>{}, Out<bool>{}).
    template <typename... I, typename... O>
    void add(std::string selector, In<I...>, Out<O...>, std::vector<std::string> secretKeys = {}) {
        add(MemberDescription{std::move(selector), wireTypesOf<I...>(), wireTypesOf<O...>(), std::move(secretKeys)});
    }

    const MemberDescription* findSelector(std::string_view selector) const;
    const MemberDescription* findMember(std::string_view memberName) const;

    static std::string memberNameForSelector(std::string_view selector);

private:
    std::string name_;
    std::vector<MemberDescription> members_;
};

}  // namespace platform::ipc
