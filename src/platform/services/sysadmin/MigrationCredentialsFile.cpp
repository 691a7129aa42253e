/*
 * Turns the file the migration application leaves into credentials held in memory, at most once
 * per file. take reads the text after an ownership check, unlinks the file, parses the text and
 * passes the result to credentialsFrom, which copies over just the known entries. The raw text
 * lives in a wiping holder for the whole of take, so it outlasts the parsing and is cleared on
 * return.
 */
#include "platform/services/sysadmin/MigrationCredentialsFile.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"
#include "platform/fs/TrustedFile.h"

#include <fmt/format.h>

#include <openssl/crypto.h>

#include <cstdint>
#include <unistd.h>

namespace platform::services::sysadmin {
namespace {

// The file's text holds the password: it is wiped once parsed.
struct WipedText {
    std::string text;
    // Runs on every way out of take. OPENSSL_cleanse is used because a plain memset of memory
    // about to be freed may be optimised away.
    ~WipedText() { OPENSSL_cleanse(text.data(), text.size()); }
};

// Only the three entries, each of its own type; the password never becomes a value.
std::optional<platform::ipc::SecretDictionary> credentialsFrom(Value& contents) {
    Dictionary* entries = contents.dictionaryValue();
    if (!entries) return std::nullopt;
    platform::ipc::SecretDictionary credentials;
    if (auto it = entries->find(MigrationCredentialsFile::kUIDKey); it != entries->end()) {
        auto uid = wholeNumber(it->second);
        // An entry that does not fit is dropped by itself and the others still count: 501 is kept,
        // while -1 and 4294967296 are left out.
        if (uid && *uid >= 0 && *uid <= UINT32_MAX) credentials.setValue(MigrationCredentialsFile::kUIDKey, Value(*uid));
    }
    if (auto it = entries->find(MigrationCredentialsFile::kStartingPaneKey);
        it != entries->end() && it->second.stringValue())
        credentials.setValue(MigrationCredentialsFile::kStartingPaneKey, it->second);
    // This moves the entries out of contents, so it has to come after the two lookups above, which
    // still read them.
    platform::ipc::SecretDictionary secrets = platform::ipc::SecretDictionary::fromDictionary(
        std::move(*entries), {MigrationCredentialsFile::kPasswordKey});
    if (const Secret* password = secrets.secret(MigrationCredentialsFile::kPasswordKey))
        credentials.setSecret(MigrationCredentialsFile::kPasswordKey, *password);
    if (credentials.values().empty() && credentials.secrets().empty()) return std::nullopt;
    return credentials;
}

}  // namespace

std::filesystem::path MigrationCredentialsFile::path() {
    return fs::underRoot("/var/lib/arvenel/services/migration-credentials.plist");
}

std::optional<platform::ipc::SecretDictionary> MigrationCredentialsFile::take(const platform::log::Logger& log) {
    const uid_t self = ::geteuid();
    fs::TrustedFile::Refusal refusal = fs::TrustedFile::Refusal::Missing;
    WipedText file;
    // Accepts a file owned by root or by the daemon's effective user; refusal keeps the reason for
    // the log below.
    if (auto text = fs::TrustedFile::read(path(), &refusal, [self](uid_t owner) { return owner == 0 || owner == self; }))
        file.text = std::move(*text);
    else {
        // No file is the ordinary case and stays out of the log.
        if (refusal != fs::TrustedFile::Refusal::Missing)
            log.write(platform::log::Level::Error,
                      fmt::format("Refusing the migration credentials' file: {}", fs::TrustedFile::describe(refusal)));
        return std::nullopt;
    }
    Error error;
    // Unlinked before parsing, so a malformed file is not met again at the next start. A failed
    // removal is logged and the credentials are still used.
    if (!fs::removeFile(path(), &error))
        log.write(platform::log::Level::Error,
                  fmt::format("The migration credentials' file could not be removed (error {})", error.code));
    auto contents = plist::parse(file.text);
    auto credentials = contents ? credentialsFrom(*contents) : std::nullopt;
    log.write(platform::log::Level::Default, credentials ? "Took the migration application's credentials"
                                                         : "The migration credentials' file holds no credentials");
    return credentials;
}

}  // namespace platform::services::sysadmin
