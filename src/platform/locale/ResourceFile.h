#pragma once
// Reads a property-list dictionary among the program's resources (the
// folder StringTable::resourceRoot() names). A missing or unreadable file
// gives an empty dictionary, logged once by the caller's first read.

#include "platform/foundation/Value.h"

#include <string>

namespace platform::locale {

Dictionary readResourceDictionary(const std::string& relativePath);

}  // namespace platform::locale
