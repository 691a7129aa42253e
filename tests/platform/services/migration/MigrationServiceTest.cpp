// The migration framework's stand-in on a private bus, through the program's
// clients: sizes are the source's bytes; a request makes its users and copies
// their files, owned by them, with progress and one completion; bad requests
// change nothing; the state outlives the service, which resumes a request it
// died in; its death is told once; a stranger is refused; key bags open only
// with the user's own password.

#include "ChildProcess.h"
#include "MigrationFixture.h"
#include "PrivateBus.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationBusNames.h"
#include "platform/migration/MigrationServiceClient.h"
#include "platform/migration/MigrationStates.h"
#include "platform/migration/MigrationUtilityClient.h"
#include "platform/services/migration/MigrationService.h"
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <future>

namespace {

using namespace std::chrono_literals;
using namespace platform;
using namespace migration_testing;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;
using platform::migration::MigrationServiceClient;
using platform::migration::MigrationUtilityClient;
using platform::services::migration::MigrationService;

constexpr uid_t kNobody = 65534;

// The answer a client's completion gives, waited for with a bound.
template <typename T>
struct Answer {
    std::shared_ptr<std::promise<T>> promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    std::function<void(T)> handler() {
        return [promise = promise](T value) { promise->set_value(std::move(value)); };
    }
    T get() {
        EXPECT_EQ(future.wait_for(20s), std::future_status::ready);
        return future.get();
    }
};

std::int64_t number(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found ? wholeNumber(*found).value_or(-1) : -1;
}

class MigrationServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()); }

    void serve(MigrationService::Options options = {}) {
        service = std::make_unique<MigrationService>(std::move(options));
        Error error;
        ASSERT_TRUE(service->start(bus.address(), &error)) << error.description();
    }
    // The test's one client, kept while the test runs (a client that is
    // dropped ends its calls).
    std::shared_ptr<MigrationServiceClient> client() {
        if (!client_) client_ = MigrationServiceClient::make(listener, bus.address());
        return client_;
    }
    // Submits and waits for the completion event.
    void migrate(const Value& request) {
        auto theClient = client();
        Answer<std::optional<Error>> refusal;
        theClient->submitRequest(request, refusal.handler());
        auto answer = refusal.get();
        ASSERT_FALSE(answer) << answer->description();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return listener->completed() == 1; }, 20s));
    }

    MigrationMachine machine;
    PrivateBus bus;
    std::shared_ptr<EventLog> listener = std::make_shared<EventLog>();
    std::unique_ptr<MigrationService> service;
    std::shared_ptr<MigrationServiceClient> client_;
};

TEST_F(MigrationServiceTest, SizesAreTheBytesOfTheSourcesFiles) {
    serve();
    Answer<std::optional<Value>> size;
    client()->sizeSystem(kSource, [&](std::optional<Value> value, std::optional<Error>) { size.promise->set_value(value); });
    auto sized = size.get();
    ASSERT_TRUE(sized);
    EXPECT_EQ(number(*sized, "Bytes"), machine.bytes);
    EXPECT_EQ(number(*sized, "Files"), machine.files);
    EXPECT_EQ(number(*sized->find("Users")->find("grace"), "Bytes"), 8);

    Answer<std::optional<Error>> missing;
    client()->sizeSystem("Nobody's computer", [&](std::optional<Value>, std::optional<Error> error) {
        missing.promise->set_value(error);
    });
    auto error = missing.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, platform::migration::kMigrationErrorNoSuchSystem);

    Answer<Value> systems;
    client()->systems(systems.handler());
    auto list = systems.get();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.description().find("$y$"), std::string::npos) << "verifiers never leave the service";
}

