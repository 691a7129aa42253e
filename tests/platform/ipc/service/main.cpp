// A small service for the messaging tests, run as a separate process so a
// test can kill it in the middle of calls.
//
//   ipc_test_service <service name>
//
// Serves "test.Echo" at "/test/Echo": echo: (v) -> (v), ping -> (b), and
// hang -> (b), which never answers. Prints "ready" once it owns the name.

#include "platform/ipc/ServiceListener.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace platform;
using namespace platform::ipc;

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    auto iface = std::make_shared<ExportedInterface>("test.Echo");
    iface->on("echo:", In<Value>{}, Out<Value>{}, [](const CallContext&, Value value, Reply<Value> reply) {
        reply(std::move(value));
    });
    iface->on("ping", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool> reply) { reply(true); });
    static std::mutex mutex;
    static std::vector<Reply<bool>> neverAnswered;
    iface->on("hang", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool> reply) {
        std::lock_guard lock(mutex);
        neverAnswered.push_back(std::move(reply));
    });
    Error error;
    auto listener = ServiceListener::make({argv[1], "/test/Echo", "", nullptr}, iface, nullptr, &error);
    if (!listener) {
        std::fprintf(stderr, "cannot serve: %s\n", error.description().c_str());
        return 1;
    }
    listener->resume();
    std::printf("ready\n");
    std::fflush(stdout);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int signal = 0;
    sigwait(&set, &signal);
    listener->stop();
    {
        std::lock_guard lock(mutex);
        neverAnswered.clear();
    }
    return 0;
}
