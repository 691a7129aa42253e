// The disk-encryption security state and the owner test, as the first-boot
// start-up reads them: through the stand-in key store's state file for the
// outcomes the start-up tells apart, and through scripted replies for the
// record's edge cases.

#include "CorvaneKeyStore_libs/ZormProtection.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "KeyStoreFixture.h"
#include "platform/log/Log.h"
#include "platform/services/keystore/KeyStoreDer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace keystore_test {
namespace {

using platform::keystore::KeyStoreDer;

// The command-26 reply around a record body.
Bytes stateReply(const Bytes& body) {
    // There are two envelopes of the same shape, a SEQUENCE holding an OCTET STRING. The outer one
    // wraps the reply, and its content is the inner one, which holds the record. The failure cases
    // below break each layer separately, because they lead to different errors.
    return KeyStoreDer::sequence(KeyStoreDer::octetString(KeyStoreDer::sequence(KeyStoreDer::octetString(body))));
}

// Builds a record of any size, including ones too short for their fields. A word is written only
// if all four of its bytes fit: with size 12 the words at 0, 4 and 8 are stored and the one at 12
// is skipped. The byte at 16 needs a size of at least 17.
Bytes record(std::size_t size, std::uint32_t w4, std::uint32_t w8, std::uint32_t w12, std::uint8_t b16) {
    Bytes r(size, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        if (at + 4 <= size) std::memcpy(r.data() + at, &v, 4);
    };
    // The first word is nonzero in every record, yet some cases expect provisioned to be 0, so a
    // reader that counted this word would fail them.
    put(0, 0xdeadbeef);
    put(4, w4);
    put(8, w8);
    put(12, w12);
    if (size > 16) r[16] = b16;
    return r;
}

// How the start-up reads the answer.
enum class Verdict { Good, Bad, Unsupported };
Verdict verdict(std::uint32_t status, std::uint8_t provisioned, std::uint8_t initialized) {
    // This test has to come first: the unsupported status is nonzero too and would otherwise be
    // taken for Bad.
    if (status == ZORM_ERROR_UNSUPPORTED_MODE) return Verdict::Unsupported;
    // The flags count only when the status is 0, since a failed call leaves them unwritten.
    // Provisioned without initialized is bad; neither of the two is still good.
    if (status != 0 || (provisioned && !initialized)) return Verdict::Bad;
    return Verdict::Good;
}

using SecurityStateTest = KeyStoreFixture;

TEST_F(SecurityStateTest, OutcomesFromTheStateFile) {
    struct Case {
        const char* name;
        std::optional<platform::Value> state;  // nothing: no state file
        std::uint32_t status;
        std::uint8_t provisioned;
        std::uint8_t initialized;
        Verdict verdict;
        std::uint32_t owner;
    };
    // A value that none of the successful cases expects, so finding it after the call means that
    // the flag was not written.
    const std::uint8_t kUnwritten = 0xaa;
    // Keys left out of the state file take defaults: an empty dictionary already means
    // provisioned, initialized and with an owner. The number 3758097126 is 0xe00002e6, written in
    // decimal because the state holds a signed 64-bit integer.
    const std::vector<Case> cases = {
        {"good", platform::Value::dictionary(), 0, 1, 1, Verdict::Good, 0},
        {"good, not provisioned", platform::Value::dictionary({{"Provisioned", false}, {"Initialized", 0}}), 0, 0, 0,
         Verdict::Good, 0},
        {"bad", platform::Value::dictionary({{"Provisioned", true}, {"Initialized", false}}), 0, 1, 0, Verdict::Bad,
         0},
        {"no owner", platform::Value::dictionary({{"OwnerExists", false}}), 0, 1, 1, Verdict::Good,
         ZORM_ERROR_NOT_FOUND},
        {"unsupported mode", platform::Value::dictionary({{"SecurityStateResult", std::int64_t{3758097126}}}),
         ZORM_ERROR_UNSUPPORTED_MODE, kUnwritten, kUnwritten, Verdict::Unsupported, 0},
        {"service missing", std::nullopt, ZORM_ERROR_GENERAL, kUnwritten, kUnwritten, Verdict::Bad,
         ZORM_ERROR_GENERAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once and will run TearDown once more after the body.
        // Tearing down before setting up keeps these calls paired and gives each case a fresh
        // fixture, without the state file of the case before.
        TearDown();
        SetUp();
        if (c.state) {
            writeState(*c.state);
        } else {
            removeState();
        }
        platform::log::Capture capture;
        ::testing::internal::CaptureStdout();
        std::uint8_t provisioned = kUnwritten;
        std::uint8_t initialized = kUnwritten;
        // Both calls run inside one capture. With the service missing each one tries to connect
        // and fails, which is why the printed line is expected twice and the log holds two
        // entries.
        const std::uint32_t owner = zorm_fv_check_owner(nullptr);
        const std::uint32_t status = zorm_fv_quarn_status(nullptr, &provisioned, &initialized);
        const std::string out = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ(owner, c.owner);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(provisioned, c.provisioned);
        EXPECT_EQ(initialized, c.initialized);
        EXPECT_EQ(verdict(status, provisioned, initialized), c.verdict);
        if (!c.state) {
            const std::string line = "zorm:pid:-1,:zorm_fv_set_protection:617: zorm connection failed\n";
            EXPECT_EQ(out, line + line);
            ASSERT_EQ(capture.legacyEntries().size(), 2u);
            EXPECT_EQ(capture.legacyEntries()[0].text, "failed to open connection to CorvaneKeyStore: 256\n");
            // The low three bits of a syslog priority are the severity, and 3 is the error level.
            // The mask removes the facility bits.
            EXPECT_EQ(capture.legacyEntries()[0].priority & 7, 3);
        } else {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(capture.legacyEntries().empty());
        }
    }
}

TEST_F(SecurityStateTest, AnInvalidStateFileMeansTheServiceIsMissing) {
    root.write(platform::keystore::KeyStoreService::kStateFile, "not a property list");
    platform::log::Capture capture;
    ::testing::internal::CaptureStdout();
    std::uint8_t provisioned = 0;
    std::uint8_t initialized = 0;
    EXPECT_EQ(zorm_fv_quarn_status(nullptr, &provisioned, &initialized), ZORM_ERROR_GENERAL);
    ::testing::internal::GetCapturedStdout();
    bool named = false;
    // Any entry that mentions the file will do, so the wording of the message is free to change.
    for (const auto& e : capture.entries()) named = named || e.text.find("state.plist") != std::string::npos;
    EXPECT_TRUE(named) << "the stand-in should say which file it ignored";

    // This time the file is a readable property list, but Initialized is a string. A wrong type
    // has the same effect as an unreadable file: no service.
    writeState(platform::Value::dictionary({{"Initialized", "yes"}}));
    EXPECT_EQ(zorm_fv_quarn_status(nullptr, &provisioned, &initialized), ZORM_ERROR_GENERAL);
}

TEST_F(SecurityStateTest, RecordBodies) {
    // The state file makes the service available. The answers themselves come from the replies
    // queued below.
    writeState();
    struct Case {
        const char* name;
        Bytes body;
        std::uint8_t provisioned;
        std::uint8_t initialized;
    };
    Bytes thirty = record(30, 0, 0, 0, 9);
    thirty[21] = 0xff;  // past the record: not read
    // Provisioned becomes 1 if any of the words at 4, 8 and 12 is nonzero. 0x100 has a zero low
    // byte, so the whole word must be tested. Initialized is the byte at 16 passed on unchanged,
    // as 9 and 255 show. Bytes that a short body lacks count as zero, so even an empty body
    // succeeds with 0 and 0.
    const std::vector<Case> cases = {
        {"12 bytes, word at 4 set", record(12, 1, 0, 0, 0), 1, 0},
        {"30 bytes, only 21 used", thirty, 0, 9},
        {"all words zero", record(21, 0, 0, 0, 1), 0, 1},
        {"word at 8", record(21, 0, 2, 0, 0), 1, 0},
        {"word at 12", record(21, 0, 0, 0x100, 255), 1, 255},
        {"empty body", {}, 0, 0},
    };
    for (const auto& c : cases) {
        queueProtectionReply(0, stateReply(c.body));
        // The fill differs from every expected result, so an expected 0 has to be written by the
        // call.
        std::uint8_t provisioned = 0xaa;
        std::uint8_t initialized = 0xaa;
        EXPECT_EQ(zorm_fv_quarn_status(nullptr, &provisioned, &initialized), ZORM_SUCCESS) << c.name;
        EXPECT_EQ(provisioned, c.provisioned) << c.name;
        EXPECT_EQ(initialized, c.initialized) << c.name;
    }
    queueProtectionReply(0, stateReply(record(21, 1, 1, 1, 1)));
    // A caller may pass null for either flag and just take the status. The request is still sent,
    // as command 26 in its first scalar.
    EXPECT_EQ(zorm_fv_quarn_status(nullptr, nullptr, nullptr), ZORM_SUCCESS);
    EXPECT_EQ(protectionRequests().back().scalars[0], 26u);
}

TEST_F(SecurityStateTest, FailuresLeaveTheFlagsUnwritten) {
    writeState();
    struct Case {
        const char* name;
        std::uint32_t kernel;
        Bytes reply;
        std::uint32_t expected;
    };
    // The first case carries a perfectly good record, so the kernel result must win over the
    // payload. In the truncated case the SEQUENCE announces 16 bytes and only 4 follow. The last
    // reply starts with 31, a SET, where a SEQUENCE is needed; a broken outer layer gives the I/O
    // error, while faults further in give the general one.
    const std::vector<Case> cases = {
        {"kernel result", 0xe00002e6, stateReply(record(21, 1, 1, 1, 1)), 0xe00002e6},
        {"empty reply", 0, {}, ZORM_ERROR_GENERAL},
        {"body not a SEQUENCE", 0, KeyStoreDer::sequence(KeyStoreDer::octetString(text("abc"))), ZORM_ERROR_GENERAL},
        {"inner element not an OCTET STRING", 0,
         KeyStoreDer::sequence(KeyStoreDer::octetString(KeyStoreDer::sequence(hex("020101")))), ZORM_ERROR_GENERAL},
        {"truncated inner SEQUENCE", 0, KeyStoreDer::sequence(KeyStoreDer::octetString(hex("3010040e0000"))),
         ZORM_ERROR_GENERAL},
        {"outer reply undecodable", 0, hex("31020400"), ZORM_ERROR_IO},
    };
    for (const auto& c : cases) {
        queueProtectionReply(c.kernel, c.reply);
        // Two different fill values, so that writing either flag, or exchanging them, is noticed.
        std::uint8_t provisioned = 0xaa;
        std::uint8_t initialized = 0xbb;
        EXPECT_EQ(zorm_fv_quarn_status(nullptr, &provisioned, &initialized), c.expected) << c.name;
        EXPECT_EQ(provisioned, 0xaa) << c.name;
        EXPECT_EQ(initialized, 0xbb) << c.name;
    }
}

}  // namespace
}  // namespace keystore_test