TEST_F(MigrationServiceTest, ARequestMakesTheUsersAndCopiesTheirFilesOwnedByThemWithProgress) {
    machine.addManyFiles("ada", 300);
    serve();
    migrate(MigrationMachine::request({"ada", "grace"}));

    auto ada = directory::UserDatabase::userWithShortName("ada");
    ASSERT_TRUE(ada);
    EXPECT_GE(ada->uid, 501u);
    EXPECT_TRUE(ada->administrator);
    EXPECT_EQ(ada->home, "/home/ada");
    EXPECT_TRUE(directory::PasswordVerifier::verify(Secret(kAdaPassword), ada->passwordVerifier))
        << "the user keeps its password";
    auto grace = directory::UserDatabase::userWithShortName("grace");
    ASSERT_TRUE(grace);
    EXPECT_NE(grace->uid, ada->uid);

    EXPECT_EQ(machine.root.read("/home/ada/Documents/letter.txt"), "Dear Grace,\n");
    EXPECT_EQ(machine.root.read("/home/ada/Many/file-0299.txt"), "file 299\n");
    EXPECT_EQ(machine.root.read("/home/grace/Desktop/todo.txt"), "compile\n");
    for (const char* path : {"/home/ada/Documents/notes/ideas.md", "/home/ada/Documents/notes", "/home/ada"}) {
        struct stat info {};
        ASSERT_EQ(::lstat((machine.root / path).c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_uid, ada->uid) << path;
        EXPECT_EQ(info.st_gid, ada->gid) << path;
    }

    auto progress = listener->eventsNamed("Progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(number(progress.back(), "FilesCopied"), machine.files);
    EXPECT_EQ(number(progress.back(), "BytesCopied"), machine.bytes);
    EXPECT_EQ(*progress.back().find("Fraction"), Value(1.0));
    ASSERT_TRUE(progress.back().find("Time"));
    auto completed = listener->eventsNamed("Completed").front();
    EXPECT_EQ(number(completed, "RequestState"), static_cast<std::int64_t>(platform::migration::MigrationRequestState::Succeeded));
    EXPECT_EQ(completed.find("Errors")->size(), 0u);
}

TEST_F(MigrationServiceTest, ABadOrImpossibleRequestIsRefusedAndChangesNothing) {
    machine.writeSources(Value(Dictionary{}), 10);
    serve();
    struct Case {
        const char* what;
        Value request;
        int code;
    };
    auto withUser = [](Value user) {
        return Value::dictionary({{"Source", kSource}, {"Users", Value::array({std::move(user)})}});
    };
    const std::vector<Case> cases = {
        {"no such source", Value::dictionary({{"Source", "x"}, {"Users", Value::array({})}}),
         platform::migration::kMigrationErrorNoSuchSystem},
        {"no users", Value::dictionary({{"Source", kSource}}), platform::migration::kMigrationErrorBadRequest},
        {"a user the source lacks", withUser(Value::dictionary({{"ShortName", "eve"}})),
         platform::migration::kMigrationErrorBadRequest},
        {"a name that is a path", withUser(Value::dictionary({{"ShortName", "ada"}, {"NewShortName", "../etc"}})),
         platform::migration::kMigrationErrorBadRequest},
        {"an item outside the home",
         withUser(Value::dictionary({{"ShortName", "ada"}, {"Items", Value::array({"../grace"})}})),
         platform::migration::kMigrationErrorBadRequest},
        {"more than this computer holds", MigrationMachine::request(), platform::migration::kMigrationErrorInsufficientSpace},
    };
    for (const auto& c : cases) {
        Answer<std::optional<Error>> refusal;
        client()->submitRequest(c.request, refusal.handler());
        auto error = refusal.get();
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code, c.code) << c.what;
    }
    EXPECT_FALSE(directory::UserDatabase::userWithShortName("ada"));
    EXPECT_FALSE(machine.root.exists("/home/ada"));
}

TEST_F(MigrationServiceTest, TheStateOutlivesTheServiceAndAStrangerIsRefused) {
    serve();
    migrate(MigrationMachine::request());
    service.reset();
    // The client sends to the owner it knows until it hears that owner go: a
    // call made before that goes to the gone service and fails, however soon
    // the next one takes the name. The program hears the loss first too.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return listener->lost == 1; }, 20s));
    serve();
    Answer<Value> state;
    client()->progressState(state.handler());
    auto kept = state.get();
    EXPECT_EQ(number(kept, "RequestState"), static_cast<std::int64_t>(platform::migration::MigrationRequestState::Succeeded));
    EXPECT_EQ(number(kept, "RequestType"), 1);
    EXPECT_EQ(number(kept, "FilesCopied"), 3);
    const Value* copiedUsers = kept.find("CopiedUsers");
    ASSERT_TRUE(copiedUsers) << kept.description();
    EXPECT_EQ(copiedUsers->size(), 1u);

    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    auto busctl = [&](std::optional<uid_t> uid) {
        return ChildProcess::run({{"busctl", "--address=" + bus.address(), "call", platform::migration::kMigrationServiceName,
                                   platform::migration::kMigrationObjectPath, platform::migration::kMigrationInterfaceName,
                                   "cancel"},
                                  {}, uid, true},
                                 20s);
    };
    EXPECT_EQ(busctl(std::nullopt).second, "b false\n");
    auto [status, output] = busctl(kNobody);
    EXPECT_NE(status, 0);
    EXPECT_EQ(output.find("b "), std::string::npos) << output;
}

TEST_F(MigrationServiceTest, AKeyBagOpensOnlyWithItsUsersPassword) {
    serve();
    migrate(MigrationMachine::request());
    const auto uid = directory::UserDatabase::userWithShortName("ada")->uid;
    MigrationUtilityClient utility(bus.address());
    Answer<bool> wrong, right, locked;
    utility.unlockKeyBag(Secret("not-the-password"), uid, wrong.handler());
    EXPECT_FALSE(wrong.get());
    EXPECT_FALSE(service->keyBagUnlocked(uid));
    utility.unlockKeyBag(Secret(kAdaPassword), uid, right.handler());
    EXPECT_TRUE(right.get());
    EXPECT_TRUE(service->keyBagUnlocked(uid));
    utility.lockKeyBag(uid, locked.handler());
    EXPECT_TRUE(locked.get());
    EXPECT_FALSE(service->keyBagUnlocked(uid));
    Answer<Value> protection;
    utility.contentProtection(protection.handler());
    EXPECT_EQ(*protection.get().find("Class"), Value("C"));
}

// The service as a process: what it does when it dies.
class MigrationProgramTest : public MigrationServiceTest {
protected:
    std::unique_ptr<ChildProcess> startProgram() {
        auto child = std::make_unique<ChildProcess>(ChildProcess::Options{
            {PrivateBus::buildPath("bin/hxmigrationd"), "--root", machine.root.path().string(), "--address", bus.address()},
            {},
            std::nullopt,
            true});
        EXPECT_TRUE(child->waitForOutput("ready", 10s)) << child->output();
        return child;
    }
};

TEST_F(MigrationProgramTest, ItsDeathIsToldOnceAndItsNextLifeResumesTheRequest) {
    machine.addManyFiles("ada", 150);
    machine.writeSources(Value::dictionary({{"CrashAfterFiles", 40}}));
    auto program = startProgram();
    auto theClient = client();
    Answer<std::optional<Error>> refusal;
    theClient->submitRequest(MigrationMachine::request(), refusal.handler());
    EXPECT_FALSE(refusal.get());
    EXPECT_EQ(program->wait(20s), 70) << program->output();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return listener->lost == 1; }, 20s));

    program = startProgram();
    Answer<Value> attached;
    theClient->attach(attached.handler());
    attached.get();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return listener->completed() == 1; }, 20s));
    EXPECT_EQ(machine.root.read("/home/ada/Many/file-0149.txt"), "file 149\n");
    EXPECT_EQ(directory::UserDatabase::users()->size(), 1u) << "the user is made once";
    program->kill(SIGKILL);
    program->wait(10s);
    Answer<Value> after;
    theClient->progressState(after.handler());
    EXPECT_TRUE(after.get().isNull()) << "no answer from a dead framework";
    EXPECT_EQ(listener->lost, 1) << "the loss is told once";
}

}  // namespace
