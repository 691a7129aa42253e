// How long a Continue press takes to bring up the next pane: from the press
// on a pane to the next pane being current, laid out, mirrored into Qt and
// drawn, in one process with the real flow controller, the real window
// controller and the real panes and flow items of the shipped composition
// (the managers around them are the tests' fakes, so no service is asked).
// Qt runs offscreen on one 1440 x 900 screen and drives the main run loop
// as in a run: the main thread sleeps in Qt's event loop until work for it
// arrives.
//
// Each sample is a fresh run that starts on the first pane of the pair, so
// the next pane is built for the first time, as a person meets it. The
// target is a quarter of a 16 ms frame; the summary after the table says
// whether each pair's median meets it. The log is kept in memory.

#include "bin/arvenel/ArvenelFlowItems.h"
#include "bin/arvenel/ArvenelInterfaces.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/QtPresenter.h"
#include "support/PaneHarness.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::PaneHarness;
using Clock = std::chrono::steady_clock;

constexpr double kTargetMs = 16.0 / 4;

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "bench_navigation";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        platform::RunLoop::main();
        const auto config = std::filesystem::temp_directory_path() / "bench_navigation-screens.json";
        std::ofstream(config) << R"({"screens": [{"name": "Screen 1", "x": 0, "y": 0, "width": 1440, )"
                                 R"("height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The shipped descriptors of `from` and every kind after it, so a run starts
// on `from` and a Continue walks the rest of the catalogue as shipped.
std::shared_ptr<HXFlowItemRegistry> shippedFrom(HXFlowItemKind from) {
    static const auto shipped = ArvenelFlowItems::makeRegistry();
    auto registry = std::make_shared<HXFlowItemRegistry>();
    for (HXFlowItemKind kind : allFlowItemKinds()) {
        if (flowItemKindPosition(kind) < flowItemKindPosition(from)) continue;
        if (const auto* descriptor = shipped->descriptorFor(kind)) registry->registerDescriptor(*descriptor);
    }
    return registry;
}

// One run on a pane, shown through Qt, with nothing left to do.
struct ShownRun {
    // Without Qt the toolkit stays in memory and the main thread polls the
    // main queue instead of sleeping: what the navigation itself costs.
    ShownRun(HXFlowItemKind from, const std::function<void(PaneHarness&)>& arrange, bool withQt) {
        if (arrange) arrange(harness);
        ArvenelInterfaces::registerAll(harness.driver.app().interfaces());
        if (withQt) presenter = std::make_unique<platform::ui::qt::QtPresenter>(harness.driver.app());
        started = harness.start(shippedFrom(from));
        if (started) started = harness.waitForIdlePane(harness.current());
        quiet();
    }

    // Lets Qt and the main queue finish everything that is pending.
    void quiet() {
        for (int i = 0; i < 5; ++i) {
            platform::RunLoop::main().runUntilIdle();
            if (!presenter) continue;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        drawWindow();
    }

    void drawWindow() {
        if (!presenter) return;
        if (auto* window = harness.controller->window())
            if (auto* widget = presenter->widgetFor(*window)) widget->repaint();
    }

    // How long one Continue took: until the next pane was current with
    // everything the main queue held done (its activation and the display
    // cycle that lays it out and mirrors it into Qt), and then drawn.
    struct Step {
        std::string next;
        double toCurrentMs = 0;
        double toDrawnMs = 0;
    };

    // Presses Continue and waits in Qt's event loop, as a run does, until
    // another pane is current; then finishes what the main queue still holds
    // and draws the window.
    Step continueToNextPane(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        using Ms = std::chrono::duration<double, std::milli>;
        Step step;
        const auto leaving = harness.pane();
        const auto start = Clock::now();
        const auto end = start + limit;
        if (!harness.press(PaneHarness::kContinueButton)) return step;
        while (harness.pane() == leaving && Clock::now() < end) {
            if (presenter) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            } else {
                platform::RunLoop::main().runUntilIdle();
                std::this_thread::yield();
            }
        }
        platform::RunLoop::main().runUntilIdle();
        if (auto* window = harness.controller->window()) window->layoutIfNeeded();
        if (presenter) presenter->update();
        step.toCurrentMs = Ms(Clock::now() - start).count();
        drawWindow();
        step.toDrawnMs = Ms(Clock::now() - start).count();
        if (harness.pane() != leaving) step.next = harness.current();
        return step;
    }

