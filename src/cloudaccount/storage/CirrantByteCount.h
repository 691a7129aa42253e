#pragma once
// A size in bytes as a person reads it in a sentence: decimal units, the
// largest that keeps the number at least 1, one decimal below 10
// ("1.5 GB", "30 GB", "512 bytes").

#include <cstdint>
#include <string>

std::string CirrantFormattedByteCount(std::int64_t bytes);
