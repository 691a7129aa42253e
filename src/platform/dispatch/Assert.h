#pragma once
// How the dispatch layer reports misuse in debug builds: one clear line on
// standard error, then abort, so a death test or a core dump shows what went
// wrong and where.

#include <string>

namespace platform::detail {

[[noreturn]] void dispatchAssertionFailed(const std::string& message);

}  // namespace platform::detail
