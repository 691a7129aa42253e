// The migration framework's stand-in walking and copying a source of 10,000
// files (four folders deep, 100 to 8,000 bytes each) under a temporary root,
// beside the floors a shell gives: `du -sb` for sizing, `cp -a` for copying.
// Bytes per second are reported for the copies; every figure is wall time,
// since the shell's work is done by other processes.
//
//   bench_migration --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "platform/fs/Root.h"
#include "platform/services/migration/MigrationTree.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace stdfs = std::filesystem;
using platform::services::migration::MigrationTree;

constexpr int kFiles = 10000;

struct Fixture {
    // The process id in the folder name keeps two runs at the same time apart. The byte total is
    // summed while the files are written, so it needs no second walk.
    Fixture() {
        root = stdfs::temp_directory_path() / fmt::format("migration-bench-{}", ::getpid());
        stdfs::create_directories(root);
        platform::fs::setRoot(root);
        source = root / "srv/migration/pc/Users/ada";
        for (int i = 0; i < kFiles; ++i) {
            // The last three digits of i choose the folder: file 1234 goes to d4/e3/f2. That makes
            // 1,000 leaf folders of ten files each.
            auto folder = source / fmt::format("d{}/e{}/f{}", i % 10, (i / 10) % 10, (i / 100) % 10);
            stdfs::create_directories(folder);
            // Sizes are the same in every run and stay within 100 to 7999; file 1 gets 100 + 7919
            // % 7900 = 119 bytes. The product is computed in int, which holds up to an i of about
            // 271,000.
            const std::size_t size = 100 + static_cast<std::size_t>((i * 7919) % 7900);
            // The stream is a temporary, so the file is flushed and closed when this statement
            // ends.
            std::ofstream(folder / fmt::format("file-{}.txt", i)) << std::string(size, static_cast<char>('a' + i % 26));
            bytes += static_cast<std::int64_t>(size);
        }
        // Both copy benchmarks put their targets in here, and cp does not create a missing parent
        // folder.
        stdfs::create_directories(root / "home");
    }
    ~Fixture() { stdfs::remove_all(root); }
    stdfs::path root, source;
    std::int64_t bytes = 0;
};

// Built on the first call and removed at normal exit. Benchmarks call this before their loops, so
// writing the files is not timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

int shell(const std::string& command) { return std::system(command.c_str()); }

void BM_SizeByWalking(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto size = MigrationTree::size(f.source);
        if (size.bytes != f.bytes) state.SkipWithError("the size is not the fixture's bytes");
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_SizeByWalking)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SizeWithDu(benchmark::State& state) {
    auto& f = fixture();
    const auto command = fmt::format("du -sb '{}' > /dev/null", f.source.string());
    for (auto _ : state) shell(command);
}
BENCHMARK(BM_SizeWithDu)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyIntoHome(benchmark::State& state) {
    auto& f = fixture();
    int n = 0;
    for (auto _ : state) {
        // The count restarts whenever the library calls the function again, which works because
        // each copy is removed before the next begins.
        const auto home = f.root / fmt::format("home/ada{}", n++);
        auto result = MigrationTree::copy(f.source, home, ::getuid(), ::getgid(), [](std::int64_t) { return true; });
        if (!result.errors.empty()) state.SkipWithError(result.errors.front().c_str());
        state.PauseTiming();
        stdfs::remove_all(home);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_CopyIntoHome)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyWithCp(benchmark::State& state) {
    auto& f = fixture();
    int n = 0;
    for (auto _ : state) {
        const auto home = f.root / fmt::format("home/cp{}", n++);
        // cp would nest the source inside a target that already existed, so the target must be
        // absent here.
        shell(fmt::format("cp -a '{}' '{}'", f.source.string(), home.string()));
        state.PauseTiming();
        stdfs::remove_all(home);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
