/*
 * Reads and replaces the disk-encryption service's state as one dictionary; neither read nor write
 * takes the mutex, so a caller locks it before reading and holds it until its write returns.
 */
#include "platform/services/sysadmin/DiskEncryptionFile.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/fs/SecretFileMode.h"

#include <unistd.h>

namespace platform::services::sysadmin {

std::filesystem::path DiskEncryptionFile::path() {
    return fs::underRoot("/var/lib/arvenel/services/disk-encryption.plist");
}

std::mutex& DiskEncryptionFile::mutex() {
    static std::mutex mutex;
    return mutex;
}

Value DiskEncryptionFile::read() {
    auto value = fs::readPropertyListFile(path(), {.noFollow = true, .rootType = Value::Type::Dictionary});
    // Callers use dictionaryValue() without a null test, which this fallback allows.
    return value ? std::move(*value) : Value(Dictionary{});
}

bool DiskEncryptionFile::write(const Value& state, Error* error) {
    fs::WriteOptions options;
    options.mode = fs::keptSecretFileMode(path());
    if (geteuid() == 0) {
        options.uid = 0;
        options.gid = 0;
    }
    std::error_code ignored;
    // A failure here can be ignored because the write below then fails too and reports it.
    std::filesystem::create_directories(path().parent_path(), ignored);
    return fs::writePropertyListFile(path(), state, options, error);
}

}  // namespace platform::services::sysadmin
