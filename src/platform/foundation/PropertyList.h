#pragma once
// XML property lists: the file format of preferences, marker records, string
// tables and the stand-ins' state. Reads any standard XML property list and
// writes documents any standard reader accepts.
//
// Reading, where documents vary:
// - UTF-8 or UTF-16 (by byte-order mark or declaration); the DOCTYPE, comments
//   and processing instructions are skipped; text may use CDATA sections and
//   character references.
// - A repeated dictionary key keeps its last value, as other readers do.
// - <integer> is decimal with an optional sign and surrounding white space.
//   Values from 2^63 to 2^64-1 (unsigned 64-bit, which other writers produce)
//   have no integer here and read as the nearest <real>; anything wider is an
//   error. <real> also takes "nan", "inf", "-inf" and "infinity" in any case.
// - <date> takes the ISO 8601 forms of Date::fromISO8601; <data> is base64
//   with any white space in between and correct padding.
// - Refused with a message (with the line where known): malformed XML, a root
//   other than <plist>, a <plist> without exactly one value, an unknown element,
//   a key without a value or a value without a key, text where an element
//   belongs, a bad number, date or base64, and nesting deeper than 512 levels.
// Writing: tab indentation, dictionaries in key order, reals in the shortest
// form that reads back exactly, dates as "YYYY-MM-DDTHH:MM:SSZ", data as base64
// lines. Text XML cannot carry (control characters other than tab and line
// feed, bytes that are not UTF-8) is written as U+FFFD so that the file stays
// readable; a carriage return is written as a character reference and survives.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::plist {

// Parses an XML property-list document. On failure answers nothing and, when
// `error` is given, says what was wrong.
std::optional<Value> parse(std::string_view xml, std::string* error = nullptr);

// Serialises a value as an XML property-list document (UTF-8, with the XML
// declaration; no DOCTYPE, which readers do not need). A null value, which property lists cannot
// carry, is written as an empty string inside collections.
std::string serialize(const Value& value);

}  // namespace platform::plist
