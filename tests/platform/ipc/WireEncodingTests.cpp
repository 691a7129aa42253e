// Values cross a real bus and come back equal; secrets stay secrets; the
// decoder refuses what a member does not take.

#include "IpcTestFixture.h"

#include "platform/ipc/InterfaceDescription.h"
#include "platform/ipc/IpcError.h"

#include <cmath>
#include <limits>

using namespace platform;
using namespace platform::ipc;
using ipc_testing::Counter;

namespace {

// Adds one round-trip helper to the shared fixture. Each test starts its own service first and
// resumes its connection before sending anything through it.
class WireEncodingTest : public ipc_testing::IpcTest {
protected:
    // Sends `value` to echo: and answers what came back.
    std::optional<Value> echo(ServiceConnection& connection, const Value& value) {
        // Stays empty when the error handler runs, so a caller that compares the result with the
        // value it sent fails as well. The handlers write to locals by reference, which relies on
        // one of them having run before sendSynchronously returns.
        std::optional<Value> result;
        // The bus name of "echo:" is "echo_", since a member name carries an underscore for each
        // colon of its selector.
        connection.sendSynchronously(
            call("echo_", {value}, {WireType::Object}),
            [&](Arguments reply) { result = std::get<Value>(reply[0]); },
            [&](const Error& error) { ADD_FAILURE() << error.description(); });
        return result;
    }
};

TEST_F(WireEncodingTest, EveryKindOfValueComesBackEqual) {
    startEchoService();
    auto connection = connect();
    connection->resume();
    // A zero byte, and bytes that are not valid UTF-8, show that data is not carried as text.
    Data bytes = {0, 1, 2, 254, 255};
    // Null, the empty string, empty data, the empty array and the empty dictionary sit side by
    // side because each must come back as its own kind. The integer is one above the smallest
    // 64-bit value, and both fractions are exact in binary, so plain equality is a fair check for
    // them.
    const std::vector<Value> cases = {
        Value(),
        Value(true),
        Value(false),
        Value(std::int64_t{-9223372036854775807LL}),
        Value(0.25),
        Value("plain"),
        Value(""),
        Value("Grüße, 世界"),
        Value(bytes),
        Value(Data{}),
        Value(Date::fromUnixSeconds(1700000000.5)),
        Value::array({1, "two", Value(), Value::array({3})}),
        Value(Array{}),
        Value::dictionary({{"kUserName", "ada"}, {"nested", Value::dictionary({{"null", Value()}})}}),
        Value(Dictionary{}),
    };
    for (const Value& value : cases)
        EXPECT_EQ(echo(*connection, value), value) << value.description();
}

TEST_F(WireEncodingTest, SecretDictionaryEntriesArriveAsSecretsOnly) {
    auto iface = echoInterface();
    std::optional<SecretDictionary> received;
    iface->on(
        "take:", In<SecretDictionary>{}, Out<bool>{},
        [&](const CallContext&, SecretDictionary info, Reply<bool> reply) {
            // Stored before the reply goes out: the reply is what lets the waiting test continue,
            // and it reads this variable next.
            received = std::move(info);
            reply(true);
        },
        {"kPassword"});
    startEchoService(iface);
    auto connection = connect();
    connection->resume();

    SecretDictionary info(Dictionary{{"kUserName", Value("ada")}});
    info.setSecret("kPassword", Secret("correct horse"));
    bool ok = false;
    connection->sendSynchronously(call("take_", {info}, {WireType::Bool}),
                                  [&](Arguments reply) { ok = std::get<bool>(reply[0]); },
                                  [&](const Error& e) { ADD_FAILURE() << e.description(); });
    ASSERT_TRUE(ok);
    ASSERT_TRUE(received);
    // The password must be missing from the ordinary entries, not merely present among the secrets
    // as well.
    EXPECT_EQ(received->value("kPassword"), nullptr);
    ASSERT_NE(received->secret("kPassword"), nullptr);
    EXPECT_EQ(received->secret("kPassword")->reveal(), "correct horse");
    EXPECT_EQ(*received->value("kUserName"), Value("ada"));
    // Descriptions can end up in logs and test output, so the secret's text must not appear in
    // one.
    EXPECT_EQ(received->description().find("correct horse"), std::string::npos);
}

TEST_F(WireEncodingTest, MalformedCallsGetAnErrorAndTheServiceStaysUp) {
    auto iface = echoInterface();
    iface->on("name:", In<std::optional<std::string>>{}, Out<bool>{},
              [](const CallContext&, std::optional<std::string>, Reply<bool> reply) { reply(true); });
    startEchoService(iface);
    auto connection = connect();
    connection->resume();

    // Forty arrays around a null, built here but sent only after the malformed calls below.
    Value deep;
    for (int i = 0; i < 40; ++i)
        deep = Value::array({deep});
    struct Case {
        const char* what;
        Call call;
    };
    // The first four name a member the service has but bring arguments it must refuse; the string
    // is 2 MiB long. The last names a member nobody registered.
    std::vector<Case> cases = {
        {"wrong argument type", call("echo_", {true}, {WireType::Object})},
        {"missing argument", call("echo_", {}, {WireType::Object})},
        {"extra argument", call("ping", {true}, {WireType::Bool})},
        {"huge string", call("name_", {Value(std::string(2u << 20, 'x'))}, {WireType::Bool})},
        {"unknown member", call("nothing", {}, {})},
    };
    // Not const, because each call is moved out of its case when sent.
    for (auto& c : cases) {
        std::optional<Error> error;
        connection->sendSynchronously(std::move(c.call), [&](Arguments) { ADD_FAILURE() << c.what << " answered"; },
                                      [&](const Error& e) { error = e; });
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->domain, IpcError::kDomain) << c.what;
        // RemoteError means the refusal was the service's answer, unlike the SendFailed further
        // down, which arises on the sending side.
        EXPECT_EQ(error->code, IpcError::RemoteError) << c.what;
    }
    EXPECT_EQ(echo(*connection, Value("still here")), Value("still here"));

