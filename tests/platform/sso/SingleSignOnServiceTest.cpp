// The single-sign-on registration service's stand-in on a private bus, with
// the program's client: the needs-to-run answers of the file, a sign-in
// checked against the organisation account's verifier (the password a
// secret that reaches no log), registrations and their scripted failures,
// a file others may write refused, every argument and the callers checked,
// and a service that never answers ending in the failure values once the
// bound has passed.

#include "PrivateBus.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserRecord.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "platform/services/platformd/PlatformServices.h"
#include "platform/services/platformd/SingleSignOnInterface.h"
#include "platform/sso/SingleSignOnBusNames.h"
#include "platform/sso/SingleSignOnServiceClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using namespace platform;
using namespace platform::sso;
using ipc::CallContext;
using ipc::In;
using ipc::Out;
using ipc::Reply;
using ipc_testing::PrivateBus;
using platform::services::platformd::PlatformInterface;
using platform::services::platformd::PlatformServices;
using platform::services::platformd::SingleSignOnInterface;

// The script stores a verifier made from this text, the sign-in sends the text itself, and the log
// check searches for it, so all three have to use the same constant.
constexpr const char* kOrganisationPassword = "org-pass-2718";

// Polls with a zero wait while the run loop is pumped, so work due on this thread can still run; a
// plain get() from the start would block it. get() takes the result out, so a future can be passed
// here once.
template <typename T>
T waitFor(std::future<T>& future) {
    EXPECT_TRUE(testing_support::pumpUntil([&] { return future.wait_for(0s) == std::future_status::ready; }));
    return future.get();
}

class SingleSignOnServiceTest : public ::testing::Test {
protected:
    // Starts the service on the private bus before making the client for the same address. A
    // failed ASSERT leaves just this function, not the calling test, and client then stays as it
    // was, which is null on the first call.
    void serve(std::unique_ptr<PlatformInterface> interface) {
        ASSERT_TRUE(bus.running());
        std::vector<std::unique_ptr<PlatformInterface>> interfaces;
        interfaces.push_back(std::move(interface));
        services = std::make_unique<PlatformServices>(std::move(interfaces));
        Error error;
        ASSERT_TRUE(services->start(bus.address(), &error)) << error.description();
        client = std::make_shared<SingleSignOnServiceClient>(bus.address());
    }
    // The mode is set by chmod after writing, so the umask has no say in it. The default 0600 is a
    // mode the service accepts; a test passes another one to see the file refused.
    void writeFile(const Value& contents, mode_t mode = 0600) {
        auto path = root.write("/var/lib/arvenel/services/sso.plist", plist::serialize(contents));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // DeviceRegistration is absent from NeedsToRun and false in RegistrationResults, so that step
    // has nothing to do and fails if it is asked for anyway. The user's registration has no
    // scripted result and succeeds. The account entry holds a verifier, not the password.
    static Value script() {
        return Value::dictionary(
            {{"NeedsToRun", Value::dictionary({{kRegistrationNewUser, true}, {kRegistrationUser, true}})},
             {"RegistrationResults", Value::dictionary({{kRegistrationDevice, false}})},
             {"CreateUserContext", Value::dictionary({{kContextFullName, "Ada Lovelace"}, {kContextUserName, "ada"}})},
             {"OrganisationAccount",
              Value::dictionary({{"UserName", "ada@example.org"},
                                 {"PasswordVerifier", *directory::PasswordVerifier::make(Secret(kOrganisationPassword))}})}});
    }
    // Turns the callback into a return value. The callback refers to a promise on this stack
    // frame, which holds because waitFor() returns after the answer is there. It must be called
    // once: a second set_value() would throw.
    SingleSignOnService::NeedsToRunAnswer needsToRun(const char* step) {
        std::promise<SingleSignOnService::NeedsToRunAnswer> answered;
        auto future = answered.get_future();
        client->needsToRun(step, [&answered](SingleSignOnService::NeedsToRunAnswer answer) { answered.set_value(answer); });
        return waitFor(future);
    }
    // Both halves of the reply are kept, so a test can check that a refusal brings an error and no
    // names.
    std::pair<std::optional<Value>, std::optional<Error>> authenticate(const char* account, const char* password) {
        std::promise<std::pair<std::optional<Value>, std::optional<Error>>> answered;
        auto future = answered.get_future();
        client->authenticate(account, Secret(password), [&answered](std::optional<Value> names, std::optional<Error> error) {
            answered.set_value({std::move(names), std::move(error)});
        });
        return waitFor(future);
    }
    // Taking the operation as a member pointer lets one helper serve registerDevice and
    // registerUser. An empty result means the registration succeeded.
    std::optional<Error> registerWith(void (SingleSignOnService::*operation)(SingleSignOnService::RegistrationReply)) {
        std::promise<std::optional<Error>> answered;
        auto future = answered.get_future();
        ((*client).*operation)([&answered](std::optional<Error> error) { answered.set_value(std::move(error)); });
        return waitFor(future);
    }

    // Members are destroyed in reverse order: the client goes before the service, the service
    // before the bus, and the temporary root last, so each outlives what was built on it. Keep
    // this order when adding one.
    testing_support::TempRoot root;
    PrivateBus bus;
    std::unique_ptr<PlatformServices> services;
    std::shared_ptr<SingleSignOnServiceClient> client;
    log::Capture log;
};

TEST_F(SingleSignOnServiceTest, TheFileScriptsTheStepsTheSignInAndTheRegistrations) {
    writeFile(script());
    serve(std::make_unique<SingleSignOnInterface>());
    EXPECT_TRUE(needsToRun(kRegistrationNewUser).needsToRun);
    EXPECT_FALSE(needsToRun(kRegistrationDevice).needsToRun) << "a step the file does not name has nothing to do";

    auto [names, error] = authenticate("ada@example.org", kOrganisationPassword);
    ASSERT_TRUE(names) << (error ? error->description() : "");
    EXPECT_EQ(*names->find(kContextFullName), Value("Ada Lovelace"));
    EXPECT_EQ(*names->find(kContextUserName), Value("ada"));
    // This entry is not in the script's CreateUserContext; the answer to a sign-in adds it to the
    // two scripted names.
    EXPECT_EQ(*names->find(kContextShouldCreateUser), Value(true));
    EXPECT_EQ(names->find("Password"), nullptr);

    // One pair has the right account with the last digit of the password changed, the other an
    // unknown account with the right password. Both must give the same code, so the code does not
    // tell which half was wrong.
    for (auto [account, password] : {std::pair{"ada@example.org", "org-pass-2719"}, std::pair{"eve@example.org", kOrganisationPassword}}) {
        auto [refused, why] = authenticate(account, password);
        EXPECT_FALSE(refused) << account;
        ASSERT_TRUE(why) << account;
        EXPECT_EQ(why->code, kSingleSignOnErrorWrongCredentials) << account;
    }

    auto device = registerWith(&SingleSignOnService::registerDevice);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->code, kSingleSignOnErrorRegistrationFailed);
    // This has to come before the next question about the user's step: the script says that step
    // needs to run, and the successful registration is what turns the answer round.
    EXPECT_FALSE(registerWith(&SingleSignOnService::registerUser));
    // Once registered, the user's step is done.
    auto user = needsToRun(kRegistrationUser);
    EXPECT_FALSE(user.needsToRun);
    EXPECT_TRUE(user.registrationCompleted);

