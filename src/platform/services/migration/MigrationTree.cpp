/*
 * Measures, lists and copies trees of files, taking in regular files and folders and leaving
 * symbolic links unfollowed. copy() walks the source and hands each entry to a Copier, which
 * gathers errors and warnings in one result, so that a single bad file does not end the whole
 * copy. It ends early when the top folder cannot be made, when the walk itself fails or when the
 * caller's callback says to stop. staysInside() is a separate check on the text of a path, which
 * copy() does not make for its caller.
 */
#include "platform/services/migration/MigrationTree.h"

#include "platform/fs/FileIO.h"

#include <fmt/format.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services::migration {
namespace {

namespace stdfs = std::filesystem;

// Keeps the nine permission bits only, so set-user-ID, set-group-ID and sticky bits are not
// carried over: 04755 becomes 0755.
mode_t permissionsOf(const stdfs::path& path, mode_t fallback) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return fallback;
    return info.st_mode & 0777;
}

// Owners are given only where this process may give them: as root, or on a
// real machine.
fs::Owner ownerFor(uid_t uid, gid_t gid) {
    if (::geteuid() != 0) return {};
    return {uid, gid};
}

class Copier {
public:
    Copier(uid_t uid, gid_t gid, const MigrationTree::FileCopied& fileCopied)
        : owner_(ownerFor(uid, gid)), fileCopied_(fileCopied) {}

    // False means only that this folder is missing; copy() decides whether that ends everything
    // (the top folder) or just skips a branch.
    bool folder(const stdfs::path& from, const stdfs::path& to) {
        Error error;
        if (!fs::createDirectories(to, permissionsOf(from, 0755), owner_, &error)) {
            result.errors.push_back(fmt::format("The folder {} could not be made: {}", to.filename().string(),
                                                error.description()));
            return false;
        }
        return true;
    }

    // False when the copy is to stop.
    bool file(const stdfs::path& from, const stdfs::path& to) {
        Error error;
        auto bytes = fs::readFile(from, true, &error);
        // A file that cannot be read or written is recorded and the copy goes on. The callback is
        // not called for it, so a caller's count covers copied files only.
        if (!bytes) {
            result.errors.push_back(fmt::format("{} could not be read: {}", from.filename().string(), error.description()));
            return true;
        }
        fs::WriteOptions options;
        options.mode = permissionsOf(from, 0644);
        options.uid = owner_.uid;
        options.gid = owner_.gid;
        // One flush of the whole home at the end, not one per file.
        options.fsyncFile = false;
        // With both flushes off, the copied files may not have reached the disk when copy()
        // returns.
        options.fsyncDirectory = false;
        if (!fs::writeFileAtomically(to, *bytes, options, &error)) {
            result.errors.push_back(fmt::format("{} could not be copied: {}", to.filename().string(), error.description()));
            return true;
        }
        // Asked after the file is in place, so the file at which the caller stops has been copied.
        // An empty callback never stops the copy.
        if (fileCopied_ && !fileCopied_(static_cast<std::int64_t>(bytes->size()))) {
            result.stopped = true;
            return false;
        }
        return true;
    }

    MigrationTree::CopyResult result;

private:
    fs::Owner owner_;
    // Held by reference: the function must outlive the Copier, which it does in copy(), where the
    // Copier is a local.
    const MigrationTree::FileCopied& fileCopied_;
};

}  // namespace

// Judges the text alone and looks at nothing on disk, so links are not resolved. "Users/ada" and
// "a..b" pass; "", "/ada" and "../ada" do not, and neither does "a/../b", though it would end up
// inside.
bool MigrationTree::staysInside(const std::string& relative) {
    stdfs::path path(relative);
    if (relative.empty() || path.is_absolute()) return false;
    return std::none_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; });
}

