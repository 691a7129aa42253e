/*
 * Seals a 64-byte key pair under a password into a record, opens such a record again, and converts
 * the record to and from DER. Sealing and opening both derive the wrapping key from the salt and
 * iteration count held in the record, so those two fields must stay unchanged next to the wrapped
 * key. The two functions that take DER decode into a local record first, act on it only if that
 * succeeded, and turn the internal status into a result code as their last step. Records, derived
 * keys and opened pairs are built in Wiped or WipedBuffer locals before anything is copied to the
 * caller.
 */
#include "CorvaneKeyStore_libs/ZormBackupBag.h"

#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerPrimitives.h"
#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"
#include "CorvaneKeyStore_libs/ZormKeyWrap.h"
#include "CorvaneKeyStore_libs/ZormLog.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"
#include "CorvaneKeyStore_libs/platform/PlatformOps.h"

#include <openssl/crypto.h>

#include <cstring>

namespace der = zorm::der;

namespace {

// The 32 output bytes are the key length that both the wrap and the unwrap call pass. A nonzero
// PBKDF2 return of whatever value becomes the one status ZORM_STATUS_DERIVATION.
int deriveKey(const void* password, size_t passwordLength, const uint8_t salt[16], uint64_t iterations,
              uint8_t key[32]) {
    return zorm_pbkdf2(EVP_sha256(), passwordLength, password, 16, salt, iterations, 32, key) == 0
               ? ZORM_STATUS_OK
               : ZORM_STATUS_DERIVATION;
}

// Length of the SEQUENCE body without its own header. It must count the same five fields that
// zorm_backup_bag_encode writes, or the size check there fails. With version 0 and 600000
// iterations (0x0927C0, three bytes) the fields take 3 + 18 + 42 + 18 + 5 = 86 bytes, and the
// header makes it 88.
size_t contentSize(const zorm_backup_bag_key* r) {
    return der::elementSize(der::unsignedBodySize(r->version)) + der::elementSize(16) + der::elementSize(40) +
           der::elementSize(16) + der::elementSize(der::unsignedBodySize(r->iterations));
}

}  // namespace

