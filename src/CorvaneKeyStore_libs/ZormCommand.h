#pragma once
// The one shape every key-store command takes: get the connection (else print
// the connection-failure line with the command's name and line, and answer
// 0xe00002bc), call one numbered method, read what it answered.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "CorvaneKeyStore_libs/DerDict.h"
#include "CorvaneKeyStore_libs/ZormPack.h"

namespace zorm {

// A signed 32-bit argument as the 64-bit scalar the store reads (sign-extended).
inline std::uint64_t s32(std::int32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}
// A caller's pointer passed as a number; the store reads the bytes itself.
inline std::uint64_t address(const void* pointer) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// What one method call sends and where its reply goes. `structOutSize` holds
// the capacity on entry and the reply's full size on return (larger than the
// capacity when the reply did not fit and was cut).
struct Method {
    std::uint32_t selector = 0;
    std::vector<std::uint64_t> scalars;
    const void* structIn = nullptr;
    std::size_t structInSize = 0;
    std::uint64_t* scalarsOut = nullptr;
    std::uint32_t* scalarOutCount = nullptr;
    void* structOut = nullptr;
    std::size_t* structOutSize = nullptr;
};

// The key store's connection, or 0 after the connection-failure line.
std::uint32_t connectionOrLog(const char* function, std::uint32_t line);
// Calls the method on an open connection (the store's or the test service's).
std::uint32_t callOn(std::uint32_t connection, const Method& method);
// Calls the method on an open connection for one output scalar, stored in
// `out` only on success.
std::uint32_t callForScalar(std::uint32_t connection, Method m, std::uint64_t& out);
// The whole template on the key store's connection.
std::uint32_t command(const char* function, std::uint32_t line, const Method& method);
// A method with scalars only.
std::uint32_t command(const char* function, std::uint32_t line, std::uint32_t selector,
                      std::initializer_list<std::uint64_t> scalars);
// A method answering one output scalar, stored in `out` only on success.
std::uint32_t scalarCommand(const char* function, std::uint32_t line, std::uint32_t selector,
                            std::initializer_list<std::uint64_t> scalars, const void* structIn,
                            std::size_t structInSize, std::uint64_t& out);

// Serialises the builder and sends it by address and length after the
// handle (the bag-configuration method): 0xe00002c2 when it does not
// serialise. The serialisation is wiped and freed afterwards.
std::uint32_t sendDictionary(std::uint32_t connection, std::uint32_t selector, std::int32_t handle,
                             const der_dict& dict);

// A zero-filled copy of `length` bytes the caller frees (at least one byte is
// allocated so an empty reply is still a valid pointer); null when it cannot
// be allocated.
std::uint8_t* copyOut(const void* bytes, std::size_t length);

// A reply buffer on the heap (the largest are 32 KiB), zero-filled, wiped
// when released.
class ReplyBuffer {
public:
    explicit ReplyBuffer(std::size_t capacity) : bytes_(capacity, 0), length_(capacity) {}
    ~ReplyBuffer();
    ReplyBuffer(const ReplyBuffer&) = delete;
    ReplyBuffer& operator=(const ReplyBuffer&) = delete;

    // Points the method's output structure here, with the whole capacity.
    void attach(Method& m);
    // The reply did not fit and was cut.
    bool overflowed() const { return length_ > bytes_.size(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* data() { return bytes_.data(); }
    std::size_t length() const { return length_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t length_;
};

// Calls the method with `reply` as its output structure; a reply that did not
// fit gives 0xe007c00a.
std::uint32_t callForReply(std::uint32_t connection, Method& m, ReplyBuffer& reply);
// The same for a method of scalars only.
std::uint32_t callForReply(std::uint32_t connection, std::uint32_t selector,
                           std::initializer_list<std::uint64_t> scalars, ReplyBuffer& reply);

// A word-packed block of up to four items, wiped and freed when released.
class PackedBlock {
public:
    PackedBlock() = default;
    ~PackedBlock();
    PackedBlock(const PackedBlock&) = delete;
    PackedBlock& operator=(const PackedBlock&) = delete;

    // False when the block cannot be made (nothing is kept then).
    bool pack(std::initializer_list<zorm_pack_entry> entries);
    std::uint8_t* data() const { return data_; }
    std::uint32_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
};

// An item of `length` bytes at `data`; an absent one (null) packs as empty.
inline zorm_pack_entry packEntry(const void* data, std::int32_t length) {
    return {data, data ? static_cast<std::uint32_t>(length) : 0u};
}

}  // namespace zorm
