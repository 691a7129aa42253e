#pragma once
// The platform's data-protection classes of files and the kernel facts the
// file-system diagnostics read. On this system a file's class is kept in its
// extended attribute "user.arvenel.protection-class" (decimal text; none
// means class 0), and the boot arguments come from the stand-in key store's
// state.

#include <string>

namespace zorm::fs {

inline constexpr const char* kProtectionClassAttribute = "user.arvenel.protection-class";

// Opens a file read-only the way a protected open does when it asks for no
// class: -1 when it cannot be opened.
int openRaw(const char* path);
// The class of an open file.
int protectionClass(int fd);
// Sets the class of an open file: false when it cannot be recorded.
bool setProtectionClass(int fd, int protectionClass);
// The kernel boot arguments ("kern.bootargs"); empty when unknown.
std::string bootArguments();
// Whether the device tree's file-systems entry has the property "e-tessel".
bool fileSystemsEntryHasEnhancedTessel();

}  // namespace zorm::fs
