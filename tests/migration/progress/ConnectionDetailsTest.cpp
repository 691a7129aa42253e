// The Connection Details sheet: its rows from the links the framework
// established (the active one first, green and marked; an idle auxiliary
// link red without a speed; a speed rounded up; the placeholder for an
// empty record; links without interface numbers left out), its
// recommendation, rows that cannot be selected, Escape and Done closing it,
// and the transfer's end closing it by force.

#include "ProgressPaneFixture.h"

#include "migration/progress/ConnectionDetail.h"
#include "migration/progress/MigrationProgressViewController.h"
#include "migration/progress/ProgressConnectionsSheetViewController.h"
#include "migration/progress/ProgressStrings.h"
#include "migration/source/SourceDetailTransformers.h"
#include "platform/ui/controls/TableView.h"

namespace {

using namespace progresstests;
using platform::Value;
using S = ProgressStrings;
using Sheet = ProgressConnectionsSheetViewController;

Value link(std::int64_t local, std::int64_t remote, double rate) {
    return Value::dictionary({{"localInterface", local}, {"remoteInterface", remote}, {"sampleRate", rate}});
}

class ConnectionDetailsTest : public ProgressPaneTest {};

TEST_F(ConnectionDetailsTest, RowsFollowTheLinksTheFrameworkReports) {
    serve();
    auto view = MigrationProgressViewController::initAsToAnotherKivo(false, environment());
    view->sharedView();
    struct Case {
        const char* what;
        Value record;
        std::vector<std::string> rows;  // name | dot | subtitle | fastest
        std::string recommendation;
    };
    // The interface names of the source picker's transformer: 2 Wi-Fi, 3 Ethernet.
    const std::string wifi = MigrationValueTransformer::transformForNetworkInterfaceWithType(2);
    const std::string ethernet = MigrationValueTransformer::transformForNetworkInterfaceWithType(3);
    ASSERT_NE(wifi, ethernet);
    const auto speed = [](const char* n) { return S::formatted("CONN_DETS_SHEET_CONNECTION_SAMPLING_SPEED_DESCRIPTION", {n}); };
    const std::vector<Case> cases = {
        {"active and two auxiliary links",
         Value::dictionary({{"activeConnection", link(3, 3, 12.1)},
                            {"auxConnections", Value::array({link(2, 2, 3.0), link(2, 3, 0.0)})}}),
         {ethernet + "\t-\t" + ethernet + " | statusAvailable | " + speed("13") + " | active",
          wifi + "\t-\t" + wifi + " | statusPartiallyAvailable | " + speed("3") + " | aux",
          wifi + "\t-\t" + ethernet + " | statusUnavailable |  | aux"},
         ""},
        {"an empty record: the placeholder and no recommendation", Value(platform::Dictionary{}),
         {S::localized("RECOMMENDATION_FAMILY_NONE") + " | statusUnavailable |  | aux"}, ""},
        {"only auxiliary links, one without its numbers",
         Value::dictionary({{"auxConnections",
                             Value::array({link(2, 2, 0.5), Value::dictionary({{"localInterface", 2}})})}}),
         {wifi + "\t-\t" + wifi + " | statusPartiallyAvailable | " + speed("1") + " | aux"},
         S::localized("CONNECTION_TYPE_SWITCHING")},
        {"links all lacking their numbers: no rows",
         Value::dictionary({{"activeConnection", Value::dictionary({{"sampleRate", 2.0}})}}), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows;
        for (const auto& row : view->createDataStoreForConnectionDetailsSheetFromConnections(c.record))
            rows.push_back(fmt::format("{} | {} | {} | {}", row->titleString(), row->connectionIcon().name(),
                                       row->subTitleString(), row->fastest() ? "active" : "aux"));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(view->recommendationForConnections(&c.record), c.recommendation);
    }
}

TEST_F(ConnectionDetailsTest, TheSheetOpensOnlyOnceBuiltClosesWithEscapeAndIsForcedShutAtTheEnd) {
    writeSources(Value::dictionary({{"Connections", Value::dictionary({{"activeConnection", link(1, 1, 8.0)}})},
                                    {"FasterInterfaceRecommendation", "Connect a cable for a faster transfer."}}));
    serve();
    auto view = MigrationProgressViewController::initAsToAnotherKivo(false, environment());
    hub->show(view->sharedView());
    driver.runUntilIdle();
    view->displayConnectionDetailsSheet();
    EXPECT_EQ(hub->window->attachedSheet(), nullptr) << "nothing to show before the sheet is built";

    bool ready = false;
    view->setConnectionsSheetReadyHandler([&] { ready = true; });
    view->setUpConnectionDetailsSheet();
    ASSERT_TRUE(pumpUntil([&] { return ready; }));
    ASSERT_EQ(view->connectionsDetailsController()->dataStore().size(), 1u) << "the placeholder: no link yet";

    // The transfer establishes its link: the sheet follows, shown or not.
    transfer();
    ASSERT_TRUE(pumpUntil([&] { return view->progressCompleted(); }));
    auto sheet = view->connectionsDetailsController();
    ASSERT_EQ(sheet->dataStore().size(), 1u);
    EXPECT_TRUE(sheet->dataStore()[0]->fastest());
    EXPECT_EQ(sheet->recommendation(), "Connect a cable for a faster transfer.");

    view->displayConnectionDetailsSheet();
    ASSERT_NE(hub->window->attachedSheet(), nullptr);
    EXPECT_TRUE(mentioned("Progress Pane: User opened 'Connection Details'"));
    auto* table = driver.find<platform::ui::TableView>(Sheet::kTable);
    ASSERT_NE(table, nullptr);
    table->clickRow(0);
    EXPECT_EQ(table->selectedRow(), -1) << "rows cannot be selected";
    EXPECT_TRUE(driver.isShown(std::string(Sheet::kRowFastest) + "0"));
    // The row's name and its speed under it fit in the row: the next row
    // does not draw over them.
    auto* title = driver.find(std::string(Sheet::kRowTitle) + "0");
    auto* subtitle = driver.find(std::string(Sheet::kRowSubtitle) + "0");
    ASSERT_TRUE(title && subtitle);
    EXPECT_LE(title->frame.get().size.height + subtitle->frame.get().size.height, table->rowHeight.get());
    EXPECT_TRUE(driver.sendKey(platform::ui::Key::Escape));
    EXPECT_EQ(hub->window->attachedSheet(), nullptr);
    EXPECT_TRUE(mentioned("Progress Pane: User dismissed 'Connection Details'"));

    // Shown again, the end closes it by force; closed, the end leaves it be.
    view->displayConnectionDetailsSheet();
    ASSERT_NE(hub->window->attachedSheet(), nullptr);
    view->closeConnectionsDetailsSheet();
    driver.runUntilIdle();
    EXPECT_EQ(hub->window->attachedSheet(), nullptr);
    EXPECT_TRUE(mentioned("Progress Pane: Force dismissed 'Connection Details'"));
}

}  // namespace
