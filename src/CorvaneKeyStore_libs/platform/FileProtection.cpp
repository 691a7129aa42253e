/*
 * Stores a file's protection class as decimal text in an extended attribute, and answers questions
 * about boot arguments and registry properties from the key store service.
 */
#include "CorvaneKeyStore_libs/platform/FileProtection.h"

#include "CorvaneKeyStore_libs/platform/DeviceAccess.h"
#include "platform/services/keystore/KeyStoreService.h"

#include <charconv>
#include <fcntl.h>
#include <sys/xattr.h>

namespace zorm::fs {

int openRaw(const char* path) {
    // The caller owns the descriptor and must close it; a null path gives -1, just like a failed
    // open.
    return path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
}

int protectionClass(int fd) {
    char text[16] = {};
    const ssize_t n = ::fgetxattr(fd, kProtectionClassAttribute, text, sizeof text - 1);
    // A missing, empty or over-long attribute gives 0, the same answer as a stored "0".
    if (n <= 0) return 0;
    int value = 0;
    const auto [end, error] = std::from_chars(text, text + n, value);
    // The whole text must be a number: "3" gives 3, "3x" gives 0.
    return error == std::errc() && end == text + n ? value : 0;
}

bool setProtectionClass(int fd, int protectionClass) {
    const std::string text = std::to_string(protectionClass);
    return ::fsetxattr(fd, kProtectionClassAttribute, text.data(), text.size(), 0) == 0;
}

std::string bootArguments() {
    return platform::keystore::KeyStoreService::bootArguments();
}

bool fileSystemsEntryHasEnhancedTessel() {
    using platform::keystore::KeyStoreService;
    // The services must be registered before the property is looked up.
    device::installDefaultServices();
    return device::entryHasProperty(KeyStoreService::kFileSystemsEntry, KeyStoreService::kEnhancedTesselProperty);
}

}  // namespace zorm::fs
