// The stand-in service programs' lives, as processes on a private bus: each
// says "ready" once it serves, and its exit status tells how it ended (2: bad
// arguments, 0: told to stop, 3: the bus dropped it), which is what the
// sandbox and the tests that start them rely on.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <csignal>

using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;

namespace {

const char* const kPrograms[] = {"bin/hxplatformd", "bin/hxsystemadministrationd", "bin/hxusertrampolined",
                                 "bin/hxmigrationd"};

class ServiceProgramTest : public ::testing::TestWithParam<const char*> {
protected:
    std::string program() const { return PrivateBus::buildPath(GetParam()); }

    // The program serving on `bus`, once it said it is ready.
    std::unique_ptr<ChildProcess> startServing() {
        auto child = std::make_unique<ChildProcess>(
            ChildProcess::Options{{program(), "--root", root.path().string()}, {}, std::nullopt, true});
        EXPECT_TRUE(child->waitForOutput("ready", std::chrono::seconds(10))) << child->output();
        return child;
    }

    testing_support::TempRoot root;
    PrivateBus bus;
};

TEST_P(ServiceProgramTest, AnUnknownOptionIsABadArgument) {
    const int status =
        ChildProcess::run({{program(), "--root", root.path().string(), "--bogus", "x"}, {}, std::nullopt, true},
                          std::chrono::seconds(20))
            .first;
    EXPECT_EQ(status, 2);
}

TEST_P(ServiceProgramTest, EndsCleanlyWhenToldToStop) {
    ASSERT_TRUE(bus.running());
    auto child = startServing();
    child->kill(SIGTERM);
    EXPECT_EQ(child->wait(std::chrono::seconds(10)), 0);
}

TEST_P(ServiceProgramTest, EndsWithItsOwnStatusWhenTheBusGoesAway) {
    ASSERT_TRUE(bus.running());
    auto child = startServing();
    bus.kill();
    EXPECT_EQ(child->wait(std::chrono::seconds(10)), 3) << child->output();
}

INSTANTIATE_TEST_SUITE_P(EveryServiceProgram, ServiceProgramTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(std::string("bin/").size());
                         });

}  // namespace
