/*
 * Maps wire types to D-Bus signatures, singly or joined in list order.
 */
#include "platform/ipc/WireType.h"

namespace platform::ipc {

std::string_view signatureOf(WireType type) {
    switch (type) {
    case WireType::Bool: return "b";
    case WireType::Int32: return "i";
    case WireType::UInt32: return "u";
    case WireType::Int64: return "x";
    case WireType::UInt64: return "t";
    case WireType::Double: return "d";
    case WireType::Error: return "(sxv)";
    // All four travel as one variant, so the signature alone cannot tell them apart.
    case WireType::Object:
    case WireType::SecretString:
    case WireType::SecretDictionary:
    case WireType::SecretDictionaryArray: return "v";
    }
    return "v";
}

// Int32, Object, Error gives "iv(sxv)"; an empty list gives an empty string.
std::string signatureOf(const std::vector<WireType>& types) {
    std::string signature;
    for (WireType type : types)
        signature += signatureOf(type);
    return signature;
}

}  // namespace platform::ipc
