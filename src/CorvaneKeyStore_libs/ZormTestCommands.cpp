/*
 * Sends the test service's numbered methods and hands their results back to C callers. Each
 * exported command describes its call in a TestCall, prepares its input and leaves the rest to
 * run(). That function makes the call, then checks the result code, the scalar count and the reply
 * in that order, stopping at the first that fails. A reply goes either through a temporary buffer
 * into unpacked targets or directly into one structure of the caller's, never both.
 */
#include "CorvaneKeyStore_libs/ZormTestCommands.h"

#include "CorvaneKeyStore_libs/ZormCommand.h"
#include "CorvaneKeyStore_libs/ZormLog.h"
#include "CorvaneKeyStore_libs/ZormLogLine.h"
#include "CorvaneKeyStore_libs/ZormResult.h"

#include <fmt/format.h>

#include <array>
#include <utility>
#include <vector>

namespace {

constexpr size_t kReplySize = 1024;

struct Target {
    void* destination;
    uint32_t* capacity;
};

// What one test command sends, and the lines it prints.
struct TestCall {
    const char* function;
    const char* name;       // in the failure line
    uint32_t line;          // of the failure line
    // Commands that expect no scalars leave this 0, and those without targets do the same with
    // unpackLine; the matching checks in run() are skipped for them, so the 0 is never printed.
    uint32_t countLine;     // of the unexpected-output-count line
    uint32_t unpackLine;    // of the unpack-failure line
    uint32_t selector;
    std::vector<uint64_t> scalars;
    uint32_t expectedScalars = 0;
};

// Unpacks the reply into the targets: false when it is malformed or a
// target is too small.
bool unpackInto(const uint8_t* reply, size_t size, const std::vector<Target>& targets) {
    // The callers' capacities are 32-bit, while zorm_unpack is given pointers to 64-bit ones, so
    // it works on these copies. Both arrays hold five entries, the largest number of targets a
    // command here passes.
    std::array<uint64_t, 5> capacities{};
    std::array<zorm_unpack_target, 5> t{};
    for (size_t i = 0; i < targets.size(); ++i) {
        capacities[i] = targets[i].capacity ? *targets[i].capacity : 0;
        // A target without a capacity pointer gets a null one here too, and nothing is written
        // back for it below.
        t[i] = {targets[i].destination, targets[i].capacity ? &capacities[i] : nullptr};
    }
    int status = -1;
    // The targets are separate arguments of zorm_unpack, so every count needs its own case. A
    // count without one keeps status -1 and is reported as a failed unpack; a command with, say,
    // four targets must add its case here.
    switch (targets.size()) {
    case 2: status = zorm_unpack(reply, size, 2, t[0], t[1]); break;
    case 3: status = zorm_unpack(reply, size, 3, t[0], t[1], t[2]); break;
    case 5: status = zorm_unpack(reply, size, 5, t[0], t[1], t[2], t[3], t[4]); break;
    default: break;
    }
    // Leaving before the copy back keeps the callers' capacities as they were when the reply does
    // not unpack.
    if (status != 0) return false;
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].capacity) *targets[i].capacity = static_cast<uint32_t>(capacities[i]);
    return true;
}

