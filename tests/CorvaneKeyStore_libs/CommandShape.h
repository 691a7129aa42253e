#pragma once
// Request shapes checked against the scripted stand-in: the method, its
// scalars (an address stands for "some non-zero pointer", since it differs
// from run to run), its input structure and the bytes it passed by address.

#include "KeyStoreFixture.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace keystore_test {

// In an expected scalar list: any non-zero value (a caller's address).
inline constexpr std::uint64_t kAnyAddress = 0xadd0add0add0add0ull;

inline std::uint64_t signExtended(std::int32_t v) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
}

struct Shape {
    std::string name;
    std::function<std::uint32_t()> call;
    std::uint32_t selector;
    std::vector<std::uint64_t> scalars;
    Bytes structure = {};
    std::vector<Bytes> addressed = {};  // only checked when not empty
};

// Runs each row against a store that answers 0 to the row's method and checks
// the one request it sent.
inline void expectShapes(platform::keystore::KeyStoreService& service, const std::vector<Shape>& rows) {
    for (const auto& row : rows) {
        service.script().clear();
        service.script().queueReply(row.selector, {0, {}, {}});
        EXPECT_EQ(row.call(), 0u) << row.name;
        std::vector<platform::keystore::KeyStoreScript::Request> requests;
        for (auto& r : service.script().requests())
            if (r.selector != 0) requests.push_back(std::move(r));
        ASSERT_EQ(requests.size(), 1u) << row.name;
        const auto& r = requests[0];
        EXPECT_EQ(r.selector, row.selector) << row.name;
        ASSERT_EQ(r.scalars.size(), row.scalars.size()) << row.name;
        for (std::size_t i = 0; i < row.scalars.size(); ++i) {
            if (row.scalars[i] == kAnyAddress)
                EXPECT_NE(r.scalars[i], 0u) << row.name << " scalar " << i;
            else
                EXPECT_EQ(r.scalars[i], row.scalars[i]) << row.name << " scalar " << i;
        }
        EXPECT_EQ(toHex(r.structure), toHex(row.structure)) << row.name;
        for (std::size_t i = 0; i < row.addressed.size(); ++i) {
            ASSERT_LT(i, r.addressedAll.size()) << row.name;
            EXPECT_EQ(toHex(r.addressedAll[i]), toHex(row.addressed[i])) << row.name << " addressed " << i;
        }
    }
}

// A word-packed block as the store reads it: the count, then each length and
// the bytes padded to 4.
inline Bytes packed(const std::vector<Bytes>& items) {
    auto word = [](std::uint32_t v) {
        Bytes b(4);
        for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    Bytes out = word(static_cast<std::uint32_t>(items.size()));
    for (const auto& item : items) {
        out = out + word(static_cast<std::uint32_t>(item.size())) + item;
        out.resize(out.size() + (4 - item.size() % 4) % 4, 0);
    }
    return out;
}

// Whether a line went to the system log.
inline bool logged(const platform::log::Capture& capture, std::string_view text) {
    for (const auto& e : capture.legacyEntries())
        if (e.text == text) return true;
    return false;
}

}  // namespace keystore_test