    PaneHarness harness;
    std::unique_ptr<platform::ui::qt::QtPresenter> presenter;
    bool started = false;
};

// What the summary prints of each pair: medians in milliseconds.
struct PairResult {
    double toCurrent = 0;
    double toDrawn = 0;
};

std::map<std::string, PairResult>& results() {
    static std::map<std::string, PairResult> byPair;
    return byPair;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Samples of one pair: each is a fresh run, so a few dozen keep the whole bench short.
constexpr int kSamples = 40;

// Continue from the pane of `from` (the fakes set up by `arrange` before the
// run starts) to the pane `expectedNext`, once per iteration, timed by hand.
void continueFrom(benchmark::State& state, HXFlowItemKind from, const std::string& expectedNext,
                  const std::function<void(PaneHarness&)>& arrange = {}, bool withQt = true) {
    qtApp();
    std::vector<double> toCurrent;
    std::vector<double> toDrawn;
    std::string shownFirst;
    for (auto _ : state) {
        ShownRun run(from, arrange, withQt);
        if (!run.started) {
            state.SkipWithError("the first pane did not come up");
            break;
        }
        shownFirst = run.harness.current();
        const auto step = run.continueToNextPane();
        if (step.next != expectedNext) {
            state.SkipWithError(fmt::format("{} led to \"{}\", not {}", shownFirst, step.next, expectedNext).c_str());
            break;
        }
        state.SetIterationTime(step.toDrawnMs / 1e3);
        toCurrent.push_back(step.toCurrentMs);
        toDrawn.push_back(step.toDrawnMs);
    }
    if (toDrawn.empty()) return;
    const PairResult result{median(toCurrent), median(toDrawn)};
    state.counters["current_ms"] = result.toCurrent;
    state.counters["drawn_ms"] = result.toDrawn;
    const std::string pair = shownFirst + " -> " + expectedNext + (withQt ? "" : " (no Qt)");
    state.SetLabel(pair);
    results()[pair] = result;
}

// A text pane whose next pane lies a few kinds on (the language, keyboard and
// address panes decline on the way).
void BM_Continue_SafetyNoticeToAccessibility(benchmark::State& state) {
    continueFrom(state, HXFlowItemKind::SafetyAndHandling, "AccessibilitySetup",
                 [](PaneHarness& harness) { harness.neighbours.legal->answers.set("selectedRegionRequiresSafetyNotice", true); });
}
BENCHMARK(BM_Continue_SafetyNoticeToAccessibility)->UseManualTime()->Iterations(kSamples)->Unit(benchmark::kMillisecond);

// A pane whose next pane lies 38 kinds on: the network, update, account,
// licence and encryption kinds are passed over or decline first.
void BM_Continue_AccessibilityToTimeZone(benchmark::State& state) {
    continueFrom(state, HXFlowItemKind::Accessibility, "SelectTimeZone");
}
BENCHMARK(BM_Continue_AccessibilityToTimeZone)->UseManualTime()->Iterations(kSamples)->Unit(benchmark::kMillisecond);

// The same step with the toolkit alone: the window controller, the flow
// controller and the panes without mirroring and drawing, the main thread
// never asleep.
void BM_Continue_AccessibilityToTimeZone_NoQt(benchmark::State& state) {
    continueFrom(state, HXFlowItemKind::Accessibility, "SelectTimeZone", {}, false);
}
BENCHMARK(BM_Continue_AccessibilityToTimeZone_NoQt)->UseManualTime()->Iterations(kSamples)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (results().empty()) return 0;
    std::printf("Continue -> next pane drawn, medians of this run (target < %.0f ms, a quarter of a 16 ms frame):\n",
                kTargetMs);
    for (const auto& [pair, result] : results())
        std::printf("  %-42s %6.2f ms  (current and mirrored %5.2f ms)  %s\n", pair.c_str(), result.toDrawn,
                    result.toCurrent, result.toDrawn < kTargetMs ? "met" : "NOT met");
    return 0;
}
