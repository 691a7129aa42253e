// Library utilities: the wiping queue, time conversions, key-class bits,
// hexadecimal dumps, the hash and the dictionary conversion.

#include "CorvaneKeyStore_libs/ZormBits.h"
#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"
#include "CorvaneKeyStore_libs/ZormDictValue.h"
#include "CorvaneKeyStore_libs/ZormHexDump.h"
#include "CorvaneKeyStore_libs/ZormKeyAgreement.h"
#include "CorvaneKeyStore_libs/ZormQueue.h"
#include "CorvaneKeyStore_libs/ZormTag.h"
#include "CorvaneKeyStore_libs/ZormTime.h"
#include "InternalBuild.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace keystore_test {
namespace {

// Frees the queue at the end of the scope, also when an ASSERT leaves the test early.
struct Queue {
    Queue(std::uint32_t capacity, std::uint32_t size) : q(zorm_queue_create(capacity, size)) {}
    ~Queue() { zorm_queue_free(q); }
    zorm_queue* q;
};

TEST(QueueTest, AFullQueueKeepsTheNewestAndPopWipesItsSlot) {
    Queue queue(2, 4);
    ASSERT_NE(queue.q, nullptr);
    // There is one slot more than the capacity, so that a full ring can be told from an empty one.
    // Capacity 2 gives 3 slots, and at 4 bytes each that is 12 bytes of storage.
    EXPECT_EQ(queue.q->slots, 3u);
    EXPECT_EQ(queue.q->storage_size, 12u);
    // The third push finds the queue full and still succeeds, by dropping the oldest element,
    // "AAAA".
    for (const char* e : {"AAAA", "BBBB", "CCCC"}) EXPECT_EQ(zorm_queue_push(queue.q, e), 0);
    EXPECT_EQ(zorm_queue_count(queue.q), 2u);

    char out[5] = {};
    ASSERT_EQ(zorm_queue_peek(queue.q, out), 0);
    EXPECT_STREQ(out, "BBBB");
    // Remembered before the pop, which moves head on. The slot that was left behind is the one
    // that must be wiped.
    const std::uint32_t slot = queue.q->head;
    ASSERT_EQ(zorm_queue_pop(queue.q, out), 0);
    EXPECT_STREQ(out, "BBBB");
    EXPECT_EQ(Bytes(queue.q->storage + slot * 4, queue.q->storage + slot * 4 + 4), Bytes(4, 0));
    EXPECT_EQ(zorm_queue_count(queue.q), 1u);
    // A null target discards the element.
    ASSERT_EQ(zorm_queue_pop(queue.q, nullptr), 0);
    EXPECT_EQ(zorm_queue_pop(queue.q, out), -1);
    EXPECT_EQ(zorm_queue_peek(queue.q, out), -1);
}

TEST(QueueTest, DrainOfAWrappedQueueIsOldestFirstAndLeavesItEmptyAndZeroed) {
    Queue queue(3, 2);
    // Capacity 3 gives 4 slots. Five pushes from slot 0 leave tail at 5 mod 4 = 1 and head at 2,
    // so "cc" and "dd" sit at the end of the storage and "ee" at its start. Draining has to join
    // the two stretches in that order.
    for (const char* e : {"aa", "bb", "cc", "dd", "ee"}) zorm_queue_push(queue.q, e);
    ASSERT_LT(queue.q->tail, queue.q->head) << "the test wants a wrapped queue";
    EXPECT_EQ(zorm_queue_count(queue.q), 3u);
    std::uint8_t* out = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(zorm_queue_drain(queue.q, &out, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "ccddee");
    // The drained bytes are a separate allocation that belongs to the caller.
    std::free(out);
    EXPECT_EQ(zorm_queue_count(queue.q), 0u);
    EXPECT_EQ(Bytes(queue.q->storage, queue.q->storage + queue.q->storage_size), Bytes(8, 0));

    out = nullptr;
    // Draining an empty queue is a success without a buffer, unlike pop and peek, which return -1.
    EXPECT_EQ(zorm_queue_drain(queue.q, &out, &length), 0);
    EXPECT_EQ(out, nullptr);

    zorm_queue_push(queue.q, "xy");
    zorm_queue_clear(queue.q);
    EXPECT_EQ(zorm_queue_count(queue.q), 0u);
    EXPECT_EQ(queue.q->head, 0u);
}

TEST(QueueTest, CountHoldsWhenTailIsBehindHead) {
    Queue queue(4, 1);
    for (char c : std::string("abcdefg")) zorm_queue_push(queue.q, &c);
    EXPECT_EQ(zorm_queue_count(queue.q), 4u);
    // The positions are set by hand. With 5 slots the count is 1 + 5 - 4 = 2, where a plain 1 - 4
    // would wrap round to a huge unsigned number.
    queue.q->head = 4;
    queue.q->tail = 1;
    EXPECT_EQ(zorm_queue_count(queue.q), 2u);
}

TEST(QueueTest, CapacityThatOverflowsIsRefused) {
    ::testing::internal::CaptureStdout();
    // The extra slot would take this capacity from 0xffffffff to 0 in 32 bits, so creation must
    // fail before anything is sized from it.
    EXPECT_EQ(zorm_queue_create(0xffffffffu, 1), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "zorm:pid:-1,:circular_queue_init:385: overflow\n");
}

TEST(UtilitiesTest, Time) {
    EXPECT_EQ(zorm_us_to_seconds_ceil(1), 1u);
    EXPECT_EQ(zorm_us_to_seconds_ceil(1000000), 1u);
    EXPECT_EQ(zorm_us_to_seconds_ceil(1000001), 2u);
    EXPECT_EQ(zorm_us_to_seconds_ceil(0), 0u);
    // The largest input catches rounding done by adding 999999 before the division, since that sum
    // would wrap. The right answer is 18446744073709.55 rounded up.
    EXPECT_EQ(zorm_us_to_seconds_ceil(~std::uint64_t{0}), 18446744073710u);
    EXPECT_EQ(zorm_seconds_to_us(3), 3000000u);
    // Days are rounded down, in contrast to the seconds above.
    EXPECT_EQ(zorm_seconds_to_days(86400 * 2 + 5), 2u);
    EXPECT_EQ(zorm_seconds_to_ticks(2), 2000000000u);
    EXPECT_EQ(zorm_ticks_to_ns(5), 5u);
    const std::uint64_t a = zorm_now_us();
    EXPECT_GE(zorm_now_us(), a);
    // A value this large means seconds since 1970, not time since start-up.
    EXPECT_GT(zorm_now_seconds(), 1600000000u);
}

TEST(UtilitiesTest, KeyClassBits) {
    // The class number is in the low five bits and goes up to 20. 52 is 32 + 20 and gives 20; 53
    // is 32 + 21 and is refused just like 21.
    EXPECT_EQ(zorm_class_number(21), -1);
    EXPECT_EQ(zorm_class_number(53), -1);
    EXPECT_EQ(zorm_class_number(52), 20);
    // 33 is 32 + 1, and its flag bit is dropped to leave class 1. The second argument goes in
    // above the class bits: 2 << 5 is 64.
    EXPECT_EQ(zorm_class_make(33, 2), 1u | 64u);
    EXPECT_TRUE(zorm_class_flag32(32));
    EXPECT_FALSE(zorm_class_flag64(32));
    EXPECT_EQ(zorm_class_set_flag64(1), 65u);
    EXPECT_EQ(zorm_class_clear_flag64(65), 1u);
    // Covers every five-bit value, including those above 20, which belong to neither set. 13 is in
    // both sets; 0 and 16 are in neither.
    for (std::uint32_t c = 0; c < 32; ++c) {
        const bool a = (c >= 6 && c <= 13) || (c >= 18 && c <= 20);
        const bool b = (c >= 1 && c <= 5) || (c >= 13 && c <= 15) || c == 17;
        EXPECT_EQ(zorm_class_in_set_a(c), a) << c;
        EXPECT_EQ(zorm_class_in_set_b(c), b) << c;
    }
    EXPECT_EQ(zorm_nibble(0x1234), 4u);
    EXPECT_TRUE(zorm_same_nibble(0x13, 0x23));
}

TEST(UtilitiesTest, BufferHelpers) {
    std::uint8_t zeros[16] = {};
    EXPECT_FALSE(zorm_is_nonzero16(zeros));
    // Only the last byte is set, so a scan that stops early would miss it.
    zeros[15] = 1;
    EXPECT_TRUE(zorm_is_nonzero16(zeros));
    EXPECT_FALSE(zorm_is_nonzero(zeros, 0));
    EXPECT_FALSE(zorm_is_nonzero_u32(nullptr));
    const std::uint32_t one = 1;
    EXPECT_TRUE(zorm_is_nonzero_u32(&one));
    EXPECT_EQ(zorm_compare_safe("abc", "abc", 3), 0);
    EXPECT_NE(zorm_compare_safe("abc", "abd", 3), 0);
    char text[] = "abcd";
    zorm_reverse_bytes(text, 4);
    EXPECT_STREQ(text, "dcba");
    // The pointer plays no part in the answer; only the length does, and 32 passes where 16 does
    // not.
    EXPECT_TRUE(zorm_check_length(nullptr, 32));
    EXPECT_FALSE(zorm_check_length(nullptr, 16));

    const Bytes value = hex("000102030405060708090a0b0c0d0e0f");
    std::uint8_t digest[32];
    zorm_sha256(value.data(), 16, digest);
    std::uint32_t expected;
    std::memcpy(&expected, digest, 4);
    // The short hash is the first four bytes of the SHA-256 digest, read in the machine's byte
    // order, hence the memcpy into an integer.
    EXPECT_EQ(zorm_hash16(value.data()), expected);

    zorm_set_tag("%s-%d", "a very long tag that will not fit", 42);
    // The formatted text is longer than the tag can hold and is cut to 31 characters instead of
    // being refused.
    EXPECT_EQ(std::string(zorm_tag()).size(), 31u);
    zorm_set_tag(nullptr);
    EXPECT_STREQ(zorm_tag(), "");
    zorm_set_value(77);
    EXPECT_EQ(zorm_value(), 77u);
}

TEST(UtilitiesTest, DumpOf130BytesHasAHeaderAndThreeLines) {
    // The dumps print only on an internal build, which this object sets up for the length of the
    // test.
    InternalBuild internal;
    Bytes bytes(130);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    ::testing::internal::CaptureStdout();
    dump_bytes_internal("blob", bytes.data(), bytes.size());
    // A length of 0 prints nothing, not even a header, so "none" is absent from the expected text.
    dump_bytes_internal("none", bytes.data(), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Each line holds up to 64 bytes, so 130 split into 64, 64 and 2. The ranges are decimal and
    // exclude their end; the last two bytes are 128 and 129, or 80 and 81 in hex.
    const std::string expected = "zorm:pid:-1,:dump_bytes_internal:844: dump blob (len = 130)\n"
                                 "zorm:pid:-1,:dump_bytes_internal:854: [0000,0064): " +
                                 toHex(bytes.data(), 64) + "\n" +
                                 "zorm:pid:-1,:dump_bytes_internal:854: [0064,0128): " + toHex(bytes.data() + 64, 64) +
                                 "\n" + "zorm:pid:-1,:dump_bytes_internal:854: [0128,0130): 8081\n";
    EXPECT_EQ(out, expected);

    ::testing::internal::CaptureStdout();
    // A dump that fits on one line has no header and carries the name on the line itself.
    dump_bytes_internal("short", bytes.data(), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "zorm:pid:-1,:dump_bytes_internal:854: short[0000,0002): 0001\n");

    // At most 16 bytes are shown, so the last 4 of the 20 are dropped. Shorter input gives just
    // its own digits.
    EXPECT_STREQ(zorm_hex16(bytes.data(), 20), "000102030405060708090a0b0c0d0e0f");
    EXPECT_STREQ(zorm_hex16(bytes.data() + 16, 2), "1011");
}

TEST(UtilitiesTest, CustomerBuildsPrintNoDumpsAndNoFingerprints) {
    // A root without the internal-build setup used in the test above. The same dump call must now
    // stay silent.
    testing_support::TempRoot customer;
    const Bytes key(32, 0x42);
    ::testing::internal::CaptureStdout();
    dump_bytes_internal("key", key.data(), key.size());
    zorm_dump_key_fingerprint("key", key.data(), key.size());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(UtilitiesTest, DerValuesBecomeDictionaryEntries) {
    platform::Value dict = platform::Value::dictionary();
    // ff7f is a two-byte two's complement number, -129, so the sign has to survive the conversion.
    const Bytes number = hex("0202ff7f");
    const Bytes flag = hex("0101ff");
    const Bytes data = hex("0402abcd");
    zorm_dict_add_der_value(dict, "n", ZormDerValueType::Number, number.data(), number.data() + number.size());
    zorm_dict_add_der_value(dict, "b", ZormDerValueType::Boolean, flag.data(), flag.data() + flag.size());
    zorm_dict_add_der_value(dict, "d", ZormDerValueType::Data, data.data(), data.data() + data.size());
    // The bytes are an OCTET STRING but a number is asked for. Such a mismatch adds no entry, and
    // neither does the null range after it.
    zorm_dict_add_der_value(dict, "x", ZormDerValueType::Number, data.data(), data.data() + data.size());
    zorm_dict_add_der_value(dict, "y", ZormDerValueType::Data, nullptr, nullptr);
    // Comparing the whole dictionary also proves that "x" and "y" were never added.
    EXPECT_EQ(dict, platform::Value::dictionary({{"n", -129}, {"b", true}, {"d", platform::Data{0xab, 0xcd}}}));
}

}  // namespace
}  // namespace keystore_test