extern "C" {

int zorm_backup_bag_decode(const uint8_t* der, size_t length, zorm_backup_bag_key* out_record) {
    if (!der || !out_record) return ZORM_STATUS_LAYOUT;
    der::Element sequence;
    // The element has to fill the input exactly, so bytes after the SEQUENCE are an error.
    if (!der::readElement(der, der + length, der::kSequence, sequence) || sequence.end != der + length)
        return ZORM_STATUS_LAYOUT;
    zorm::Wiped<zorm_backup_bag_key> record;
    der_range range = {const_cast<uint8_t*>(sequence.body), const_cast<uint8_t*>(sequence.end)};
    // Each decoder consumes its element from range, so the fields must come in tag order and the
    // chain stops at the first mismatch. The final comparison rejects extra elements inside the
    // SEQUENCE.
    const bool ok = der_decode_uint64(&range, DER_TAG_CONTEXT(0), &record.value.version) &&
                    der_decode_exact(&range, DER_TAG_CONTEXT(1), record.value.uuid, 16) &&
                    der_decode_exact(&range, DER_TAG_CONTEXT(2), record.value.wrapped_key, 40) &&
                    der_decode_exact(&range, DER_TAG_CONTEXT(3), record.value.salt, 16) &&
                    der_decode_uint64(&range, DER_TAG_CONTEXT(4), &record.value.iterations) &&
                    range.begin == range.end;
    if (!ok) return ZORM_STATUS_LAYOUT;
    *out_record = record.value;
    return ZORM_STATUS_OK;
}

int zorm_backup_bag_seal(const uint8_t key_pair[64], const void* password, size_t password_length,
                         zorm_backup_bag_key* out_record) {
    // A null password is accepted only with length 0, which stands for the empty password.
    if (!key_pair || !out_record || (!password && password_length)) return ZORM_STATUS_INVALID;
    zorm::Wiped<zorm_backup_bag_key> record;
    record.value.version = 0;
    // The identifier comes from the public half, which starts at byte 32 of the pair;
    // zorm_backup_bag_open compares it with the recomputed public key.
    std::memcpy(record.value.uuid, key_pair + 32, 16);
    record.value.iterations = ZORM_BACKUP_BAG_ITERATIONS;
    zorm_platform_random_bytes(record.value.salt, 16);

    zorm::WipedBuffer<32> key;
    if (deriveKey(password, password_length, record.value.salt, record.value.iterations, key.data()) != 0)
        return ZORM_STATUS_DERIVATION;
    // Goes in as the capacity and comes back as the length written. Key wrap adds one 8-byte
    // block, so 32 bytes of private key must give exactly 40.
    uint32_t wrappedLength = sizeof record.value.wrapped_key;
    const int status = zorm_aes_key_wrap(key.data(), 32, ZORM_AES_KEY_WRAP_DEFAULT_IV, nullptr, key_pair, 32,
                                         record.value.wrapped_key, &wrappedLength);
    if (status != 0) return status;
    if (wrappedLength != 40) return ZORM_STATUS_DERIVATION;
    *out_record = record.value;
    return ZORM_STATUS_OK;
}

int zorm_backup_bag_open(const zorm_backup_bag_key* record, const void* password, size_t password_length,
                         uint8_t out_key_pair[64]) {
    if (!record || !out_key_pair || (!password && password_length)) return ZORM_STATUS_INVALID;
    if (record->version != 0) return ZORM_STATUS_UNSUPPORTED;
    zorm::WipedBuffer<32> key;
    if (deriveKey(password, password_length, record->salt, record->iterations, key.data()) != 0)
        return ZORM_STATUS_DERIVATION;
    // Laid out like the caller's pair: the unwrap fills bytes 0 to 31 with the private key, and
    // the public key is then computed into bytes 32 to 63.
    zorm::WipedBuffer<64> pair;
    uint32_t length = 32;
    const int status = zorm_aes_key_unwrap(key.data(), 32, ZORM_AES_KEY_WRAP_DEFAULT_IV, nullptr,
                                           record->wrapped_key, 40, pair.data(), &length);
    if (status != 0) return status;
    if (length != 32) return ZORM_STATUS_DERIVATION;
    // The record keeps just 16 bytes of the public key, so the full 32 have to be recomputed from
    // the private key before the identifier can be checked.
    REQUIRE_func(zorm_x25519_public(pair.data(), pair.data() + 32) == 0, 118, "backup_serialize");
    if (CRYPTO_memcmp(record->uuid, pair.data() + 32, 16) != 0) return ZORM_STATUS_KEY_MISMATCH;
    std::memcpy(out_key_pair, pair.data(), 64);
    return ZORM_STATUS_OK;
}

// A null out_key_pair is noticed only after the record has been decoded and opened, so a malformed
// record or a failed unwrap is reported ahead of it.
uint32_t zorm_backup_bag_unwrap_der(const uint8_t* der, size_t length, const void* password, size_t password_length,
                                    uint8_t out_key_pair[64]) {
    zorm::Wiped<zorm_backup_bag_key> record;
    int status = zorm_backup_bag_decode(der, length, &record.value);
    if (status == ZORM_STATUS_OK) {
        zorm::WipedBuffer<64> pair;
        status = zorm_backup_bag_open(&record.value, password, password_length, pair.data());
        if (status == ZORM_STATUS_OK) {
            if (out_key_pair)
                std::memcpy(out_key_pair, pair.data(), 64);
            else
                status = ZORM_STATUS_INVALID;
        }
    }
    return zorm_status_to_result(status);
}

// Needs no password. The identifier is returned as the record states it, without being compared
// with the wrapped key.
uint32_t zorm_backup_bag_copy_uuid(const uint8_t* der, size_t length, uint8_t out_uuid[16]) {
    zorm::Wiped<zorm_backup_bag_key> record;
    int status = zorm_backup_bag_decode(der, length, &record.value);
    if (status == ZORM_STATUS_OK) {
        if (out_uuid)
            std::memcpy(out_uuid, record.value.uuid, 16);
        else
            status = ZORM_STATUS_INVALID;
    }
    return zorm_status_to_result(status);
}

size_t zorm_backup_bag_encoded_size(const zorm_backup_bag_key* record) {
    return record ? der::elementSize(contentSize(record)) : 0;
}

int zorm_backup_bag_encode(const zorm_backup_bag_key* record, uint8_t* buffer, size_t length) {
    if (!record || !buffer || length != zorm_backup_bag_encoded_size(record)) return ZORM_STATUS_OUTPUT;
    der_range range = {buffer, buffer + length};
    // The writers fill the buffer from its end towards its start, so the fields are written last
    // to first and the SEQUENCE header comes at the end. range.end has to arrive exactly at
    // buffer, which shows that the computed size and the written bytes agree. After a failure the
    // buffer may be partly written.
    const bool ok = der::writeUnsigned(range, DER_TAG_CONTEXT(4), record->iterations) &&
                    der::writeElement(range, DER_TAG_CONTEXT(3), record->salt, 16) &&
                    der::writeElement(range, DER_TAG_CONTEXT(2), record->wrapped_key, 40) &&
                    der::writeElement(range, DER_TAG_CONTEXT(1), record->uuid, 16) &&
                    der::writeUnsigned(range, DER_TAG_CONTEXT(0), record->version) &&
                    der::writeHeader(range, der::kSequence, contentSize(record)) && range.end == buffer;
    return ok ? ZORM_STATUS_OK : ZORM_STATUS_OUTPUT;
}

}  // extern "C"
