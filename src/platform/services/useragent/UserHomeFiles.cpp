/*
 * Writes pictures and the account list below the user's home and reads that list back. Both
 * writers first check that the home is a real folder with an accepted owner, then create the
 * private folder, then write the file with mode 0600. A picture's name and size are checked before
 * the disk is touched.
 */
#include "platform/services/useragent/UserHomeFiles.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services::useragent {

// Refusing a leading dot covers "." and ".." as well as hidden files.
bool UserHomeFiles::isPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.')
        return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

// "/a/b/face.png" and "face.png" both give "face.png"; "a/.." and "a/" give nothing.
std::optional<std::string> UserHomeFiles::plainNameOfPath(std::string_view path) {
    if (path.empty() || path.back() == '/')
        return std::nullopt;
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!isPlainFileName(name))
        return std::nullopt;
    return std::string(name);
}

std::filesystem::path UserHomeFiles::picturesFolder() const { return home_ / ".config/arvenel/pictures"; }

bool UserHomeFiles::homeIsTheUsers(Error* error) const {
    struct stat st {};
    // lstat looks at a link itself rather than its target, so a linked home fails the folder test
    // below.
    if (::lstat(home_.c_str(), &st) != 0) {
        if (error)
            *error = fs::fileError(errno, "lstat", home_);
        return false;
    }
    // A link or a folder of someone else is not a home we write into (in a
    // sandbox every file belongs to the one user running it).
    if (!S_ISDIR(st.st_mode) || (st.st_uid != uid_ && st.st_uid != ::geteuid())) {
        if (error)
            *error = fs::fileError(EPERM, "use as the user's home", home_);
        return false;
    }
    return true;
}

bool UserHomeFiles::writePicture(std::string_view fileName, const Data& data, Error* error) const {
    if (!isPlainFileName(fileName)) {
        if (error)
            *error = fs::fileError(EINVAL, "name a picture", std::filesystem::path(std::string(fileName)));
        return false;
    }
    // Exactly 16 MiB is still accepted.
    if (data.empty() || data.size() > kMaxPictureBytes) {
        if (error)
            *error = fs::fileError(EFBIG, "write a picture", picturesFolder());
        return false;
    }
    // Must come before the folders are created, or they could be made inside a home that is then
    // refused.
    if (!homeIsTheUsers(error))
        return false;
    if (!fs::createDirectories(picturesFolder(), 0700, {}, error))
        return false;
    fs::WriteOptions options;
    options.mode = 0600;
    // The size is passed explicitly, so zero bytes in the picture do not cut it short.
    return fs::writeFileAtomically(picturesFolder() / std::string(fileName),
                                   std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), options,
                                   error);
}

std::filesystem::path UserHomeFiles::accountStorePath() const { return home_ / ".config/arvenel/accounts.plist"; }

// Nothing means the store could not be read; a store without an account array gives an empty list
// instead.
std::optional<Array> UserHomeFiles::readAccountStore() const {
    auto store = fs::readPropertyListFile(accountStorePath());
    if (!store)
        return std::nullopt;
    const Value* accounts = store->find("Accounts");
    if (!accounts || !accounts->arrayValue())
        return Array{};
    return *accounts->arrayValue();
}

// Replaces the whole file, so callers must pass the full list, including accounts that have not
// changed.
bool UserHomeFiles::writeAccountStore(const Array& accounts, Error* error) const {
    if (!homeIsTheUsers(error))
        return false;
    if (!fs::createDirectories(accountStorePath().parent_path(), 0700, {}, error))
        return false;
    fs::WriteOptions options;
    options.mode = 0600;
    return fs::writePropertyListFile(accountStorePath(), Value::dictionary({{"Accounts", Value(accounts)}}), options,
                                     error);
}

}  // namespace platform::services::useragent
