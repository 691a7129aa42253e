// Round trip of a small operation of the system-administration daemon
// (establishConnection: -> (b)) over a private bus, three ways:
//   - the program's messaging layer (platform::ipc::ServiceConnection, synchronous call),
//   - the program's daemon client (HXSAConnection, asynchronous call awaited),
//   - a bare sd-bus call (sd_bus_call_method), and one the bus itself answers, for scale,
//   - busctl call, a client we did not write (a process per call).
// The bus and the stand-in daemon are started once for the whole run.
// BM_SynchronousCallBesideBareSdBus alternates our synchronous call and the
// bare sd-bus call, so both meet the same load, and reports the ratio.
//
//   bench_ipc --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "ChildProcess.h"
#include "PrivateBus.h"

#include "daemons/HXSAConnection.h"
#include "platform/dispatch/Sync.h"
#include "platform/fs/Root.h"
#include "platform/ipc/ServiceConnection.h"

#include <benchmark/benchmark.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr const char* kService = "corvane.hxsystemadministration";
constexpr const char* kPath = "/corvane/hxsystemadministration";
constexpr const char* kInterface = "corvane.HXSAProtocol";

// The private bus and the daemon, made on first use and kept for the run.
struct Machine {
    Machine() {
        root = std::filesystem::temp_directory_path() / ("bench-ipc-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        platform::fs::setRoot(root);
        daemon = std::make_unique<ipc_testing::ChildProcess>(ipc_testing::ChildProcess::Options{
            {ipc_testing::PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", root.string()},
            {},
            std::nullopt,
            true});
        ready = daemon->waitForOutput("ready", std::chrono::seconds(10));
    }
    ~Machine() {
        daemon.reset();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    ipc_testing::PrivateBus bus;
    std::unique_ptr<ipc_testing::ChildProcess> daemon;
    bool ready = false;
};

Machine& machine() {
    static Machine instance;
    return instance;
}

// Whether the daemon serves; a benchmark without it is skipped.
bool daemonReady(benchmark::State& state) {
    if (!machine().ready)
        state.SkipWithError("the daemon did not start");
    return machine().ready;
}

// Times a bare sd-bus call per iteration, on a connection of its own; `accepted`
// judges each reply (the loop stops at the first call that fails).
template <typename Accepted>
void timeBareSdBusCalls(benchmark::State& state, const char* service, const char* path, const char* interface,
                        const char* member, Accepted accepted) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    for (auto _ : state) {
        sd_bus_error error{};  // SD_BUS_ERROR_NULL
        sd_bus_message* reply = nullptr;
        int r = sd_bus_call_method(bus, service, path, interface, member, &error, &reply, "");
        bool ok = r >= 0 && accepted(reply);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (!ok) {
            state.SkipWithError("no answer");
            break;
        }
    }
    sd_bus_flush_close_unref(bus);
}

// One synchronous establishConnection: through the messaging layer; true when answered.
bool ourSynchronousCall(platform::ipc::ServiceConnection& connection) {
    static const platform::ipc::Call call{"establishConnection_", {}, {platform::ipc::WireType::Bool},
                                          platform::ipc::kDefaultCallTimeout};
    bool answered = false;
    connection.sendSynchronously(call, [&](platform::ipc::Arguments) { answered = true; },
                                 [](const platform::Error&) {});
    return answered;
}

void BM_PlatformIpcRoundTrip(benchmark::State& state) {
    if (!daemonReady(state))
        return;
    platform::ipc::ServiceConnection connection({kService, kPath, kInterface, "", 0});
    connection.resume();
    for (auto _ : state) {
        if (!ourSynchronousCall(connection)) {
            state.SkipWithError("no answer");
            break;
        }
    }
}
BENCHMARK(BM_PlatformIpcRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_SynchronousCallBesideBareSdBus(benchmark::State& state) {
    if (!daemonReady(state))
        return;
    platform::ipc::ServiceConnection connection({kService, kPath, kInterface, "", 0});
    connection.resume();
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, bare{};
    for (auto _ : state) {
        auto began = Clock::now();
        bool answered = ourSynchronousCall(connection);
        auto between = Clock::now();
        sd_bus_error error{};
        sd_bus_message* reply = nullptr;
        int r = sd_bus_call_method(bus, kService, kPath, kInterface, "establishConnection_", &error, &reply, "");
        auto ended = Clock::now();
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (!answered || r < 0) {
            state.SkipWithError("no answer");
            break;
        }
        ours += between - began;
        bare += ended - between;
    }
    sd_bus_flush_close_unref(bus);
    const double n = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    const double oursUs = std::chrono::duration<double, std::micro>(ours).count() / n;
    const double bareUs = std::chrono::duration<double, std::micro>(bare).count() / n;
    state.counters["ours_us"] = oursUs;
    state.counters["bare_us"] = bareUs;
    state.counters["ratio"] = bareUs > 0 ? oursUs / bareUs : 0;
    state.counters["floor_ratio"] = 1.3;
}
BENCHMARK(BM_SynchronousCallBesideBareSdBus)->Unit(benchmark::kMicrosecond);

void BM_HXSAConnectionRoundTrip(benchmark::State& state) {
    if (!daemonReady(state))
        return;
    auto client = std::make_shared<HXSAConnection>();
    for (auto _ : state) {
        platform::DispatchSemaphore done;
        bool answer = false;
        client->establishConnection([&](bool ok) {
            answer = ok;
            done.signal();
        });
        done.wait();
        if (!answer) {
            state.SkipWithError("no answer");
            break;
        }
    }
}
BENCHMARK(BM_HXSAConnectionRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_BareSdBusRoundTrip(benchmark::State& state) {
    if (!daemonReady(state))
        return;
    timeBareSdBusCalls(state, kService, kPath, kInterface, "establishConnection_", [](sd_bus_message* reply) {
        int answer = 0;
        return sd_bus_message_read(reply, "b", &answer) >= 0 && answer;
    });
}
BENCHMARK(BM_BareSdBusRoundTrip)->Unit(benchmark::kMicrosecond);

// The bus alone: a bare sd-bus call answered by the bus itself, for scale.
void BM_BareSdBusToTheBusItself(benchmark::State& state) {
    if (!daemonReady(state))
        return;
    timeBareSdBusCalls(state, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                       [](sd_bus_message*) { return true; });
}
BENCHMARK(BM_BareSdBusToTheBusItself)->Unit(benchmark::kMicrosecond);

void BM_BusctlRoundTrip(benchmark::State& state) {
    if (!daemonReady(state))
        return;
    for (auto _ : state) {
        auto [status, output] = ipc_testing::ChildProcess::run(
            {{"busctl", "--address=" + machine().bus.address(), "call", kService, kPath, kInterface,
              "establishConnection_"},
             {},
             std::nullopt,
             true},
            std::chrono::seconds(10));
        if (status != 0 || output != "b true\n") {
            state.SkipWithError("no answer");
            break;
        }
    }
}
BENCHMARK(BM_BusctlRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