// Calls the test method. `structIn` is the input; `out`/`outSize` an output
// structure of the caller's; `targets` receive the unpacked 1,024-byte reply;
// `scalars` the output scalars (exactly `expectedScalars` of them).
uint32_t run(uint32_t conn, const TestCall& c, const void* structIn, size_t structInSize, void* out,
             uint32_t* outSize, const std::vector<Target>& targets, const std::vector<uint32_t*>& scalars) {
    zorm::Method m;
    m.selector = c.selector;
    m.scalars = c.scalars;
    m.structIn = structIn;
    m.structInSize = structIn ? structInSize : 0;
    std::array<uint64_t, 16> scalarOut{};
    // Room for 16 scalars, not just the expected number, lets a longer answer show up as a wrong
    // count: with 1 expected and 3 returned, the check below prints both numbers and fails.
    uint32_t scalarCount = c.expectedScalars ? static_cast<uint32_t>(scalarOut.size()) : 0;
    if (c.expectedScalars) {
        m.scalarsOut = scalarOut.data();
        m.scalarOutCount = &scalarCount;
    }
    zorm::ReplyBuffer reply(kReplySize);
    // A size_t copy of the caller's 32-bit size, because the method takes a pointer to size_t; it
    // is narrowed back only after the size check at the end.
    size_t callerSize = outSize ? *outSize : 0;
    // Targets take precedence over `out`. Without targets, both `out` and `outSize` must be given,
    // or no output structure is requested.
    if (!targets.empty()) {
        reply.attach(m);
    } else if (out && outSize) {
        m.structOut = out;
        m.structOutSize = &callerSize;
    }
    const uint32_t result = zorm::callOn(conn, m);
    if (result != ZORM_SUCCESS) {
        // A refused zormtest_new_key, for example, prints "kZORMTestNewKey failed with
        // 0xe00002c2"; the code itself is returned unchanged.
        zorm::printLine(c.function, c.line, fmt::format("{} failed with 0x{:x}", c.name, result));
        return result;
    }
    if (c.expectedScalars && scalarCount != c.expectedScalars) {
        zorm::printLine(c.function, c.countLine,
                        fmt::format("unexpected output count {} (expected: {})", scalarCount, c.expectedScalars));
        return ZORM_ERROR_REPLY_SIZE;
    }
    // Each list of pointers is as long as the command's expectedScalars, so the count check above
    // covers every slot read here. Null pointers are skipped and values are cut to 32 bits. This
    // runs before unpacking, so the scalars are already set if the reply then fails.
    for (size_t i = 0; i < scalars.size(); ++i)
        if (scalars[i]) *scalars[i] = static_cast<uint32_t>(scalarOut[i]);
    // Overflow is tested first, so a reply that did not fit the 1,024 bytes is never handed to the
    // unpacker.
    if (!targets.empty() && (reply.overflowed() || !unpackInto(reply.data(), reply.length(), targets))) {
        zorm_log_unpack_failed(c.function, c.unpackLine);
        return ZORM_ERROR_REPLY_SIZE;
    }
    if (targets.empty() && out && outSize) {
        // A size above the capacity means the reply was cut: with room for 64 bytes and 80
        // reported, the call fails and *outSize stays 64.
        if (callerSize > *outSize) return ZORM_ERROR_REPLY_SIZE;
        *outSize = static_cast<uint32_t>(callerSize);
    }
    return ZORM_SUCCESS;
}

zorm_pack_entry keyEntry(const uint8_t* key) {
    // A null key still takes its place in the list, as an entry of length 0, so the items after it
    // keep their positions.
    return {key, key ? 16u : 0u};
}

zorm_pack_entry item(const void* data, uint32_t length) {
    // The length is forced to 0 for null data, so an entry never claims bytes it does not have.
    return {data, data ? length : 0u};
}

}  // namespace

