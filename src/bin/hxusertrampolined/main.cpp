// The stand-in user trampoline.
//
//   hxusertrampolined [--root <folder>] [--address <bus address>] [--agent <hxuseragentd>]
//                     [--session-uid <uid>]
//   hxusertrampolined [--root <folder>] --prepare-for-uid <uid>
//
// Serves "corvane.hxusertrampoline" on the system bus (or the bus at
// --address; DBUS_SYSTEM_BUS_ADDRESS is honoured), working under --root
// (default ARVENEL_ROOT, else "/"), and starts the per-user agents from
// --agent (default: hxuseragentd beside this program). Runs until SIGTERM or
// SIGINT, or until the bus goes away; its agents end with it. With
// --session-uid, the agent of that user (whose login session is open) is
// started at once rather than on the first call. Exit status: 0
// after a signal, 1 when it cannot serve, 2 for bad arguments, 3 when the
// bus dropped it.
//
// With --prepare-for-uid it only makes the root reachable for the agent of
// that user (see AgentRootAccess) and exits: 0 when it is, 1 otherwise.

#include "bin/servicemain/ServiceArguments.h"
#include "bin/servicemain/ServiceOutput.h"
#include "bin/servicemain/ServiceRun.h"
#include "platform/fs/ProgramFolder.h"
#include "platform/services/trampoline/AgentRootAccess.h"
#include "platform/services/trampoline/UserTrampoline.h"

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

std::string besideThisProgram(const char* name) {
    const auto folder = platform::fs::programFolder();
    return folder ? (*folder / name).string() : std::string(name);
}

}  // namespace

int main(int argc, char** argv) {
    const ServiceOutput output("hxusertrampolined",
                               "usage: hxusertrampolined [--root <folder>] [--address <bus address>] [--agent <path>]\n"
                               "                         [--session-uid <uid>]\n"
                               "       hxusertrampolined [--root <folder>] --prepare-for-uid <uid>\n");
    auto arguments = ServiceArguments::parse(argc, argv, {"--root", "--address", "--agent", "--prepare-for-uid", "--session-uid"});
    if (!arguments)
        return output.usageError();
    arguments->applyRoot();

    if (!arguments->value("--prepare-for-uid").empty()) {
        auto uid = arguments->uid("--prepare-for-uid");
        if (!uid)
            return output.usageError();
        platform::Error error;
        if (!platform::services::trampoline::AgentRootAccess::prepare(*uid, &error))
            return output.failure(error.description());
        return 0;
    }

    ServiceOutput::logToSandboxFile();
    std::signal(SIGPIPE, SIG_IGN);
    std::string agent = arguments->value("--agent");
    std::optional<std::uint32_t> sessionUID;
    if (!arguments->value("--session-uid").empty() && !(sessionUID = arguments->uid("--session-uid")))
        return output.usageError();
    using platform::services::trampoline::UserTrampoline;
    return serveUntilStopped(
        output,
        [&] {
            return std::make_unique<UserTrampoline>(UserTrampoline::Options{
                agent.empty() ? besideThisProgram("hxuseragentd") : agent, arguments->value("--root"),
                arguments->value("--address"), UserTrampoline::kForwardTimeout, sessionUID});
        },
        [](UserTrampoline& trampoline, platform::Error* error) { return trampoline.start(error); });
}
