#pragma once
// Wiping that the optimiser may not remove, and buffers that wipe themselves
// on every way out of a scope: requests, replies, passwords and keys.

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zorm {

inline void wipe(void* data, std::size_t length) {
    if (data && length) OPENSSL_cleanse(data, length);
}

// Wipes `length` bytes and frees the allocation (either may be null/0).
inline void wipeAndFree(void* data, std::size_t length) {
    wipe(data, length);
    std::free(data);
}

// A zero-filled fixed buffer, wiped when it goes out of scope.
template <std::size_t N>
class WipedBuffer {
public:
    WipedBuffer() { std::memset(bytes_, 0, N); }
    ~WipedBuffer() { wipe(bytes_, N); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;

    std::uint8_t* data() { return bytes_; }
    const std::uint8_t* data() const { return bytes_; }
    std::uint8_t* end() { return bytes_ + N; }
    static constexpr std::size_t size() { return N; }

private:
    alignas(8) std::uint8_t bytes_[N];
};

// A value of plain type, zero-filled and wiped when it goes out of scope.
template <typename T>
class Wiped {
public:
    Wiped() { std::memset(static_cast<void*>(&value), 0, sizeof(T)); }
    ~Wiped() { wipe(&value, sizeof(T)); }
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    T value;
};

}  // namespace zorm
