#pragma once
// The disk-encryption service's personal recovery key: six groups of four
// characters separated by hyphens ("ABCD-EFGH-..."), from an alphabet without
// the look-alikes 0/O and 1/I, drawn from the system's cryptographic random
// source. Nothing when the random source fails.

#include "platform/foundation/Secret.h"

#include <optional>

namespace platform::cloudaccounts {

class RecoveryPasswordGenerator {
public:
    static constexpr int kGroups = 6;
    static constexpr int kGroupLength = 4;
    static constexpr const char* kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

    static std::optional<Secret> generate();
};

}  // namespace platform::cloudaccounts