TreeSize MigrationTree::size(const stdfs::path& path) {
    TreeSize total;
    std::error_code ec;
    // The status of a link is that of the link itself, so a link counts as 0 bytes and 0 files, as
    // does a path that does not exist.
    auto status = stdfs::symlink_status(path, ec);
    if (ec) return total;
    if (stdfs::is_regular_file(status)) return {static_cast<std::int64_t>(stdfs::file_size(path, ec)), 1};
    if (!stdfs::is_directory(status)) return total;
    // A successful increment clears the error code, so an entry whose status cannot be read is
    // merely left out. A failing increment ends the walk, and the total so far is returned.
    for (auto it = stdfs::recursive_directory_iterator(path, stdfs::directory_options::skip_permission_denied, ec);
         !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
        auto entry = it->symlink_status(ec);
        if (!ec && stdfs::is_regular_file(entry)) {
            total.bytes += static_cast<std::int64_t>(it->file_size(ec));
            total.files += 1;
        }
    }
    return total;
}

Array MigrationTree::items(const stdfs::path& path) {
    std::error_code ec;
    std::vector<stdfs::path> entries;
    if (!stdfs::is_directory(stdfs::symlink_status(path, ec))) return {};
    for (auto it = stdfs::directory_iterator(path, stdfs::directory_options::skip_permission_denied, ec);
         !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        auto status = it->symlink_status(ec);
        if (!ec && (stdfs::is_regular_file(status) || stdfs::is_directory(status))) entries.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the list come out the same each time.
    std::sort(entries.begin(), entries.end());
    Array items;
    for (const auto& entry : entries) {
        // Walks the entry's whole tree, so listing a large folder costs as much as measuring it. A
        // folder holding files of 10 and 5 bytes gives "Bytes" 15 and "Files" 2.
        const TreeSize sized = size(entry);
        items.push_back(Value::dictionary({{"Name", entry.filename().string()},
                                           {"Bytes", sized.bytes},
                                           {"Files", sized.files},
                                           {"Folder", stdfs::is_directory(stdfs::symlink_status(entry, ec))}}));
    }
    return items;
}

MigrationTree::CopyResult MigrationTree::copy(const stdfs::path& from, const stdfs::path& to, uid_t uid, gid_t gid,
                                              const FileCopied& fileCopied) {
    Copier copier(uid, gid, fileCopied);
    std::error_code ec;
    auto status = stdfs::symlink_status(from, ec);
    // A missing source or a link at the top is a warning, not an error, and nothing is created at
    // the target.
    if (ec || stdfs::is_symlink(status)) {
        copier.result.warnings.push_back(fmt::format("{} was not copied", from.filename().string()));
        return copier.result;
    }
    if (stdfs::is_regular_file(status)) {
        copier.file(from, to);
        return copier.result;
    }
    if (!copier.folder(from, to)) return copier.result;
    for (auto it = stdfs::recursive_directory_iterator(from, stdfs::directory_options::skip_permission_denied, ec);
         !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
        // Rebuilds the entry's place below the target: with a source of /a/home, the entry
        // /a/home/Docs/x goes to Docs/x under the target. The walk reaches a folder before its
        // contents, so the parent has been made by then.
        const auto target = to / it->path().lexically_relative(from);
        auto entry = it->symlink_status(ec);
        // Leaves before the next increment can clear the error, so that it is still there to be
        // reported after the loop. Unlike size(), one unreadable entry therefore ends the walk.
        if (ec) break;
        if (stdfs::is_directory(entry)) {
            // A folder that cannot be made (a link in its place) is passed over with all it holds.
            if (!copier.folder(it->path(), target)) it.disable_recursion_pending();
        } else if (stdfs::is_regular_file(entry)) {
            if (!copier.file(it->path(), target)) break;
        } else {
            // Links inside the tree end up here, as do sockets, pipes and devices.
            copier.result.warnings.push_back(fmt::format("{} is not a file or folder and was not copied",
                                                         it->path().filename().string()));
        }
    }
    // A stop asked for by the callback leaves the error code clear, so it shows in the result's
    // stopped flag and not as an error.
    if (ec) copier.result.errors.push_back(fmt::format("{} could not be read: {}", from.filename().string(), ec.message()));
    return copier.result;
}

}  // namespace platform::services::migration