extern "C" {

uint32_t zormtest_new_key(uint32_t conn, const uint8_t key[16], uint64_t a, uint32_t b, void* d1, uint32_t* c1,
                          uint32_t* out, void* d2, uint32_t* c2, void* d3, uint32_t* c3) {
    // The scalars go out as b, then a, the reverse of the parameter order; zormtest_new_ekwk does
    // the same. The key is the whole input structure here and is sent without packing.
    const TestCall c{"zormtest_new_key", "kZORMTestNewKey", 1034, 1036, 1041, 15, {b, a}, 1};
    return run(conn, c, key, key ? 16 : 0, nullptr, nullptr, {{d1, c1}, {d2, c2}, {d3, c3}}, {out});
}

uint32_t zormtest_new_ekwk(uint32_t conn, const uint8_t key[16], uint64_t a, uint32_t b, void* d1, uint32_t* c1,
                           uint32_t* o1, void* d2, uint32_t* c2, uint32_t* o2, void* d3, uint32_t* c3, uint32_t* o3,
                           void* d4, uint32_t* c4, void* d5, uint32_t* c5) {
    const TestCall c{"zormtest_new_ekwk", "kZORMTestNewEKWK", 1063, 1065, 1075, 19, {b, a}, 3};
    return run(conn, c, key, key ? 16 : 0, nullptr, nullptr, {{d1, c1}, {d2, c2}, {d3, c3}, {d4, c4}, {d5, c5}},
               {o1, o2, o3});
}

uint32_t zormtest_new_ek(uint32_t conn, const uint8_t key[16], uint64_t a, const void* d, uint32_t l,
                         const void* /*unused*/, void* out, uint32_t* out_size) {
    zorm::PackedBlock block;
    // When packing fails, the command returns without calling the service or printing a line. The
    // block is local to the command, so its bytes stay valid until run() returns.
    if (!block.pack({keyEntry(key), item(d, l)})) return ZORM_ERROR_NO_MEMORY;
    const TestCall c{"zormtest_new_ek", "kZORMTestNewEK", 1096, 0, 0, 20, {a}, 0};
    return run(conn, c, block.data(), block.size(), out, out_size, {}, {});
}

uint32_t zormtest_rewrap_ek(uint32_t conn, const uint8_t key[16], uint64_t a, const void* d1, uint32_t l1, uint32_t b,
                            const void* d2, uint32_t l2, uint32_t c, const void* d3, uint32_t l3, uint32_t e,
                            void* out, uint32_t* out_size, uint32_t* o) {
    zorm::PackedBlock block;
    if (!block.pack({keyEntry(key), item(d1, l1), item(d2, l2), item(d3, l3)})) return ZORM_ERROR_NO_MEMORY;
    // The numbers travel as scalars, apart from the packed items they accompany; both lists are
    // positional and must keep their order.
    const TestCall call{"zormtest_rewrap_ek", "kZORMTestRewrapEK", 1126, 1128, 0, 21, {a, b, c, e}, 1};
    return run(conn, call, block.data(), block.size(), out, out_size, {}, {o});
}

uint32_t zormtest_unwrap_key(uint32_t conn, const uint8_t key[16], uint64_t a, const void* d1, uint32_t l1,
                             uint64_t b, void* d2, uint32_t* c2, void* d3, uint32_t* c3) {
    zorm::PackedBlock block;
    if (!block.pack({keyEntry(key), item(d1, l1)})) return ZORM_ERROR_NO_MEMORY;
    const TestCall c{"zormtest_unwrap_key", "kZORMTestUnwrapKey", 1155, 0, 1159, 16, {a, b}, 0};
    return run(conn, c, block.data(), block.size(), nullptr, nullptr, {{d2, c2}, {d3, c3}}, {});
}

uint32_t zormtest_unwrap_ek(uint32_t conn, const uint8_t key[16], uint64_t a, const void* d1, uint32_t l1,
                            uint64_t b, const void* d2, uint32_t l2, uint64_t c, void* d3, uint32_t* c3, void* d4,
                            uint32_t* c4) {
    zorm::PackedBlock block;
    if (!block.pack({keyEntry(key), item(d1, l1), item(d2, l2)})) return ZORM_ERROR_NO_MEMORY;
    const TestCall call{"zormtest_unwrap_ek", "kZORMTestUnwrapEK", 1187, 0, 1191, 23, {a, b, c}, 0};
    return run(conn, call, block.data(), block.size(), nullptr, nullptr, {{d3, c3}, {d4, c4}}, {});
}

uint32_t zormtest_check_class(uint32_t conn, const uint8_t key[16], uint32_t key_class) {
    const TestCall c{"zormtest_check_class", "kZORMTestCheckClass", 1207, 0, 0, 17, {key_class}, 0};
    return run(conn, c, key, key ? 16 : 0, nullptr, nullptr, {}, {});
}

uint32_t zormtest_last_user(uint32_t conn, uint32_t a, const uint8_t key[16]) {
    zorm::PackedBlock block;
    if (!block.pack({keyEntry(key)})) return ZORM_ERROR_NO_MEMORY;
    const TestCall c{"zormtest_last_user", "kZORMTestLastUser", 1227, 0, 0, 18, {a}, 0};
    // With no output of any kind, the result code is the whole answer.
    return run(conn, c, block.data(), block.size(), nullptr, nullptr, {}, {});
}

}  // extern "C"
