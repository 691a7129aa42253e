/*
 * Keeps one downloaded package on disk and hands out its pages. install() and load() both compare
 * the digest before ShowcasePackage::unpack() touches the bytes, so nothing is unpacked from a
 * package that fails the comparison. install() fills "current", load() reads it back, and
 * loadOverride() works in a separate folder, leaving the kept package alone.
 */
#include "platform/showcase/ShowcaseAssetStore.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"
#include "platform/showcase/ShowcasePackage.h"
#include "platform/showcase/ShowcaseProvider.h"
#include "platform/showcase/ShowcaseSource.h"

#include <system_error>

namespace platform::showcase {
namespace {

constexpr const char* kPackageName = "package.plist";
// Larger packages are refused before they are read.
constexpr std::uintmax_t kMaximumPackageBytes = 32u << 20;

Error storageFailed(std::string why) { return Error(kErrorDomain, kStorageFailed, Value(std::move(why))); }

// An empty folder at `path`, private to this program.
std::optional<Error> freshFolder(const std::filesystem::path& path) {
    std::error_code ec;
    // A folder that does not exist is not an error for remove_all, so the first install passes
    // here too.
    std::filesystem::remove_all(path, ec);
    if (ec) return storageFailed("the old showcase could not be removed");
    if (!fs::createDirectories(path, 0700)) return storageFailed("the private folder could not be made");
    return std::nullopt;
}

std::optional<std::string> readPackage(const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a symbolic link at this path is refused even
    // when it points to a regular file.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return std::nullopt;
    if (std::filesystem::file_size(path, ec) > kMaximumPackageBytes || ec) return std::nullopt;
    return fs::readFile(path, true);
}

}  // namespace

std::filesystem::path ShowcaseAssetStore::folder() { return fs::underRoot("/var/cache/arvenel/showcase"); }

std::optional<Error> ShowcaseAssetStore::install(std::string_view bytes, const std::string& digest) {
    if (sha256Hex(bytes) != digest)
        return Error(kErrorDomain, kDigestMismatch, Value("the package is not the one the service names"));
    const auto current = folder() / "current";
    // Emptied only after the digest has matched: a wrong download leaves the previously kept
    // package in place.
    if (auto error = freshFolder(current)) return error;
    auto contexts = ShowcasePackage::unpack(bytes, current);
    if (auto* error = std::get_if<Error>(&contexts)) {
        std::error_code ec;
        std::filesystem::remove_all(current, ec);
        return *error;
    }
    fs::WriteOptions options;
    options.mode = 0600;
    // The package goes in last. An install cut short before this point leaves no package that
    // load() would accept.
    if (!fs::writeFileAtomically(current / kPackageName, bytes, options)) return storageFailed("the package could not be kept");
    return std::nullopt;
}

ShowcaseAssetStore::Contexts ShowcaseAssetStore::load(const std::string& digest) {
    const auto current = folder() / "current";
    const auto bytes = readPackage(current / kPackageName);
    if (!bytes) return Error(kErrorDomain, kNoAsset, Value("no showcase was downloaded"));
    if (sha256Hex(*bytes) != digest)
        return Error(kErrorDomain, kDigestMismatch, Value("the kept package is not the one the service names"));
    // Unpacking again rewrites the pictures from the bytes just checked, so missing or altered
    // picture files are restored at each load.
    return ShowcasePackage::unpack(*bytes, current);
}

ShowcaseAssetStore::Contexts ShowcaseAssetStore::loadOverride(const std::filesystem::path& location) {
    const auto bytes = readPackage(location);
    if (!bytes) return Error(kErrorDomain, kNoAsset, Value("no showcase at the override location"));
    const auto target = folder() / "override";
    // The override file is read before this folder is emptied, so an unreadable location leaves
    // the earlier override pictures alone.
    if (auto error = freshFolder(target)) return *error;
    return ShowcasePackage::unpack(*bytes, target);
}

std::optional<Error> ShowcaseAssetStore::remove() {
    std::error_code ec;
    std::filesystem::remove_all(folder() / "current", ec);
    if (ec) return storageFailed("the showcase could not be removed");
    return std::nullopt;
}

}  // namespace platform::showcase