    std::promise<bool> saved;
    auto savedFuture = saved.get_future();
    client->saveCreatedUser("ada", Secret(kOrganisationPassword), [&saved](bool done) { saved.set_value(done); });
    EXPECT_TRUE(waitFor(savedFuture));
    // Stays at the end, because it covers the texts logged so far, including those of the sign-ins
    // and of saveCreatedUser().
    for (const auto& text : log.texts()) EXPECT_EQ(text.find(kOrganisationPassword), std::string::npos) << text;
}

TEST_F(SingleSignOnServiceTest, AFileOthersMayWriteIsRefusedAndAMissingOneHasNothingToDo) {
    // 0644 | 0022 gives 0666, so group and others may write. The contents are the full script,
    // which would answer true for this step if the file were taken.
    writeFile(script(), 0644 | 0022);
    serve(std::make_unique<SingleSignOnInterface>());
    EXPECT_FALSE(needsToRun(kRegistrationNewUser).needsToRun);
    auto [names, error] = authenticate("ada@example.org", kOrganisationPassword);
    EXPECT_FALSE(names);
    EXPECT_TRUE(log.contains("Refusing the single-sign-on file: it is writable by group or others"));

    // The service keeps running while the file goes away. With the script in force the device
    // registration would fail, so its success below shows that the scripted failure no longer
    // applies.
    std::filesystem::remove(root / "/var/lib/arvenel/services/sso.plist");
    EXPECT_FALSE(needsToRun(kRegistrationNewUser).needsToRun);
    EXPECT_FALSE(registerWith(&SingleSignOnService::registerDevice)) << "no single sign-on: nothing refuses";
}

