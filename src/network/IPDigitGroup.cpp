/*
 * Collects one group's characters and judges it as a dotted number, a hexadecimal group or a
 * prefix length.
 */
#include "network/IPDigitGroup.h"

namespace network {

void IPDigitGroup::reset() {
    digitCount_ = 0;
    hasHex_ = false;
}

void IPDigitGroup::appendDigit(char unit) {
    if (unit < '0' || unit > '9') hasHex_ = true;
    // A lone zero is overwritten, not followed: "007" is stored as "7" with a count of 1, and "00"
    // stays "0".
    if (digitCount_ == 1 && digits_[0] == '0') {
        digits_[0] = unit;
        return;
    }
    if (digitCount_ < digits_.size()) digits_[digitCount_] = unit;
    ++digitCount_;
}

bool IPDigitGroup::isLegalDotGroup() const {
    if (hasHex_ || digitCount_ < 1 || digitCount_ > 3) return false;
    return maskValue() <= 255;
}

// An empty group is legal here because "::" produces one.
bool IPDigitGroup::isLegalColonGroup() const { return digitCount_ <= 4; }

bool IPDigitGroup::isLegalV4Mask() const {
    return !hasHex_ && digitCount_ >= 1 && digitCount_ <= 2 && maskValue() <= 32;
}

bool IPDigitGroup::isLegalV6Mask() const {
    return !hasHex_ && digitCount_ >= 1 && digitCount_ <= 3 && maskValue() <= 128;
}

std::uint32_t IPDigitGroup::maskValue() const {
    // Hexadecimal letters aren't handled here, so callers check hasHex_ first.
    if (digitCount_ < 1 || digitCount_ > 3) return 0;
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < digitCount_; ++i) value = value * 10 + static_cast<std::uint32_t>(digits_[i] - '0');
    return value;
}

void IPDigitGroup::flushCharsTo(std::string& out) const { out.append(digits_.data(), storedCount()); }

}  // namespace network
