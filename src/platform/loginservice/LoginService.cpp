/*
 * Answers questions about a login session's user from files under the platform root, and keeps the
 * screen lock as a file on disk. The property list is read anew for each question, so the object
 * holds no state but the poster. Locking and unlocking both record an action and change the mark
 * before they call the poster, so the mark is already settled when a listener hears of it. A
 * one-time item is claimed by a rename, checked through its open descriptor, read into a Secret
 * and deleted.
 */
#include "platform/loginservice/LoginService.h"

#include "platform/actions/ActionLog.h"
#include "platform/directory/UserDatabase.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/log/Log.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace platform::loginservice {
namespace {

const log::Logger& logger() {
    static const log::Logger instance("arvenel.platform", "loginservice");
    return instance;
}

// Keeps a name inside the folder it is joined to. A NUL is refused because c_str() would end the
// path there, and the system would see a shorter name than the one checked.
bool isSafeFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Reads the whole open file into a Secret; the temporary buffer is wiped.
std::optional<Secret> readSecret(int fd, std::size_t size) {
    // Sized once and never grown, so no reallocation leaves a stray copy of the bytes behind for
    // the wipe to miss.
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, bytes.data() + done, size - done);
        // A signal may interrupt the read before any byte arrives; that is retried, while end of
        // file or another error ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    std::optional<Secret> secret;
    if (done == size) secret.emplace(std::string_view(bytes.data(), done));
    secureWipe(bytes.data(), bytes.size());
    return secret;
}

// A file fit to hold a secret for this process: a regular file of ours that
// no one else may read or change.
bool isPrivateFileOfOurs(const struct stat& info) {
    // Mode 0600 passes; 0640 fails, because its group read bit lies in S_IRWXG.
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<std::string> passwordDatabaseName(std::uint32_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A uid without an entry is reported as success with a null result, so both are tested.
    if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name)
        return std::nullopt;
    // pw_name points into the local buffer, so the name is copied out before that goes away.
    return std::string(found->pw_name);
}

}  // namespace

LoginService::LoginService(NotificationPoster poster) : poster_(std::move(poster)) {}

std::filesystem::path LoginService::factsPath() {
    return fs::underRoot("/var/lib/arvenel/services/loginservice.plist");
}

std::filesystem::path LoginService::oneTimeItemFolder() {
    return fs::underRoot("/var/lib/arvenel/loginservice/one-time");
}

Dictionary LoginService::facts() const {
    auto value = fs::readPropertyListFile(factsPath(), {.noFollow = false, .rootType = Value::Type::Dictionary});
    if (!value || !value->isDictionary()) return {};
    return *value->dictionaryValue();
}

bool LoginService::screenLockEnabled() const {
    Dictionary all = facts();
    auto it = all.find("ScreenLockEnabled");
    return it != all.end() && it->second.boolValue().value_or(false);
}

std::filesystem::path LoginService::lockMarkPath() {
    return fs::underRoot("/var/lib/arvenel/loginservice/screen-locked");
}

void LoginService::lockScreen(std::uint32_t uid) {
    Dictionary details;
    details.emplace("uid", Value(uid));
    if (!actions::ActionLog::record("lockScreen", details))
        logger().write(log::Level::Error, "could not record the screen lock");
    Error error;
    // The folder must exist before the mark can be made; if creating it fails, the second call is
    // skipped and the error logged is the folder's.
    if (!fs::createDirectories(lockMarkPath().parent_path(), 0755, {}, &error) ||
        !fs::createFile(lockMarkPath(), 0644, {}, &error))
        logger().write(log::Level::Error, "could not mark the screen locked: " + error.description());
    if (poster_) poster_(kScreenIsLockedNotification);
}

bool LoginService::screenIsLocked() const {
    struct stat info {};
    return ::lstat(lockMarkPath().c_str(), &info) == 0;
}

void LoginService::unlockScreen(std::uint32_t uid) {
    Error error;
    // ENOENT is no failure here: the mark may already have been taken away by someone else.
    if (!fs::removeFile(lockMarkPath(), &error) && !(error.domain == fs::kErrorDomain && error.code == ENOENT))
        logger().write(log::Level::Error, "could not clear the screen lock: " + error.description());
    Dictionary details;
    details.emplace("uid", Value(uid));
    if (!actions::ActionLog::record("unlockScreen", details))
        logger().write(log::Level::Error, "could not record the screen unlock");
    if (poster_) poster_(kScreenIsUnlockedNotification);
}

Value LoginService::perUserUpgradeDictionary(std::uint32_t uid) const {
    Dictionary all = facts();
    auto it = all.find("PerUserUpgradeDictionaries");
    if (it == all.end()) return {};
    // Keys are decimal text, so uid 501 is looked up as "501". The entry points into the local
    // dictionary and is therefore returned by value.
    const Value* entry = it->second.find(std::to_string(uid));
    if (!entry || !entry->isDictionary()) return {};
    return *entry;
}

std::optional<Secret> LoginService::takeOneTimeSetupItem(const std::string& shortName) {
    if (!isSafeFileName(shortName)) return std::nullopt;
    const std::filesystem::path item = oneTimeItemFolder() / shortName;
    // Renaming claims the item: of two takers at the same time only one finds
    // it, so it is given out once.
    const std::filesystem::path claimed =
        oneTimeItemFolder() / ("." + shortName + ".taken-" + std::to_string(::getpid()));
    // For "ann" in process 412 the claimed name is ".ann.taken-412". It lies in the same folder,
    // so the rename is a single atomic step.
    if (::rename(item.c_str(), claimed.c_str()) != 0) return std::nullopt;

    // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps a FIFO from hanging the open. The
    // checks then use fstat on the descriptor, so they judge the very file that is read.
    int fd = ::open(claimed.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !isPrivateFileOfOurs(info)) {
        if (fd >= 0) ::close(fd);
        // Not ours to give out: put it back untouched.
        ::rename(claimed.c_str(), item.c_str());
        logger().write(log::Level::Error, "refusing a one-time setup item that is not a private file of this user");
        return std::nullopt;
    }
    std::optional<Secret> secret = readSecret(fd, static_cast<std::size_t>(info.st_size));
    ::close(fd);
    ::unlink(claimed.c_str());
    return secret;
}

std::optional<std::string> LoginService::currentUserShortName(std::uint32_t uid) {
    if (auto record = directory::UserDatabase::userWithUID(uid)) return record->shortName;
    return passwordDatabaseName(uid);
}

}  // namespace platform::loginservice
