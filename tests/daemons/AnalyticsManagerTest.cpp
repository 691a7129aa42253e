// The migration's analytics: its two events, their payloads and the log line.

#include "AnalyticsTestSupport.h"

#include "daemons/AnalyticsManager.h"
#include "platform/foundation/ValueTransformer.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include <nlohmann/json.hpp>

#include <functional>

using namespace daemons_testing;
using platform::Value;

namespace {

// The registered transformer's table, as the enrollment flow's would answer.
class ReEnrollmentText : public platform::ValueTransformer {
public:
    // A value that is no integer gets its own text before the switch is reached. Integers other
    // than 1 and 2 fall to the default, so the status 9 used below becomes "Unknown".
    Value transformedValue(const Value& status) const override {
        const auto number = status.integerValue();
        if (!number) return Value("Unknown value to transform");
        switch (*number) {
            case 1: return Value("Target re-enrolled");
            case 2: return Value("Target declined");
            default: return Value("Unknown");
        }
    }
    std::string transformedValueClass() const override { return "string"; }
};

// Registered by name for one case, as the management subsystem does at start.
struct Registered {
    // With false nothing is registered, which gives the case where the name finds no transformer.
    explicit Registered(bool registered) {
        if (registered)
            platform::ValueTransformerRegistry::setValueTransformer(std::make_shared<ReEnrollmentText>(),
                                                                    AnalyticsManager::kStatusTransformerName);
    }
    // The registry is shared by the process, so the name is cleared on the way out in either case.
    // Otherwise the row without a transformer would find the one left by the rows before it.
    ~Registered() {
        platform::ValueTransformerRegistry::setValueTransformer(nullptr, AnalyticsManager::kStatusTransformerName);
    }
};

}  // namespace

TEST(AnalyticsManager, EachTraceSendsItsEventAtOnceAndLogsIt) {
    // A null logLine means that the expected line is put together from the event's name and the
    // payload's description. The first row spells its line out, which pins the exact layout once,
    // independently of description().
    struct Case {
        const char* what;
        bool withTransformer;
        std::function<void(AnalyticsManager&)> trace;
        const char* event;
        Value payload;
        const char* logLine;
    };
    // Without a transformer the status event is still sent, but with an empty dictionary instead
    // of a text. The notification rows do not depend on the transformer and carry the flag itself,
    // false included.
    const std::vector<Case> cases = {
        {"re-enrolled", true, [](auto& m) { m.traceBetaReEnrollmentStatus(1); }, "corvane.Ferrowin.BetaReEnrollment",
         Value::dictionary({{"BetaReEnrollmentFeature", "Target re-enrolled"}}),
         "Collecting analytics for corvane.Ferrowin.BetaReEnrollment : "
         "{\n    BetaReEnrollmentFeature = \"Target re-enrolled\";\n}"},
        {"status of no known kind", true, [](auto& m) { m.traceBetaReEnrollmentStatus(9); },
         "corvane.Ferrowin.BetaReEnrollment", Value::dictionary({{"BetaReEnrollmentFeature", "Unknown"}}), nullptr},
        {"no transformer registered", false, [](auto& m) { m.traceBetaReEnrollmentStatus(2); },
         "corvane.Ferrowin.BetaReEnrollment", Value::dictionary(), nullptr},
        {"from the notification", false, [](auto& m) { m.traceWasInitiatedFromSWNotification(true); },
         "corvane.shiftwell.proximityTriggerNotification", Value::dictionary({{"Action", true}}), nullptr},
        {"not from the notification", false, [](auto& m) { m.traceWasInitiatedFromSWNotification(false); },
         "corvane.shiftwell.proximityTriggerNotification", Value::dictionary({{"Action", false}}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::log::Capture log;
        // Declared before the manager because the sender it hands out points back to it, so it has
        // to be destroyed later.
        EventRecorder recorder;
        AnalyticsManager analytics(recorder.sender());
        // Registered after the manager is built and before the trace, so the lookup has to happen
        // when the status is traced, not in the constructor.
        Registered transformer(c.withTransformer);
        c.trace(analytics);
        const auto events = recorder.events();
        // Nothing is flushed between the trace and this check, so the event must have gone out
        // during the call. The assertion also guards the indexing below.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, c.event);
        EXPECT_EQ(events[0].payload, c.payload);
        const std::string expectedLine =
            c.logLine ? std::string(c.logLine)
                      : "Collecting analytics for " + std::string(c.event) + " : " + c.payload.description();
        EXPECT_TRUE(testing_support::logged(log, expectedLine)) << testing::PrintToString(log.texts());
    }
}

TEST(AnalyticsManager, TheSharedOneWritesToTheAnalyticsFile) {
    // The root must be in place before the shared manager writes, so that the absolute path read
    // below lies under it.
    testing_support::TempRoot root;
    AnalyticsManager::sharedManager().traceWasInitiatedFromSWNotification(true);
    // The whole file is parsed as one JSON document, and a second line would make the parser
    // throw. So this also proves that a single event was written, while the order of the keys does
    // not matter.
    EXPECT_EQ(nlohmann::json::parse(root.read("/var/log/arvenel/analytics.jsonl")),
              nlohmann::json::parse(
                  R"({"name":"corvane.shiftwell.proximityTriggerNotification","payload":{"Action":true}})"));
}
