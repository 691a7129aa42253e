#pragma once
// The hardware class the prelogin tasks note to analytics, from what the
// system-information service knows of this computer: 2 for a processor of
// the maker's own design, 1 for the second class (another processor beside
// the maker's security co-processor), 0 for anything else, a computer the
// service knows nothing of included.

#include "platform/systeminfo/MachineFacts.h"

#include <cstdint>

std::int64_t preloginHardwareKind(const platform::systeminfo::MachineFacts& facts);
