/*
 * Checks an address one character at a time and builds the normalised text that IPAddress hands to
 * inet_pton. Characters gather in group_ until a separator arrives; its handler then tests the
 * group, emits it and moves the state q_ on. The end of the text, or a separator such as a space,
 * goes to validateComplete, which decides whether the address may stop there. The first answer
 * other than kIPValid ends the parse and becomes the error.
 */
#include "network/IPParser.h"

#include "platform/log/Log.h"

#include <syslog.h>

namespace network {
namespace {

// The numbers carry meaning: 1 to 7 count the colons read and 9 to 11 the dots, so a handler
// advances with ++q_ and ranges are tested by comparison.
constexpr std::uint32_t kStateV6Start = 0;
constexpr std::uint32_t kStateLastColon = 7;
constexpr std::uint32_t kStateV4Start = 8;
constexpr std::uint32_t kStateThirdDot = 11;
constexpr std::uint32_t kStatePrefix = 12;
constexpr std::uint32_t kStateComplete = 1000;

bool isColonState(std::uint32_t q) { return q >= 1 && q <= kStateLastColon; }

}  // namespace

IPParser::IPParser() { reset(); }

IPParser::IPParser(std::string_view text, std::uint32_t format) : formatFlags_(format) {
    setAddressString(text);
}

void IPParser::reset() {
    ipchars_.clear();
    group_.reset();
    // The start state depends on the format flags, so these must be set before reset runs, as the
    // constructor's initialiser does.
    q_ = acceptsV6() ? kStateV6Start : kStateV4Start;
    isV6_ = false;
    hasDoubleColon_ = false;
    prefixLen_ = 0;
    error_ = kIPEmpty;
}

IPParser::CharClass IPParser::classify(char32_t unit) {
    if (unit >= '0' && unit <= '9') return CharClass::Digit;
    if ((unit >= 'A' && unit <= 'F') || (unit >= 'a' && unit <= 'f')) return CharClass::HexLetter;
    switch (unit) {
        case ':': return CharClass::Colon;
        case '.': return CharClass::Dot;
        case '/': return CharClass::Slash;
        case ' ': case ',': case ';': case '\t': case '\n': case '\r': return CharClass::Separator;
        default: return CharClass::Illegal;
    }
}

void IPParser::emit(char separator) {
    group_.flushCharsTo(ipchars_);
    if (separator != '\0') ipchars_.push_back(separator);
    group_.reset();
}

std::int64_t IPParser::appendChar(char32_t unit) {
    const CharClass cls = classify(unit);
    if (q_ == kStateComplete) return cls == CharClass::Separator ? kIPValid : kIPIllegalCharacter;
    switch (cls) {
        case CharClass::Illegal:
            return kIPIllegalCharacter;
        case CharClass::Digit:
            group_.appendDigit(static_cast<char>(unit));
            return kIPValid;
        case CharClass::HexLetter:
            if (q_ == kStatePrefix || !acceptsV6()) return kIPIllegalCharacter;
            group_.appendDigit(static_cast<char>(unit));
            return kIPValid;
        case CharClass::Colon:
            return appendColon();
        case CharClass::Dot:
            return appendDot();
        case CharClass::Slash:
            return appendSlash();
        case CharClass::Separator:
            // Leading separators are skipped only when IPv6 is accepted; an IPv4-only parse goes
            // on to validateComplete and ends as kIPEmpty.
            if (q_ == kStateV6Start && group_.digitCount() == 0) return kIPValid;
            return validateComplete();
    }
    return kIPIllegalCharacter;
}

std::int64_t IPParser::appendColon() {
    if (!acceptsV6()) return kIPIllegalCharacter;
    // The dotted and prefix states are numbered above 7, so this also refuses a colon after a dot
    // or slash.
    if (q_ >= kStateLastColon) return kIPTooManySeparators;
    if (group_.digitCount() == 0) {
        if (hasDoubleColon_) return kIPSecondDoubleColon;
        // A leading colon alone is not yet a "::".
        if (q_ != kStateV6Start) hasDoubleColon_ = true;
    } else if (!group_.isLegalColonGroup()) {
        return kIPIllegalGroup;
    }
    isV6_ = true;
    emit(':');
    ++q_;
    return kIPValid;
}

std::int64_t IPParser::appendDot() {
    if (!group_.isLegalDotGroup()) return kIPIllegalGroup;
    if (q_ == kStateV6Start) {
        q_ = kStateV4Start;
    } else if (isColonState(q_)) {
        // A dotted tail ends an IPv6 address: after "::" anywhere, or after
        // exactly six groups (x:x:x:x:x:x:d.d.d.d) without it.
        if (!hasDoubleColon_ && q_ != 6) return kIPIncomplete;
        q_ = kStateV4Start;
    } else if (q_ >= kStateThirdDot) {
        return kIPTooManySeparators;
    }
    emit('.');
    ++q_;
    return kIPValid;
}

std::int64_t IPParser::appendSlash() {
    if (!acceptsPrefix()) return kIPIllegalCharacter;
    if (q_ == kStatePrefix) return kIPIllegalPrefix;
    // Too few separators so far: "10.0/8" stops here in state 9.
    if (q_ == kStateV6Start || (q_ >= kStateV4Start && q_ < kStateThirdDot)) return kIPIncomplete;
    if (isColonState(q_)) {
        if (q_ < kStateLastColon && !hasDoubleColon_) return kIPIncomplete;
        if (!group_.isLegalColonGroup()) return kIPIllegalGroup;
    } else if (!group_.isLegalDotGroup()) {  // state 11
        return kIPIllegalGroup;
    }
    // Writes out the last address group and empties group_ for the prefix digits. For "fe80::/10"
    // the text is then "fe80::", and the group collects "10".
    emit('\0');
    q_ = kStatePrefix;
    return kIPValid;
}

std::int64_t IPParser::completeColonState(bool needsDoubleColon) {
    // Fewer than seven colons are enough only if a "::" stands for the missing groups.
    if (needsDoubleColon && !hasDoubleColon_) return kIPIncomplete;
    if (!group_.isLegalColonGroup()) return kIPIllegalGroup;
    // A trailing "::" ends as "::0".
    if (group_.digitCount() == 0) group_.appendDigit('0');
    emit('\0');
    q_ = kStateComplete;
    return kIPValid;
}

std::int64_t IPParser::validateComplete() {
    // Digits with no separator, such as "123", are incomplete rather than empty.
    if (q_ == kStateV6Start) return group_.digitCount() == 0 ? kIPEmpty : kIPIncomplete;
    if (isColonState(q_)) return completeColonState(q_ < kStateLastColon);
    switch (q_) {
        case kStateV4Start:
            return group_.digitCount() == 0 ? kIPEmpty : kIPIncomplete;
        case kStateV4Start + 1:
        case kStateV4Start + 2:
            return kIPIncomplete;
        case kStateThirdDot:
            if (!group_.isLegalDotGroup()) return kIPIllegalGroup;
            emit('\0');
            q_ = kStateComplete;
            return kIPValid;
        case kStatePrefix:
            // isV6_ picks the limit, 32 or 128. The digits go to prefixLen_ and are not emitted,
            // because inet_pton takes no prefix.
            if (!group_.isLegalMask(isV6_)) return kIPIllegalPrefix;
            prefixLen_ = group_.maskValue();
            q_ = kStateComplete;
            return kIPValid;
        // Reached when a separator has already completed the address and the text then ends.
        case kStateComplete:
            return kIPValid;
        default:
            platform::log::writeLegacy(LOG_USER | LOG_WARNING, "warning: unknown state in IP parser - ignoring");
            q_ = kStateComplete;
            return kIPValid;
    }
}

std::int64_t IPParser::setAddressString(std::string_view text) {
    reset();
    for (char c : text) {
        // Bytes from 128 up match no class, so UTF-8 text beyond ASCII is refused as an illegal
        // character.
        error_ = appendChar(static_cast<unsigned char>(c));
        if (error_ != kIPValid) return error_;
    }
    error_ = validateComplete();
    return error_;
}

}  // namespace network