    // A value nested deeper than the bus carries is refused before it is sent
    // (the bus would drop the sender); the connection stays usable.
    std::optional<Error> refused;
    connection->sendSynchronously(call("echo_", {deep}, {WireType::Object}), [](Arguments) { ADD_FAILURE(); },
                                  [&](const Error& e) { refused = e; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, IpcError::SendFailed);
    // Fifteen arrays around a string are still carried, so the refusal above concerns depth and
    // not nesting as such.
    Value deepest = Value("leaf");
    for (int i = 0; i < 15; ++i)
        deepest = Value::array({deepest});
    EXPECT_EQ(echo(*connection, deepest), deepest);
    EXPECT_FALSE(connection->isInvalidated());
}

// What a message may hold is bounded: the number of values, the bytes of
// text and data together, and reals that are numbers. Just inside each bound
// comes through; just beyond it is refused and the service goes on.
TEST_F(WireEncodingTest, TheDecoderRefusesMoreThanItsLimits) {
    startEchoService();
    auto connection = connect();
    connection->resume();
    // The array counts as a value too: 65535 elements make 65536 values and pass, while 65536
    // elements make 65537 and are refused.
    auto items = [](std::size_t count) { return Value(Array(count, Value(true))); };
    // With 1 MiB strings, 20 of them total 20 MiB and pass, and 25 total 25 MiB and are refused.
    // The data case is one byte over 16 MiB, less than the text that passes, so it meets a
    // separate cap.
    auto strings = [](std::size_t count, std::size_t bytes) { return Value(Array(count, Value(std::string(bytes, 's')))); };
    struct Case {
        const char* what;
        Value value;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"items at the cap", items(65535), true},  // the array itself counts one
        {"items beyond the cap", items(65536), false},
        {"text within the total", strings(20, 1u << 20), true},
        {"text beyond the total", strings(25, 1u << 20), false},
        {"data beyond its own cap", Value(Data((16u << 20) + 1, 0)), false},
        {"not a number", Value(std::nan("")), false},
        {"an infinity", Value(-std::numeric_limits<double>::infinity()), false},
        {"the largest real", Value(std::numeric_limits<double>::max()), true},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so an outcome left by the previous one cannot satisfy this one's
        // checks.
        std::optional<Error> error;
        std::optional<Value> answer;
        connection->sendSynchronously(call("echo_", {c.value}, {WireType::Object}),
                                      [&](Arguments reply) { answer = std::get<Value>(reply[0]); },
                                      [&](const Error& e) { error = e; });
        if (c.accepted) {
            // A wrongly refused value leaves the answer empty, which is unequal to the value sent,
            // so the error needs no check of its own here.
            EXPECT_EQ(answer, c.value) << c.what;
        } else {
            ASSERT_TRUE(error) << c.what;
            EXPECT_EQ(error->code, IpcError::RemoteError) << c.what;
        }
    }
    EXPECT_EQ(echo(*connection, Value("still here")), Value("still here"));
}

TEST_F(WireEncodingTest, AReplyOfTheWrongTypesIsAnError) {
    startEchoService();
    auto connection = connect();
    connection->resume();
    std::optional<Error> error;
    // ping answers (b); this caller expects (u).
    connection->sendSynchronously(call("ping", {}, {WireType::UInt32}), [](Arguments) { ADD_FAILURE(); },
                                  [&](const Error& e) { error = e; });
    ASSERT_TRUE(error);
    // The service answered properly; the mismatch is found on the calling side, hence a code other
    // than RemoteError.
    EXPECT_EQ(error->code, IpcError::InvalidReply);
}

// Needs no bus, so it does without the fixture. Each colon becomes an underscore, the last one
// included, and a selector without colons is unchanged.
TEST(InterfaceDescription, MemberNamesReplaceColons) {
    EXPECT_EQ(InterfaceDescription::memberNameForSelector("createUserWithInfo:completionBlock:"),
              "createUserWithInfo_completionBlock_");
    EXPECT_EQ(InterfaceDescription::memberNameForSelector("setQuennetComputerName"), "setQuennetComputerName");
    InterfaceDescription description("corvane.Test");
    description.add("writeMachineDefaults:toApplicationID:withCompletionHandler:", In<Value, Value>{}, Out<bool>{});
    description.add("getDrummetUser:", In<>{},
                    Out<bool, std::uint64_t, std::uint64_t, Value, std::uint32_t>{});
    // Looked up by the bus name here, and by the selector with its colons further down; both lead
    // to the same kind of description.
    const MemberDescription* member = description.findMember("getDrummetUser_");
    ASSERT_NE(member, nullptr);
    // One letter per type, in declared order: b for bool, t for each of the two 64-bit unsigned
    // integers, v for Value, u for the 32-bit one.
    EXPECT_EQ(signatureOf(member->reply), "bttvu");
    EXPECT_EQ(signatureOf(description.findSelector("writeMachineDefaults:toApplicationID:withCompletionHandler:")
                              ->arguments),
              "vv");
}

}  // namespace
