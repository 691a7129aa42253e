// The device registry and the stand-in key store on their own: state-file
// reading, the registry's buffer rules and the store's request checks.

#include "KeyStoreFixture.h"
#include "platform/devices/DeviceResult.h"
#include "platform/services/keystore/KeyStoreDer.h"
#include "platform/services/keystore/KeyStoreState.h"

#include <gtest/gtest.h>

namespace keystore_test {
namespace {

using platform::Value;
using platform::keystore::KeyStoreDer;
using platform::keystore::KeyStoreState;

// Checks how a state dictionary becomes typed settings, then drives the registry and the key store
// service through the fixture, which writes or removes the state file that decides what they
// answer. A store call looks up an entry, opens a connection of type 0, releases the entry, calls
// methods on the connection and closes it. The connection keeps working after its entry is
// released, so the tests release early. Scripted replies and captured requests live in the
// service's script, which has to be set up before the call it affects. The last test checks the
// DER length encoding by itself.
TEST(KeyStoreStateTest, DefaultsDescribeAGoodMachine) {
    std::string error;
    auto state = KeyStoreState::fromValue(Value::dictionary(), &error);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->openResult, 0u);
    EXPECT_EQ(state->userClientResult, 0u);
    EXPECT_TRUE(state->ownerExists);
    EXPECT_EQ(state->securityStateResult, 0u);
    EXPECT_TRUE(state->provisioned);
    EXPECT_EQ(state->initialized, 1);
    EXPECT_TRUE(state->testService);
    EXPECT_FALSE(state->enhancedTessel);
    EXPECT_EQ(state->bootArguments, "");
}

// Each refusal must put the offending key in the error text, so the cases pair a bad value with
// the word to search for. The numeric cases sit just outside the range: -1 and 0x100000000
// straddle an unsigned 32-bit result, and 256 is one more than a byte holds. Booleans are strict,
// so the integer 1 is refused for OwnerExists and EnhancedTessel. A value that is no dictionary
// has no key to name, and its error mentions the expected type instead.
TEST(KeyStoreStateTest, WrongTypesAndRangesAreRefusedByName) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value::dictionary({{"OpenResult", "0"}}), "OpenResult"},
        {Value::dictionary({{"SecurityStateResult", std::int64_t{-1}}}), "SecurityStateResult"},
        {Value::dictionary({{"SecurityStateResult", std::int64_t{0x100000000}}}), "SecurityStateResult"},
        {Value::dictionary({{"OwnerExists", 1}}), "OwnerExists"},
        {Value::dictionary({{"Initialized", 256}}), "Initialized"},
        {Value::dictionary({{"TestService", "yes"}}), "TestService"},
        {Value::dictionary({{"EnhancedTessel", 1}}), "EnhancedTessel"},
        {Value::dictionary({{"BootArguments", 3}}), "BootArguments"},
        {Value::array(), "dictionary"},
    };
    for (const auto& [value, name] : cases) {
        std::string error;
        EXPECT_FALSE(KeyStoreState::fromValue(value, &error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    // Initialized is the lenient one: it takes a boolean as well as a number, and true is read as
    // 1. 0xE00002E6 has its top bit set and must come back unsigned, not be refused as negative.
    // The null error pointer shows that callers may decline the message.
    auto state = KeyStoreState::fromValue(
        Value::dictionary({{"Initialized", true}, {"SecurityStateResult", std::int64_t{0xE00002E6}}}), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->initialized, 1);
    EXPECT_EQ(state->securityStateResult, 0xE00002E6u);
}

using StandInTest = KeyStoreFixture;

// The property depends on both the entry path and the name, so a wrong name and a wrong path are
// each tried while the setting is on. Rewriting and then removing the file must change the answers
// of the same registry at once, which rules out caching the first state read.
TEST_F(StandInTest, PublishesTheFileSystemsEntryAndTheBootArguments) {
    using platform::keystore::KeyStoreService;
    writeState(Value::dictionary({{"EnhancedTessel", true}, {"BootArguments", "-v"}}));
    EXPECT_TRUE(registry().entryHasProperty(KeyStoreService::kFileSystemsEntry, "e-tessel"));
    EXPECT_FALSE(registry().entryHasProperty(KeyStoreService::kFileSystemsEntry, "other"));
    EXPECT_FALSE(registry().entryHasProperty("DeviceTree:/elsewhere", "e-tessel"));
    EXPECT_EQ(KeyStoreService::bootArguments(), "-v");
    writeState();
    EXPECT_FALSE(registry().entryHasProperty(KeyStoreService::kFileSystemsEntry, "e-tessel"));
    removeState();
    EXPECT_FALSE(registry().entryHasProperty(KeyStoreService::kFileSystemsEntry, "e-tessel"));
    EXPECT_EQ(KeyStoreService::bootArguments(), "");
}

// Registers a second service under the test class name and sends it selector 84 with command 17.
// The ordinary store would handle that request by itself, but here nothing is scripted, so the
// answer has to be kUnsupported. The service must not publish the file-systems property either.
TEST_F(StandInTest, TestServiceAnswersOnlyItsScript) {
    auto test = std::make_shared<platform::keystore::KeyStoreService>(
        platform::keystore::KeyStoreService::kTestClassName);
    registry().addService(test);
    writeState(Value::dictionary({{"TestService", true}}));
    const std::uint32_t entry = registry().matchingService("CorvaneKeyStoreTest");
    ASSERT_NE(entry, 0u);
    std::uint32_t connection = 0;
    ASSERT_EQ(registry().open(entry, 0, &connection), 0u);
    registry().release(entry);
    const std::uint64_t scalars[4] = {17, 0, 0, 0};
    EXPECT_EQ(registry().callMethod(connection, 84, scalars, 4, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              platform::devices::kUnsupported);
    EXPECT_FALSE(test->entryHasProperty(platform::keystore::KeyStoreService::kFileSystemsEntry, "e-tessel"));
    registry().close(connection);
}

// Walks the store through absent, present and absent again. With no state file the lookup yields
// entry 0, and with one the entry is also reachable by its full path.
TEST_F(StandInTest, PresenceFollowsTheStateFile) {
    EXPECT_FALSE(service->isPresent());
    EXPECT_EQ(registry().matchingService("CorvaneKeyStore"), 0u);
    writeState();
    EXPECT_TRUE(service->isPresent());
    const std::uint32_t entry = registry().entryFromPath("Service:/Resources/CorvaneKeyStore");
    ASSERT_NE(entry, 0u);
    std::uint32_t connection = 0;
    // Connection type 1 is refused with kBadArgument, and the same entry can still be opened with
    // type 0 afterwards.
    EXPECT_EQ(registry().open(entry, 1, &connection), platform::devices::kBadArgument);
    ASSERT_EQ(registry().open(entry, 0, &connection), 0u);
    registry().release(entry);
    EXPECT_EQ(registry().callMethod(connection, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0u);
    // Removing the file under an open connection makes calls fail with kError, yet the connection
    // itself still exists. Its first close therefore succeeds, and only after that do a second
    // close and a further call report kNotOpen.
    removeState();
    EXPECT_EQ(registry().callMethod(connection, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              platform::devices::kError)
        << "a store that went away answers nothing";
    EXPECT_EQ(registry().close(connection), 0u);
    EXPECT_EQ(registry().close(connection), platform::devices::kNotOpen);
    EXPECT_EQ(registry().callMethod(connection, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              platform::devices::kNotOpen);
}

// The two output kinds report truncation differently. The scripted reply holds 10 bytes and 3
// scalars while the caller has room for 4 bytes and 2 scalars. The byte size comes back as 10, the
// full length, so a caller can notice the cut, but the scalar count comes back as 2, the number
// delivered.
TEST_F(StandInTest, RepliesAreCutToTheCallersCapacityAndTheirSizeReported) {
    writeState();
    const std::uint32_t entry = registry().matchingService("CorvaneKeyStore");
    std::uint32_t connection = 0;
    ASSERT_EQ(registry().open(entry, 0, &connection), 0u);
    registry().release(entry);
    service->script().queueReply(5, {0, Bytes(10, 0xab), {1, 2, 3}});
    Bytes out(4, 0);
    std::size_t size = out.size();
    std::uint64_t scalars[2] = {};
    std::uint32_t count = 2;
    ASSERT_EQ(registry().callMethod(connection, 5, nullptr, 0, nullptr, 0, scalars, &count, out.data(), &size), 0u);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(out, Bytes(4, 0xab));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(scalars[1], 2u);
    // A queued reply is used up by one call, so the same selector now has nothing to answer with.
    EXPECT_EQ(registry().callMethod(connection, 5, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              platform::devices::kUnsupported);
    registry().close(connection);
}

TEST_F(StandInTest, ProtectionRequestsMustBeWellFormed) {
    writeState();
    const std::uint32_t entry = registry().matchingService("CorvaneKeyStore");
    std::uint32_t connection = 0;
    ASSERT_EQ(registry().open(entry, 0, &connection), 0u);
    registry().release(entry);
    // A valid request is a SEQUENCE of exactly four OCTET STRINGs. The first input holds three and
    // the second five, each with a correct outer length. The third has four, but the last one
    // claims a byte that is not there.
    for (const auto& request : {hex("3006040004000400"), hex("300a04000400040004000400"), hex("30080400040004000401")}) {
        Bytes copy = request;
        // The request travels by address: the scalars are command, argument, address and length.
        // The buffer must stay alive until the call returns.
        const std::uint64_t scalars[4] = {17, 0, reinterpret_cast<std::uintptr_t>(copy.data()), copy.size()};
        EXPECT_EQ(registry().callMethod(connection, 84, scalars, 4, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
                  platform::devices::kBadArgument)
            << toHex(request);
    }
    // The bytes are well formed this time, so the refusal can only come from the missing fourth
    // scalar, the length.
    Bytes good = hex("30080400040004000400");
    const std::uint64_t three[3] = {17, 0, reinterpret_cast<std::uintptr_t>(good.data())};
    EXPECT_EQ(registry().callMethod(connection, 84, three, 3, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              platform::devices::kBadArgument);
    registry().close(connection);
}

TEST_F(StandInTest, CaptureIsOffUnlessAsked) {
    writeState();
    // Must come before the call, since capture is decided when a request arrives. The call still
    // goes to the store, but the request list stays empty.
    service->script().setCapturing(false);
    const std::uint32_t entry = registry().matchingService("CorvaneKeyStore");
    std::uint32_t connection = 0;
    ASSERT_EQ(registry().open(entry, 0, &connection), 0u);
    registry().release(entry);
    registry().callMethod(connection, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(service->script().requests().empty());
    registry().close(connection);
}

// Lengths above 127 need the long form. For 300 bytes, 0x012c, the header is the tag 04, then 82
// for two length bytes, then 01 2c.
TEST(KeyStoreDerTest, LongLengths) {
    const Bytes body(300, 1);
    const Bytes element = KeyStoreDer::octetString(body);
    EXPECT_EQ(toHex(Bytes(element.begin(), element.begin() + 4)), "0482012c");
}

}  // namespace
}  // namespace keystore_test
