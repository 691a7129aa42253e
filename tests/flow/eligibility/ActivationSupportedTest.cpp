#include "flow/eligibility/HXActivationIsSupported.h"
#include "platform/fs/PropertyListFile.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace {

void writeActivationFact(const testing_support::TempRoot& root, bool supported) {
    std::filesystem::path facts = root / "/var/lib/arvenel/services/devicesecurity.plist";
    std::filesystem::create_directories(facts.parent_path());
    ASSERT_TRUE(platform::fs::writePropertyListFile(
        facts, platform::Value::dictionary({{"ActivationSupported", platform::Value(supported)}})));
}

// The answer is fixed by the first call of the process, so this is the only
// test of this executable that calls it.
TEST(HXActivationIsSupported, FirstAnswerHoldsForEveryCallerAndThread) {
    testing_support::TempRoot root;
    writeActivationFact(root, false);

    std::vector<std::thread> callers;
    std::vector<int> answers(8, -1);
    for (std::size_t i = 0; i < answers.size(); ++i)
        callers.emplace_back([&answers, i] { answers[i] = HXActivationIsSupported() ? 1 : 0; });
    for (auto& caller : callers) caller.join();
    for (int answer : answers) EXPECT_EQ(answer, 0);

    writeActivationFact(root, true);
    EXPECT_FALSE(HXActivationIsSupported()) << "the service is asked once per process";
}

}  // namespace
