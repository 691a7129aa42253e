#pragma once
// An interface an object offers on the bus: its description and one handler
// per member. Handlers run on the exporting side's work queue, with the
// caller's context and the decoded arguments; they answer through the
// Replier, at once or later from any thread. A member added with
// addOnLoop() is the exception: its handler runs on the bus's loop thread as
// the call is read, for a handler that only passes the call on and never
// waits (a relay saves two thread hops each way).
//
//   auto iface = std::make_shared<ExportedInterface>("corvane.HXSAProtocol");
//   iface->on("shutdown:", In<>{}, Out<bool>{},
//             [](const CallContext& caller, Reply<bool> reply) { reply(true); });

#include "platform/ipc/Argument.h"
#include "platform/ipc/CallContext.h"
#include "platform/ipc/InterfaceDescription.h"
#include "platform/ipc/Replier.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace platform::ipc {

class ExportedInterface {
public:
    using Handler = std::function<void(const CallContext& caller, Arguments arguments, Replier replier)>;

    explicit ExportedInterface(std::string name) : description_(std::move(name)) {}

    const InterfaceDescription& description() const { return description_; }
    const std::string& name() const { return description_.name(); }

    void add(MemberDescription member, Handler handler);
    // A member whose handler runs on the bus's loop thread: it must never
    // block, since every other call of the connection waits for it.
    void addOnLoop(MemberDescription member, Handler handler);

    // A typed member: `handler` takes the caller, the arguments as In<...>
    // names them, and a Reply<...> of the Out<...> types.
    template <typename... I, typename... O, typename F>
    void on(std::string selector, In<I...>, Out<O...>, F handler, std::vector<std::string> secretKeys = {}) {
        MemberDescription member{std::move(selector), wireTypesOf<I...>(), wireTypesOf<O...>(), std::move(secretKeys)};
        add(std::move(member), [handler = std::move(handler)](const CallContext& caller, Arguments arguments,
                                                               Replier replier) {
            invoke<I...>(handler, caller, arguments, Reply<O...>(std::move(replier)),
                         std::index_sequence_for<I...>{});
        });
    }

    // The handler of a D-Bus member name; nullptr when there is none.
    const Handler* handlerForMember(const std::string& memberName) const;
    // Whether the member's handler runs on the bus's loop thread.
    bool runsOnLoop(const std::string& memberName) const;

private:
    template <typename... I, typename F, typename R, std::size_t... N>
    static void invoke(const F& handler, const CallContext& caller, Arguments& arguments, R reply,
                       std::index_sequence<N...>) {
        handler(caller, ArgTraits<I>::unwrap(arguments[N])..., std::move(reply));
    }

    struct Entry {
        Handler handler;
        bool onLoop = false;
    };
    void add(MemberDescription member, Handler handler, bool onLoop);

    InterfaceDescription description_;
    std::map<std::string, Entry> handlers_;  // by member name
};

}  // namespace platform::ipc
