// Drawing the default desktop picture of a display: the shields draw it on
// the main thread before the setup window is first shown.

#include "platform/loginwindow/GeneratedDesktopPictures.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DrawDesktopPicture(benchmark::State& state) {
    for (auto _ : state) {
        auto picture = platform::loginwindow::GeneratedDesktopPictures::drawPicture(1);
        benchmark::DoNotOptimize(picture);
    }
    state.SetItemsProcessed(state.iterations() * platform::loginwindow::GeneratedDesktopPictures::kWidth *
                            platform::loginwindow::GeneratedDesktopPictures::kHeight);
}
BENCHMARK(BM_DrawDesktopPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
