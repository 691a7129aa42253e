/*
 * Carries out the store's numbered method calls. Each helper fills in a Method and ends in callOn,
 * which hands it to the device layer. The command variants and scalarCommand fetch the connection
 * themselves, while callForScalar, callForReply and sendDictionary take one already open. A Method
 * holds raw pointers for its structures and outputs, so that storage has to outlive the call.
 */
#include "CorvaneKeyStore_libs/ZormCommand.h"

#include "CorvaneKeyStore_libs/ZormConnection.h"
#include "CorvaneKeyStore_libs/ZormLog.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"
#include "CorvaneKeyStore_libs/platform/DeviceAccess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zorm {

std::uint32_t connectionOrLog(const char* function, std::uint32_t line) {
    const std::uint32_t connection = zorm_get_client_connection();
    if (connection == 0) zorm_log_connection_failed(function, line);
    return connection;
}

// A method without scalars passes a null pointer with count 0, not whatever data() gives for an
// empty vector.
std::uint32_t callOn(std::uint32_t connection, const Method& m) {
    return device::callMethod(connection, m.selector, m.scalars.empty() ? nullptr : m.scalars.data(),
                              static_cast<std::uint32_t>(m.scalars.size()), m.structIn, m.structInSize,
                              m.scalarsOut, m.scalarOutCount, m.structOut, m.structOutSize);
}

// Takes the Method by value because it points the scalar outputs at its own locals; the caller's
// Method never keeps pointers into this frame.
std::uint32_t callForScalar(std::uint32_t connection, Method m, std::uint64_t& out) {
    std::uint64_t value = 0;
    std::uint32_t count = 1;
    m.scalarsOut = &value;
    m.scalarOutCount = &count;
    const std::uint32_t result = callOn(connection, m);
    if (result == ZORM_SUCCESS) out = value;
    return result;
}

std::uint32_t command(const char* function, std::uint32_t line, const Method& method) {
    const std::uint32_t connection = connectionOrLog(function, line);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    return callOn(connection, method);
}

std::uint32_t command(const char* function, std::uint32_t line, std::uint32_t selector,
                      std::initializer_list<std::uint64_t> scalars) {
    Method m;
    m.selector = selector;
    m.scalars = scalars;
    return command(function, line, m);
}

std::uint32_t scalarCommand(const char* function, std::uint32_t line, std::uint32_t selector,
                            std::initializer_list<std::uint64_t> scalars, const void* structIn,
                            std::size_t structInSize, std::uint64_t& out) {
    const std::uint32_t connection = connectionOrLog(function, line);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    Method m;
    m.selector = selector;
    m.scalars = scalars;
    m.structIn = structIn;
    m.structInSize = structInSize;
    return callForScalar(connection, std::move(m), out);
}

std::uint32_t sendDictionary(std::uint32_t connection, std::uint32_t selector, std::int32_t handle,
                             const der_dict& dict) {
    std::uint8_t* der = nullptr;
    std::size_t length = 0;
    if (der_dict_encode(&dict, &der, &length) != ZORM_STATUS_OK) return ZORM_ERROR_BAD_ARGUMENT;
    Method m;
    m.selector = selector;
    m.scalars = {s32(handle), address(der), length};
    const std::uint32_t result = callOn(connection, m);
    // The scalars carry only the address of the serialisation, so it has to stay allocated until
    // callOn returns. It is wiped whether or not the call succeeded.
    wipeAndFree(der, length);
    return result;
}

std::uint8_t* copyOut(const void* bytes, std::size_t length) {
    auto* copy = static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(length, 1), 1));
    if (copy && length) std::memcpy(copy, bytes, length);
    return copy;
}

ReplyBuffer::~ReplyBuffer() {
    wipe(bytes_.data(), bytes_.size());
}

void ReplyBuffer::attach(Method& m) {
    // Restores the full capacity before each call, since an earlier call may have left its reply
    // size here.
    length_ = bytes_.size();
    m.structOut = bytes_.data();
    m.structOutSize = &length_;
}

std::uint32_t callForReply(std::uint32_t connection, Method& m, ReplyBuffer& reply) {
    reply.attach(m);
    const std::uint32_t result = callOn(connection, m);
    if (result != ZORM_SUCCESS) return result;
    // With a capacity of 32768 and a reply of 40000 bytes, length_ comes back as 40000 and the
    // call answers ZORM_ERROR_REPLY_SIZE although the method itself succeeded.
    return reply.overflowed() ? ZORM_ERROR_REPLY_SIZE : ZORM_SUCCESS;
}

std::uint32_t callForReply(std::uint32_t connection, std::uint32_t selector,
                           std::initializer_list<std::uint64_t> scalars, ReplyBuffer& reply) {
    Method m;
    m.selector = selector;
    m.scalars = scalars;
    return callForReply(connection, m, reply);
}

PackedBlock::~PackedBlock() {
    wipeAndFree(data_, size_);
}

bool PackedBlock::pack(std::initializer_list<zorm_pack_entry> entries) {
    // Packing again releases the earlier block first, so a pointer taken from data() before this
    // call is no longer valid.
    wipeAndFree(data_, size_);
    data_ = nullptr;
    size_ = 0;
    const zorm_pack_entry* e = entries.begin();
    int status = -1;
    // zorm_pack takes its entries as separate arguments after the count, so each list size needs
    // its own call. An empty list or more than four entries leaves status at -1 and fails.
    switch (entries.size()) {
    case 1: status = zorm_pack(&data_, &size_, 1, e[0]); break;
    case 2: status = zorm_pack(&data_, &size_, 2, e[0], e[1]); break;
    case 3: status = zorm_pack(&data_, &size_, 3, e[0], e[1], e[2]); break;
    case 4: status = zorm_pack(&data_, &size_, 4, e[0], e[1], e[2], e[3]); break;
    default: break;
    }
    // Clears both fields so that the destructor never releases something a failed pack left in
    // them.
    if (status != 0) {
        data_ = nullptr;
        size_ = 0;
        return false;
    }
    return true;
}

}  // namespace zorm
