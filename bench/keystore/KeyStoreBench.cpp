// The key-store library's hot codecs: AES key wrap and unwrap of a 32-byte key
// beside OpenSSL's own key wrap, and encoding and decoding a 30-member
// parameter dictionary.

#include "CorvaneKeyStore_libs/DerDict.h"
#include "CorvaneKeyStore_libs/DerDictWalk.h"
#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormKeyWrap.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const std::uint8_t kKek[32] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                               16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
const std::uint8_t kKey[32] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa,
                               0xbb, 0xcc, 0xdd, 0xee, 0xff, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// OpenSSL's RFC 3394 wrap, set up per operation as the library sets up its AES.
int opensslWrap(bool encrypt, const std::uint8_t* in, int inLength, std::uint8_t* out) {
    // The result is the number of bytes written, or 0 if setup or the update fails: wrapping 32
    // bytes gives 40, unwrapping those 40 gives 32.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // OpenSSL refuses to initialise a wrap cipher on a context without this flag, so it must be
    // set before EVP_CipherInit_ex.
    EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    int n = 0;
    int total = 0;
    // The null IV selects the RFC 3394 default. When unwrapping, the update also checks integrity
    // and fails on a mismatch.
    if (EVP_CipherInit_ex(ctx, EVP_aes_256_wrap(), nullptr, kKek, nullptr, encrypt ? 1 : 0) == 1 &&
        EVP_CipherUpdate(ctx, out, &n, in, inLength) == 1) {
        total = n;
        if (EVP_CipherFinal_ex(ctx, out + total, &n) == 1) total += n;
    }
    EVP_CIPHER_CTX_free(ctx);
    return total;
}

// Times `operation` once per iteration, its result and memory kept from the
// optimiser; an iteration counts as one item.
template <typename Operation>
void timeEach(benchmark::State& state, Operation operation) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(operation());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// zorm_aes_key_wrap_ex or zorm_aes_key_unwrap_ex.
using ZormDirection = decltype(&zorm_aes_key_wrap_ex);

// Times one Zorm wrap or unwrap of `in` per iteration, into `outCapacity` bytes (40 at most).
void timeZorm(benchmark::State& state, ZormDirection direction, const std::uint8_t* in, std::uint64_t inLength,
              std::uint64_t outCapacity) {
    std::uint8_t out[40];
    timeEach(state, [&] {
        // The length goes in by address and the call may change it, so it is reset to the full
        // capacity each time.
        std::uint64_t length = outCapacity;
        return direction(kKek, 32, ZORM_AES_KEY_WRAP_DEFAULT_IV, nullptr, in, inLength, out, &length);
    });
}

// 40 is the 32 key bytes plus the 8-byte integrity block that key wrap adds.
void BM_ZormKeyWrap32(benchmark::State& state) { timeZorm(state, zorm_aes_key_wrap_ex, kKey, 32, 40); }
BENCHMARK(BM_ZormKeyWrap32);

void BM_OpenSslKeyWrap32(benchmark::State& state) {
    std::uint8_t out[48];
    timeEach(state, [&] { return opensslWrap(true, kKey, 32, out); });
}
BENCHMARK(BM_OpenSslKeyWrap32);

void BM_ZormKeyUnwrap32(benchmark::State& state) {
    std::uint8_t wrapped[40];
    std::uint64_t wrappedLength = sizeof wrapped;
    // Wrapped once before timing, so only the unwrap is measured, on input made with the same key
    // and IV.
    zorm_aes_key_wrap_ex(kKek, 32, ZORM_AES_KEY_WRAP_DEFAULT_IV, nullptr, kKey, 32, wrapped, &wrappedLength);
    timeZorm(state, zorm_aes_key_unwrap_ex, wrapped, 40, 32);
}
BENCHMARK(BM_ZormKeyUnwrap32);

void BM_OpenSslKeyUnwrap32(benchmark::State& state) {
    std::uint8_t wrapped[48];
    opensslWrap(true, kKey, 32, wrapped);
    std::uint8_t out[48];
    timeEach(state, [&] { return opensslWrap(false, wrapped, 40, out); });
}
BENCHMARK(BM_OpenSslKeyUnwrap32);

// Thirty members of every value kind, keyed by the first thirty table keys.
void fill(der_dict* dict) {
    static const std::uint8_t data[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    for (int i = 0; i < 30; ++i) {
        const std::uint8_t* key = DER_KEY_AT(i);
        switch (i % 4) {
        // Starts at -7 for i = 0 and reaches 27993 for i = 28, so a negative value and different
        // encoded lengths occur.
        case 0: der_dict_add_int(dict, key, 1000 * i - 7); break;
        // The remainder is at most 16, so the length never exceeds the 32 bytes of data: i = 1
        // takes 17, i = 13 takes 29, i = 17 takes 16.
        case 1: der_dict_add_data(dict, key, data, 16 + i % 17); break;
        case 2: der_dict_add_bool(dict, key, i % 3 == 0); break;
        default: der_dict_add_string(dict, key, "setup-assistant"); break;
        }
    }
}

void BM_DictEncode30(benchmark::State& state) {
    for (auto _ : state) {
        // A new dictionary each time, so filling and freeing it are timed together with the
        // encoding.
        der_dict dict = {};
        fill(&dict);
        std::uint8_t* der = nullptr;
        std::size_t length = 0;
        benchmark::DoNotOptimize(der_dict_encode(&dict, &der, &length));
        // The encoding is a buffer of its own, released apart from the dictionary; BM_DictDecode30
        // relies on this when it frees the dictionary before decoding.
        std::free(der);
        der_dict_free(&dict);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DictEncode30);

void BM_DictDecode30(benchmark::State& state) {
    der_dict dict = {};
    fill(&dict);
    std::uint8_t* der = nullptr;
    std::size_t length = 0;
    der_dict_encode(&dict, &der, &length);
    der_dict_free(&dict);
    std::vector<der_dict_query_entry> entries(30);
    for (auto _ : state) {
        // Rebuilt each time: decoding goes through the entry's cursor, and a position or value
        // left from the last iteration must not carry over.
        for (int i = 0; i < 30; ++i) entries[static_cast<std::size_t>(i)] = {DER_KEY_AT(i), {}, {}};
        der_dict_query query = {30, 0, 0, entries.data()};
        der_dict_foreach(der, length, der_dict_query_callback, &query);
        std::int64_t sum = 0;
        for (auto& entry : entries) {
            zorm_data item = {};
            // Data is tried first; an item it rejects is read both as integer and as boolean, with
            // no check of its type here. The sum just keeps these reads from being optimised away.
            if (der_decode_data(&entry.cursor, true, &item)) {
                sum += static_cast<std::int64_t>(item.length);
            } else {
                sum += der_read_integer(entry.value.begin, entry.value.end) +
                       der_read_bool(entry.value.begin, entry.value.end);
            }
        }
        if (query.found != 30) state.SkipWithError("not every member was found");
        benchmark::DoNotOptimize(sum);
    }
    std::free(der);
    // One item is a whole 30-member dictionary, not one member.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DictDecode30);

}  // namespace
