// The migration framework's stand-in prepares a staged system update to be
// moved into place after the template migration: the program's client asks
// it over a private bus, the service records the request, and a framework
// that is not there answers no.

#include "MigrationFixture.h"
#include "PrivateBus.h"

#include "platform/actions/ActionLog.h"
#include "platform/migration/TemplateMigrationClient.h"
#include "platform/services/migration/MigrationService.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using ipc_testing::PrivateBus;
using platform::migration::TemplateMigrationClient;
using platform::services::migration::MigrationService;

bool askedAndAnswered(TemplateMigrationClient& client) {
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    client.prepareShoveAndTemplateMigration([promise](bool prepared) { promise->set_value(prepared); });
    EXPECT_EQ(future.wait_for(20s), std::future_status::ready);
    return future.get();
}

std::string recordedActions() {
    std::ifstream in(platform::actions::ActionLog::path());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(TemplateMigrationTest, ThePreparationIsRecordedAndWithoutTheFrameworkAnswersNo) {
    migration_testing::MigrationMachine machine;
    PrivateBus bus;
    ASSERT_TRUE(bus.running());
    {
        TemplateMigrationClient absent(bus.address());
        EXPECT_FALSE(askedAndAnswered(absent)) << "no framework on the bus";
    }
    EXPECT_EQ(recordedActions().find("prepareShoveAndTemplateMigration"), std::string::npos);

    MigrationService service;
    platform::Error error;
    ASSERT_TRUE(service.start(bus.address(), &error)) << error.description();
    TemplateMigrationClient client(bus.address());
    EXPECT_TRUE(askedAndAnswered(client));
    EXPECT_NE(recordedActions().find("\"prepareShoveAndTemplateMigration\""), std::string::npos) << recordedActions();
}

}  // namespace
