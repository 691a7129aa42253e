/*
 * Reads a boolean entry flag; an absent or non-boolean value counts as false.
 */
#include "network/wifi/WiFiListKeys.h"

namespace network {

bool entryFlag(const platform::Value& entry, const char* key) {
    const platform::Value* flag = entry.find(key);
    return flag && flag->boolValue().value_or(false);
}

}  // namespace network
