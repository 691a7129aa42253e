/*
 * Carries password verifiers between user records and a property list keyed by short name.
 * install() gives the user database an instance of this store; fill() then adds verifiers to
 * records it is handed, and write() rebuilds the whole list from such records.
 */
#include "platform/services/directory/ShadowFile.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/SecretFileMode.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::services {

std::filesystem::path ShadowFile::path() { return directory::UserDatabase::folder() / "shadow.plist"; }

void ShadowFile::install() { directory::UserDatabase::setVerifierStore(std::make_shared<ShadowFile>()); }

bool ShadowFile::isReadable() { return ::faccessat(AT_FDCWD, path().c_str(), R_OK, AT_EACCESS) == 0; }

void ShadowFile::fill(std::vector<directory::UserRecord>& records) const {
    if (!isReadable())
        return;
    auto verifiers = fs::readPropertyListFile(path(), {true, Value::Type::Dictionary});
    if (!verifiers)
        return;
    // A record without a string entry under its short name keeps the verifier it came with.
    for (auto& record : records) {
        if (const Value* verifier = verifiers->find(record.shortName); verifier && verifier->stringValue())
            record.passwordVerifier = *verifier->stringValue();
    }
}

bool ShadowFile::write(const std::vector<directory::UserRecord>& records, Error* error) const {
    Dictionary verifiers;
    // The list is built from scratch, so a user who is left out or has an empty verifier loses any
    // stored entry.
    for (const auto& record : records) {
        if (!record.passwordVerifier.empty())
            verifiers.emplace(record.shortName, record.passwordVerifier);
    }
    fs::WriteOptions options;
    options.mode = fs::keptSecretFileMode(path());
    return fs::writePropertyListFile(path(), Value(std::move(verifiers)), options, error);
}

}  // namespace platform::services
