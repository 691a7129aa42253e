#pragma once
// Questions a test asks of a captured log.

#include "platform/log/Log.h"

#include <cstddef>
#include <string>

namespace testing_support {

// How many ordinary lines with exactly this text were logged.
std::size_t loggedCount(const platform::log::Capture& capture, const std::string& text);
// Whether an ordinary line with exactly this text was logged.
bool logged(const platform::log::Capture& capture, const std::string& text);
// Whether a fault line ending with this text was logged.
bool loggedFault(const platform::log::Capture& capture, const std::string& text);

}  // namespace testing_support
