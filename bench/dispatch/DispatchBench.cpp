// Tasks per second through the main queue (queue N, then drain on the main
// thread) and through a serial queue (queue N from one thread, wait for the
// last).

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Sync.h"

#include <benchmark/benchmark.h>

namespace {

using platform::DispatchQueue;
using platform::DispatchSemaphore;
using platform::RunLoop;

void BM_MainQueueDispatch(benchmark::State& state) {
    auto& loop = RunLoop::main();
    auto main = DispatchQueue::main();
    const auto tasks = state.range(0);
    long counter = 0;
    for (auto _ : state) {
        for (long i = 0; i < tasks; ++i)
            main->async([&counter] { ++counter; });
        benchmark::DoNotOptimize(loop.runUntilIdle());
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * tasks);
}
BENCHMARK(BM_MainQueueDispatch)->Arg(1000)->Arg(100000);

void BM_SerialQueue(benchmark::State& state) {
    auto queue = DispatchQueue::makeSerial("bench.serial");
    const auto tasks = state.range(0);
    long counter = 0;
    for (auto _ : state) {
        DispatchSemaphore done;
        for (long i = 0; i < tasks - 1; ++i)
            queue->async([&counter] { ++counter; });
        queue->async([&] {
            ++counter;
            done.signal();
        });
        done.wait();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * tasks);
}
BENCHMARK(BM_SerialQueue)->Arg(1000)->Arg(100000)->UseRealTime();

// One task at a time through a serial queue and back: the latency floor of
// handing work to a queue and waiting for it.
void BM_SerialQueueSyncRoundTrip(benchmark::State& state) {
    auto queue = DispatchQueue::makeSerial("bench.sync");
    long counter = 0;
    for (auto _ : state)
        queue->sync([&counter] { ++counter; });
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialQueueSyncRoundTrip)->UseRealTime();

}  // namespace
