#pragma once
// How the anti-theft notice names the account the computer is locked to
// without showing it: most characters of an e-mail name or a phone number
// become bullets. Characters are counted as whole code points, so a
// multi-byte character is masked as one and never cut. Any thread.

#include <string>

namespace tetherlock {

// The characters between the first and the last before the first "@" become
// bullets (with two before "@", the second does); one or none before "@"
// stays as it is. The part from "@" on is never masked.
std::string obfuscateEmailAddress(const std::string& address);

// Over a formatted number: every decimal digit after the first character and
// before the last two becomes a bullet; other characters stay. A text of
// fewer than three characters is masked whole; the empty text stays empty.
std::string obfuscateFormattedPhoneNumber(const std::string& formatted);

// `number` formatted for `countryCode` (any case): only the part before a
// "#" is formatted, the "#" and what follows are kept; a number that cannot
// be parsed gives the empty text.
std::string formattedPhoneNumber(const std::string& number, const std::string& countryCode);

// The masked form of an account name: an e-mail name (with "@") as an
// e-mail address, a name of four characters or more as a phone number for
// `countryCode`, anything else as the empty text.
std::string obfuscateAccountName(const std::string& name, const std::string& countryCode);

}  // namespace tetherlock