TEST_F(SingleSignOnServiceTest, EveryArgumentAndCallerIsChecked) {
    EXPECT_TRUE(SingleSignOnInterface::validRegistration(Value(kRegistrationPreMDMDevice)));
    EXPECT_FALSE(SingleSignOnInterface::validRegistration(Value("Other")));
    EXPECT_FALSE(SingleSignOnInterface::validRegistration(Value(1)));
    EXPECT_TRUE(SingleSignOnInterface::validAccountName(Value("ada@example.org")));
    for (const Value& bad : {Value(""), Value("ada\n"), Value(std::string(300, 'a')), Value(3)})
        EXPECT_FALSE(SingleSignOnInterface::validAccountName(bad));
    // The created user's name is taken exactly when the directory could hold that user.
    for (const char* name : {"ada.l-1", "Ada", "_ada", "1ada", "", "../x", ".ada", "-ada", "ad a", "ad\xc3\xa9"})
        EXPECT_EQ(SingleSignOnInterface::validUserName(Value(name)), platform::directory::UserRecord::isValidShortName(name))
            << name;
    // Forty plain letters leave the length as the reason for the refusal.
    EXPECT_FALSE(SingleSignOnInterface::validUserName(Value(std::string(40, 'a'))));
    EXPECT_FALSE(SingleSignOnInterface::validUserName(Value(3)));
    EXPECT_TRUE(SingleSignOnInterface::validPassword(Secret("x")));
    EXPECT_FALSE(SingleSignOnInterface::validPassword(std::nullopt));
    EXPECT_FALSE(SingleSignOnInterface::validPassword(Secret("")));
    EXPECT_FALSE(SingleSignOnInterface::validPassword(Secret(std::string(2000, 'x'))));
    // The explicit length 3 keeps the zero byte inside the string; built from the literal alone it
    // would end at "a", a password as acceptable as "x" above.
    EXPECT_FALSE(SingleSignOnInterface::validPassword(Secret(std::string("a\0b", 3))));

    SingleSignOnInterface::Options options;
    // This interface is asked directly and is not put on the bus. User 248 is the one trusted
    // caller, and 501 stands for any other local user.
    options.trustedUids = {248};
    SingleSignOnInterface interface(options);
    // Secrets only between the service and the setup user; the rest for every local user.
    EXPECT_TRUE(interface.mayCall(248, kAuthenticateMember));
    EXPECT_TRUE(interface.mayCall(248, kSaveCreatedUserMember));
    EXPECT_FALSE(interface.mayCall(501, kAuthenticateMember));
    EXPECT_FALSE(interface.mayCall(501, kSaveCreatedUserMember));
    for (const char* open : {kNeedsToRunMember, kRegisterDeviceMember, kRegisterUserMember})
        EXPECT_TRUE(interface.mayCall(501, open)) << open;
    // A caller whose user is not known is refused even a member that is open to every local user.
    EXPECT_FALSE(interface.mayCall(CallContext::kUnknownUid, kNeedsToRunMember));

    // A refused argument on the bus answers the failure value.
    writeFile(script());
    serve(std::make_unique<SingleSignOnInterface>());
    EXPECT_FALSE(needsToRun("Other").needsToRun);
    auto [names, error] = authenticate("ada\x01", kOrganisationPassword);
    EXPECT_FALSE(names);
    // A malformed account name is reported as an unavailable service, not as wrong credentials,
    // since no sign-in was judged.
    EXPECT_EQ(error->code, kSingleSignOnErrorServiceUnavailable);
}

// A single-sign-on interface that takes every call and never answers.
class SilentSingleSignOn : public PlatformInterface {
public:
    // The handler moves each reply into held_ and returns, so the call is taken but stays open
    // while this object lives. The handler keeps a bare this, so the object must outlive the
    // calls.
    SilentSingleSignOn() {
        interface_->on(kNeedsToRunSelector, In<Value>{}, Out<bool, bool>{},
                       [this](const CallContext&, Value, Reply<bool, bool> reply) {
                           std::lock_guard lock(mutex_);
                           held_.push_back(std::move(reply));
                       });
    }
    std::shared_ptr<const ipc::ExportedInterface> exported() const override { return interface_; }

private:
    std::shared_ptr<ipc::ExportedInterface> interface_ = std::make_shared<ipc::ExportedInterface>(kSingleSignOnInterfaceName);
    // Guards held_ in case calls arrive on more than one thread.
    std::mutex mutex_;
    std::vector<Reply<bool, bool>> held_;
};

TEST_F(SingleSignOnServiceTest, AServiceThatNeverAnswersGivesNothingToDoOnceTheBoundHasPassed) {
    serve(std::make_unique<SilentSingleSignOn>());
    // Replaces the client made by serve(), so it has to come after it. The 300 ms bound makes the
    // wait short, and the helper returns once the client itself gives up.
    client = std::make_shared<SingleSignOnServiceClient>(bus.address(), 300ms);
    const auto answer = needsToRun(kRegistrationDevice);
    EXPECT_FALSE(answer.needsToRun);
    bool logged = false;
    for (const auto& text : log.texts())
        logged = logged || text.find("gave no answer to whether DeviceRegistration needs to run") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace
