#pragma once
// The types an argument or a reply value has on the bus. Every call and reply
// of the program's services is a list of these.
//
//   Bool, Int32, UInt32, Int64, UInt64, Double   the D-Bus basic types b i u x t d
//                                                (a 32-bit float travels as d)
//   Object       "v": one variant carrying a property-list value (Value), with
//                an explicit null for nil
//   Error        "(sxv)": domain, code, user info; an empty domain is no error
//   SecretString "v": a string (or null) that is a Secret on both ends
//   SecretDictionary, SecretDictionaryArray
//                "v": a dictionary (or array of dictionaries) whose entries
//                named by the member's secret keys are Secrets on both ends
//
// How a Value is carried inside a variant:
//   null "g" (the empty signature)   bool "b"     integer "x"   real "d"
//   string "s"   data "ay"   date "(d)" (seconds since 1970)
//   array "av"   dictionary "a{sv}"
// A decoder also accepts the other D-Bus integer types as integers, so a
// client such as busctl can pass "v i 3".

#include <string>
#include <string_view>
#include <vector>

namespace platform::ipc {

enum class WireType {
    Bool,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Double,
    Object,
    Error,
    SecretString,
    SecretDictionary,
    SecretDictionaryArray,
};

// The D-Bus signature of one value of the type.
std::string_view signatureOf(WireType type);
// The D-Bus signature of a list of values.
std::string signatureOf(const std::vector<WireType>& types);

}  // namespace platform::ipc
