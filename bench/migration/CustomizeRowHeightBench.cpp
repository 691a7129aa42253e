// What the customization outline's row heights cost for a large tree: the
// delegate measuring each row on one cached prototype cell per kind, next to
// making a cell per row and measuring that. 5,000 nodes: 50 users of 99
// items each, every kind of cell among them.

#include "migration/customize/CustomizeTreeCellView.h"
#include "migration/customize/CustomizeTreeDataSource.h"
#include "migration/customize/TreeViewDelegate.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/migration/IncomingUser.h"
#include "platform/ui/Application.h"
#include "platform/ui/controls/OutlineView.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using platform::migration::CustomizationNode;

namespace {

struct Outline {
    Outline() {
        platform::RunLoop::main();
        // Makes an application only when there is none; otherwise app stays null and the existing
        // one serves. This comes before the outline view is made.
        if (!platform::ui::Application::current()) app = std::make_unique<platform::ui::Application>();
        root = std::make_shared<CustomizationNode>("Users", CustomizationNode::kTypeGroup);
        // 50 groups with 99 items each: 50 times 100 is 5,000 nodes below the root.
        for (int u = 0; u < 50; ++u) {
            auto user = std::make_shared<CustomizationNode>("User " + std::to_string(u), CustomizationNode::kTypeGroup);
            user->setRepresentedUser(std::make_shared<platform::migration::IncomingUser>(
                "user" + std::to_string(u), "User " + std::to_string(u), false,
                std::vector<platform::directory::UserRecord>{}));
            user->setDisplaysExtraInfo(u % 2 == 0);
            for (int i = 0; i < 99; ++i) {
                // The type repeats every 3 items and the extra info every 2, so all four
                // combinations appear within six items in a row; 33 of a user's 99 items are
                // small.
                const auto type = i % 3 == 0 ? CustomizationNode::kTypeSmallItem : CustomizationNode::kTypeItem;
                auto item = std::make_shared<CustomizationNode>("Item " + std::to_string(i), type);
                item->setDisplaysExtraInfo(i % 2 == 0);
                item->setExtraInfo("12 files");
                item->setLeafSize(1000 * i);
                user->addChild(item);
            }
            root->addChild(user);
        }
        source = std::make_shared<CustomizeTreeDataSource>(root);
        delegate = std::make_shared<TreeViewDelegate>(source);
        outline = std::make_shared<platform::ui::OutlineView>();
        // Only the data source is attached; the benchmarks call the delegate directly, so its
        // heights are timed without the outline's own work.
        outline->setOutlineDataSource(source);
        // A null parent asks for the top level. Items under a collapsed parent have no row, so
        // this has to finish before the rows are collected below.
        for (long i = 0; i < source->numberOfChildren(*outline, nullptr); ++i)
            outline->expandItem(source->child(*outline, i, nullptr));
        for (long row = 0; row < outline->numberOfRows(); ++row) items.push_back(outline->itemAtRow(row));
    }

    std::unique_ptr<platform::ui::Application> app;
    std::shared_ptr<CustomizationNode> root;
    std::shared_ptr<CustomizeTreeDataSource> source;
    std::shared_ptr<TreeViewDelegate> delegate;
    std::shared_ptr<platform::ui::OutlineView> outline;
    std::vector<platform::ui::OutlineItem> items;
};

Outline& outline() {
    // Built on the first call, which comes before the timed loop, then shared by both benchmarks.
    // It is never deleted, so no view is destroyed during program exit.
    static Outline* made = new Outline();
    return *made;
}

void BM_RowHeightsFromCachedPrototypes(benchmark::State& state) {
    auto& o = outline();
    for (auto _ : state) {
        double total = 0;
        // The delegate lives as long as the shared outline, so prototypes it has cached carry over
        // to later iterations.
        for (auto item : o.items) total += o.delegate->heightOfItem(*o.outline, item);
        benchmark::DoNotOptimize(total);
    }
    state.counters["rows"] = static_cast<double>(o.items.size());
}

void BM_RowHeightsFromACellPerRow(benchmark::State& state) {
    auto& o = outline();
    for (auto _ : state) {
        double total = 0;
        for (auto item : o.items) {
            // The identifier comes from the delegate, so both benchmarks measure the same kind of
            // cell for a row.
            auto cell = std::make_shared<CustomizeTreeCellView>(o.delegate->viewIdentiferAppropriateToItem(item));
            // The node is set before measuring, so that the fitting size is taken with the row's
            // content in place.
            cell->setObjectValue(o.source->nodeForItem(item));
            total += cell->fittingSize().height;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["rows"] = static_cast<double>(o.items.size());
}

}  // namespace

// The time reported is for one pass over all rows; divide it by the rows counter for the cost of
// one row.
BENCHMARK(BM_RowHeightsFromCachedPrototypes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowHeightsFromACellPerRow)->Unit(benchmark::kMillisecond);
