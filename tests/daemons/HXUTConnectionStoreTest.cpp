// The agent's store and storage back end through the real trampoline and
// agent: the store questions answer from the "Cloud" entry, a launch is
// recorded and opens nothing, service switches are kept in the agent's
// record, and a storage purchase raises the account's free space.

#include "HXUTConnectionTestMachine.h"

#include "daemons/HXUTConnection.h"
#include "platform/cloudaccounts/AgentCloudAccountBackEnd.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/services/useragent/CloudAccountContract.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <unistd.h>
#include <fstream>
#include <mutex>

using namespace daemons_testing;
using platform::Value;

namespace {

constexpr const char* kAccount = "ada@cloud.example";
// Decimal gigabyte. The LL keeps the product in 64 bits, which the sums below need: 200 * kGB is
// 200,000,000,000, far beyond a 32-bit integer.
constexpr std::int64_t kGB = 1000LL * 1000 * 1000;

// Turns a reply block into a blocking call: pass block() to the client, then call get(). The mutex
// and condition variable let the reply come from another thread. The block holds a bare this, so
// the object has to outlive the reply.
template <typename... T>
class Awaited {
public:
    std::function<void(T...)> block() {
        return [this](T... values) {
            std::lock_guard lock(mutex_);
            values_.emplace(std::move(values)...);
            cv_.notify_all();
        };
    }
    std::tuple<T...> get() {
        std::unique_lock lock(mutex_);
        // The predicate covers a reply that came before the wait began. A timeout records a test
        // failure but does not stop the test; get() then returns default values, such as false or
        // an empty optional.
        EXPECT_TRUE(cv_.wait_for(lock, std::chrono::seconds(20), [&] { return values_.has_value(); }));
        auto values = values_.value_or(std::tuple<T...>{});
        // Clears the slot, so the same object can wait for another reply.
        values_.reset();
        return values;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<std::tuple<T...>> values_;
};

// The numbers matter to the tests: a quota of 5 GB with 4 GB used leaves 1 GB free, and the one
// plan on offer has 200 GB. The documents service can be enabled but has no "Enabled" value.
Value cloudEntry() {
    return Value::dictionary(
        {{"SignedIn", Value(true)},
         {"Accounts", Value::array({Value::dictionary({{"AccountName", Value(kAccount)},
                                                       {"AccountID", Value("001234.ada")}})})},
         {"Store", Value::dictionary({{"LaunchRequired", Value(true)}, {"Message", Value("Your apps are waiting.")}})},
         {"Services", Value::dictionary({{"corvane.Dataclass.Ubiquity", Value::dictionary({{"Enabled", Value(true)}})},
                                         {"kHXCirrantDocuments", Value::dictionary({{"CanBeEnabled", Value(true)}})}})},
         {"Storage", Value::dictionary({{"QuotaBytes", Value(5 * kGB)},
                                        {"UsedBytes", Value(4 * kGB)},
                                        {"Services", Value::array({Value::dictionary(
                                                         {{"kHXCirrantStorageBasedServiceKey", Value("kHXCirrantDocuments")},
                                                          {"kHXCirrantStorageBasedServiceSize", Value(30 * kGB)}})})},
                                        {"Plans", Value::array({Value::dictionary({{"Name", Value("200 GB")},
                                                                                   {"Bytes", Value(200 * kGB)}})})}})}});
}

class HXUTConnectionStoreTest : public HXUTConnectionTestMachine {
protected:
    // A fatal failure in the base class or in startTrampoline() only leaves that function, so it
    // is checked for after each. The answers and the log directory are in place before the
    // trampoline starts.
    void SetUp() override {
        HXUTConnectionTestMachine::SetUp();
        if (HasFatalFailure()) return;
        answerAgent(Value::dictionary({{"Cloud", cloudEntry()}}));
        // The agent records the store's launch as its user, as in a sandbox.
        std::filesystem::create_directories(root / "/var/log/arvenel");
        ASSERT_EQ(::chown((root / "/var/log/arvenel").c_str(), targetUID, targetGID), 0);
        startTrampoline();
        if (HasFatalFailure()) return;
        client = HXUTConnection::initWithUID(targetUID);
        ASSERT_NE(client, nullptr) << trampoline->output();
    }
    // Reads the file anew on each call, so a test sees what the agent has written so far. Content
    // that does not parse gives an empty Value.
    Value agentRecord() {
        std::ifstream in(homeUnderRoot() / ".config/arvenel/preferences/corvane.hxuseragent.plist", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return platform::plist::parse(text).value_or(Value());
    }
    std::string actions() {
        std::ifstream in(root / "/var/log/arvenel/actions.jsonl");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Returns -1 when the usage dictionary, its key or an integer value is missing, which no real
    // amount of free space can equal.
    std::int64_t freeSpace() {
        Awaited<std::optional<Value>, std::optional<Value>> info;
        client->getCirrantStorageBasedServicesInfo(info.block());
        auto [services, usage] = info.get();
        const Value* free = usage ? usage->find("KHXTotalAvailableCloudStorage") : nullptr;
        return free ? free->integerValue().value_or(-1) : -1;
    }

    std::shared_ptr<HXUTConnection> client;
};

TEST_F(HXUTConnectionStoreTest, TheStoreAnswersFromTheEntryAndItsLaunchIsOnlyRecorded) {
    Awaited<bool> launch;
    client->determineWareportLaunchRequirementsWithCompletion(HXUTConnection::BoolReply(launch.block()));
    EXPECT_TRUE(std::get<0>(launch.get()));
    Awaited<std::optional<std::string>> message;
    client->wareportMessageWithCompletion(message.block());
    EXPECT_EQ(std::get<0>(message.get()), std::optional<std::string>("Your apps are waiting."));

    // Checked before the launch as well, so that the line found afterwards must come from the
    // launch and not from the two questions above.
    EXPECT_EQ(actions().find("launchWareport"), std::string::npos);
    Awaited<std::optional<platform::Error>> launched;
    client->launchWareportWithCompletion(launched.block());
    EXPECT_FALSE(std::get<0>(launched.get()));
    EXPECT_NE(actions().find("\"action\":\"launchWareport\""), std::string::npos) << actions();
}

TEST_F(HXUTConnectionStoreTest, ServiceSwitchesAreKeptInTheAgentsRecord) {
    auto enabled = [&](const char* service) {
        Awaited<bool> answer;
        client->cirrantServiceIsEnabled(service, answer.block());
        return std::get<0>(answer.get());
    };
    Awaited<bool> possible;
    client->cirrantServiceCanBeEnabled("kHXCirrantDocuments", possible.block());
    EXPECT_TRUE(std::get<0>(possible.get()));
    EXPECT_TRUE(enabled("corvane.Dataclass.Ubiquity")) << "from the entry";
    // The entry says only that this service can be enabled, and that alone does not count as
    // enabled.
    EXPECT_FALSE(enabled("kHXCirrantDocuments"));

    Awaited<bool> set;
    client->cirrantSetServiceEnabled("kHXCirrantDocuments", true, HXUTConnection::BoolReply(set.block()));
    EXPECT_TRUE(std::get<0>(set.get()));
    EXPECT_TRUE(enabled("kHXCirrantDocuments")) << "from the record";
    Awaited<bool> drive;
    client->enableCirrantDriveWithUsername(kAccount, drive.block());
    EXPECT_TRUE(std::get<0>(drive.get()));

    const Value record = agentRecord();
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(record.find("CirrantServices"));
    EXPECT_TRUE(record.find("CirrantServices")->find("kHXCirrantDocuments")->truthValue());
    EXPECT_TRUE(record.find("CirrantDriveEnabled")->truthValue());
}

TEST_F(HXUTConnectionStoreTest, APurchaseOfAnOfferedPlanRaisesTheFreeSpace) {
    EXPECT_EQ(freeSpace(), 1 * kGB);
    auto backEnd = std::make_shared<platform::cloudaccounts::AgentCloudAccountBackEnd>(targetUID);
    Awaited<platform::Array> plans;
    backEnd->storagePlans(plans.block());
    ASSERT_EQ(std::get<0>(plans.get()).size(), 1u);

    // The refused purchases come first: a plan that is not offered, then an account that is not in
    // the entry. The quota checked at the end would show it if either had been replaced by a
    // later, different value.
    struct Case {
        const char* plan;
        const char* account;
        bool bought;
    } cases[] = {
        {"2 TB", kAccount, false},
        {"200 GB", "someone@cloud.example", false},
        {"200 GB", kAccount, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plan) + " for " + c.account);
        Awaited<bool, std::optional<platform::Error>> purchase;
        backEnd->purchaseStorage(c.plan, c.account, purchase.block());
        auto [bought, error] = purchase.get();
        EXPECT_EQ(bought, c.bought);
        // A refusal must bring an error, and a purchase must not.
        EXPECT_EQ(error.has_value(), !c.bought);
    }
    // The plan replaces the quota and is not added to it: 200 - 4 = 196 GB, where adding would
    // give 5 + 200 - 4 = 201.
    EXPECT_EQ(freeSpace(), 196 * kGB);
    EXPECT_EQ(agentRecord().find("CirrantStorageQuota")->integerValue(), std::optional<std::int64_t>(200 * kGB));
}

}  // namespace
