#include "platform/services/trampoline/AgentRootAccess.h"

#include "platform/directory/UserDatabase.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"
#include "platform/services/useragent/UserAgentAnswers.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace platform::services::trampoline {

namespace {

namespace stdfs = std::filesystem;

bool fail(Error* error, int code, std::string_view what, const stdfs::path& path) {
    if (error)
        *error = fs::fileError(code, what, path);
    return false;
}

// Adds `bits` to the mode of an existing folder or file (never through a link).
bool addModeBits(const stdfs::path& path, mode_t bits, bool mustBeFolder, Error* error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? true : fail(error, errno, "lstat", path);  // not made yet: nothing to open
    if (S_ISLNK(st.st_mode))
        return fail(error, ELOOP, "open without following a link", path);
    if (mustBeFolder != S_ISDIR(st.st_mode))
        return fail(error, mustBeFolder ? ENOTDIR : EISDIR, "open", path);
    if ((st.st_mode & bits) == bits)
        return true;
    if (::chmod(path.c_str(), (st.st_mode & 07777) | bits) != 0)
        return fail(error, errno, "chmod", path);
    return true;
}

// The folders from the root (included) down to `path` (excluded).
std::vector<stdfs::path> foldersDownTo(const stdfs::path& path) {
    stdfs::path root = fs::root();
    std::vector<stdfs::path> folders = {root};
    stdfs::path relative = path.lexically_relative(root);
    stdfs::path current = root;
    for (auto it = relative.begin(); it != relative.end(); ++it) {
        if (std::next(it) == relative.end())
            break;
        current /= *it;
        folders.push_back(current);
    }
    return folders;
}

}  // namespace

bool AgentRootAccess::prepare(std::uint32_t uid, Error* error) {
    // On a real machine the folders' modes are the system's own.
    if (!fs::isSandbox())
        return true;
    stdfs::path root = fs::root();
    // Above the root only a check: those folders are not ours to change.
    for (stdfs::path folder = root.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return fail(error, EACCES, "search as another user", folder);
        if (folder == folder.parent_path())
            break;
    }
    auto user = directory::UserDatabase::userWithUID(uid);
    if (!user)
        return fail(error, ENOENT, "find the user in the directory", directory::UserDatabase::usersPath());
    std::vector<std::pair<stdfs::path, bool>> files = {
        {useragent::UserAgentAnswers::path(), true},
        {directory::UserDatabase::usersPath(), true},
        {fs::underRoot(user->home), false},
    };
    for (const auto& [path, isFile] : files) {
        for (const stdfs::path& folder : foldersDownTo(path)) {
            if (!addModeBits(folder, S_IROTH | S_IXOTH, true, error))
                return false;
        }
        if (isFile && !addModeBits(path, S_IROTH, false, error))
            return false;
    }
    return true;
}

}  // namespace platform::services::trampoline
