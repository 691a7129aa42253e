// The backup-bag key's DER form over arbitrary bytes: a record that decodes
// must encode and decode back to itself.

#include "CorvaneKeyStore_libs/ZormBackupBag.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Holds two readers of one encoding against each other, then sends an accepted record through the
// encoder and back. The uuid reader and the full decoder must agree on whether the bytes are valid
// and on the uuid.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> der(data, data + size);
    // Cleared, like back below, because the last memcmp spans the whole struct and not just the
    // fields a decode sets.
    zorm_backup_bag_key record = {};
    uint8_t uuid[16];
    const uint32_t copied = zorm_backup_bag_copy_uuid(der.data(), der.size(), uuid);
    if (zorm_backup_bag_decode(der.data(), der.size(), &record) != 0) {
        if (copied == 0) std::abort();
        return 0;
    }
    if (copied != 0 || std::memcmp(uuid, record.uuid, 16) != 0) std::abort();
    std::vector<uint8_t> encoded(zorm_backup_bag_encoded_size(&record));
    if (zorm_backup_bag_encode(&record, encoded.data(), encoded.size()) != 0) std::abort();
    zorm_backup_bag_key back = {};
    if (zorm_backup_bag_decode(encoded.data(), encoded.size(), &back) != 0) std::abort();
    if (std::memcmp(&back, &record, sizeof record) != 0) std::abort();
    return 0;
}
