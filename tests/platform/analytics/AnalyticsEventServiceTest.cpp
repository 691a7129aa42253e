/*
 * Sends analytics events and reads them back from the log file under a temporary root. One test
 * checks that events are appended in order, one JSON object to a line; the other, that a failed
 * write is reported by the return value alone.
 */
#include "platform/analytics/AnalyticsEventService.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace platform::analytics {
namespace {

TEST(AnalyticsEventService, EachEventIsOneLineWithItsNameAndPayload) {
    testing_support::TempRoot root;
    ASSERT_TRUE(AnalyticsEventService::send("corvane.arvenel.Kivora.flo.mechanism",
                                            Value::dictionary({{"stash_mechanism", Value(2)}})));
    ASSERT_TRUE(AnalyticsEventService::send("corvane.arvenel.Kivora.flo.phase1_duration",
                                            Value::dictionary({{"running_time", Value(1.25)}})));
    ASSERT_TRUE(AnalyticsEventService::send("no.payload", Value()));

    std::istringstream lines(root.read("/var/log/arvenel/analytics.jsonl"));
    std::vector<nlohmann::json> events;
    for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(events.size(), 3u);
    // The whole object is compared, so a further field beside name and payload would fail here.
    EXPECT_EQ(events[0], nlohmann::json::parse(
                             R"({"name":"corvane.arvenel.Kivora.flo.mechanism","payload":{"stash_mechanism":2}})"));
    EXPECT_EQ(events[1]["payload"]["running_time"], 1.25);
    EXPECT_TRUE(events[2]["payload"].is_null());
}

TEST(AnalyticsEventService, AnEventThatCannotBeWrittenIsDroppedQuietly) {
    testing_support::TempRoot root;
    // A plain file takes the folder's place, so the log file cannot be created beneath it. The
    // caller gets false and no exception, and can go on without the event.
    root.write("/var/log/arvenel", "a file where the folder should be");
    EXPECT_FALSE(AnalyticsEventService::send("x", Value()));
}

}  // namespace
}  // namespace platform::analytics
