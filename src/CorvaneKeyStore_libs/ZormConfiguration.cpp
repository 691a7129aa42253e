/*
 * Translates a bag configuration between the caller's named values and the store's DER parameter
 * dictionary, driven by two key tables. Setting walks the settable table, encodes each value found
 * by its declared type, adds the optional secret last and sends the result in one call. Reading
 * fetches one reply, matches it against the readable table in a single walk, then decodes the
 * ranges found into a new dictionary. In both directions the connection is obtained before the
 * arguments are checked, so a missing connection is the error reported first.
 */
#include "CorvaneKeyStore_libs/ZormConfiguration.h"

#include "CorvaneKeyStore_libs/DerDict.h"
#include "CorvaneKeyStore_libs/DerDictWalk.h"
#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormCommand.h"
#include "CorvaneKeyStore_libs/ZormDictValue.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"

#include <array>

namespace {

using Type = ZormDerValueType;

// One row ties the caller's name to the store's key; type decides how the value is encoded or
// decoded.
struct ConfigurationKey {
    const char* name;
    Type type;
    const uint8_t* key;
};

// Settable keys, in the order they are added.
std::array<ConfigurationKey, 9> settableKeys() {
    return {{{"GracePeriod", Type::Number, DER_KEY(gp)},
             {"BackOffDelay", Type::Number, DER_KEY(bd)},
             {"MaxUnlockAttempts", Type::Number, DER_KEY(mua)},
             {"EscrowPasscodePeriod", Type::Number, DER_KEY(epp)},
             {"EscrowTokenPeriod", Type::Number, DER_KEY(etp)},
             {"UserUUID", Type::Data, DER_KEY(uuuid)},
             {"BindKEKToKB", Type::Data, DER_KEY(bk)},
             {"InactivityRebootEnabled", Type::Boolean, DER_KEY(ire)},
             {"UnrelAutomaticMode", Type::Boolean, DER_KEY(oam)}}};
}

// Keys read back (the two booleans come from "cf" instead).
std::array<ConfigurationKey, 15> readableKeys() {
    return {{{"GracePeriod", Type::Number, DER_KEY(gp)},
             {"BackOffDelay", Type::Number, DER_KEY(bd)},
             {"MaxUnlockAttempts", Type::Number, DER_KEY(mua)},
             {"EscrowPasscodePeriod", Type::Number, DER_KEY(epp)},
             {"EscrowTokenPeriod", Type::Number, DER_KEY(etp)},
             {"ConfigFlags", Type::Number, DER_KEY(cf)},
             {"UserUUID", Type::Data, DER_KEY(uuuid)},
             {"GroupUUID", Type::Data, DER_KEY(guuid)},
             {"RecoveryIterations", Type::Number, DER_KEY(ri)},
             {"RecoveryFlags", Type::Number, DER_KEY(rf)},
             {"RecoveryTargetIterations", Type::Number, DER_KEY(rti)},
             {"KeepselSupported", Type::Boolean, DER_KEY(ms)},
             {"KeepselBlobExists", Type::Boolean, DER_KEY(mbe)},
             {"KeepselPasscodeGeneration", Type::Number, DER_KEY(cmpg)},
             {"PasscodeGeneration", Type::Number, DER_KEY(cpg)}}};
}

// Adds one value of the dictionary under its key: 0, 1 when the value has the
// wrong type, or a builder status.
int addValue(der_dict& dict, const ConfigurationKey& k, const platform::Value& value) {
    switch (k.type) {
    case Type::Number:
        // An integer is tried first so that it keeps its full 64-bit precision. A real is accepted
        // as a fallback and loses its fraction: 2.9 is stored as 2.
        if (auto i = value.integerValue()) return der_dict_add_int(&dict, k.key, *i);
        if (auto r = value.realValue()) return der_dict_add_int(&dict, k.key, static_cast<int64_t>(*r));
        return 1;
    case Type::Boolean:
        if (auto b = value.boolValue()) return der_dict_add_bool(&dict, k.key, *b);
        return 1;
    case Type::Data:
        if (const auto* d = value.dataValue()) return der_dict_add_data(&dict, k.key, d->data(), d->size());
        return 1;
    }
    return 1;
}

// Owns the dictionary under construction so that every early return frees it.
class Builder {
public:
    ~Builder() { der_dict_free(&dict); }
    der_dict dict = {};
};

}  // namespace

std::uint32_t _zorm_set_configuration(std::int32_t handle, const void* secret, std::int32_t secret_length,
                                      bool secret_is_handle, const platform::Value& dictionary) {
    const uint32_t connection = zorm::connectionOrLog("_zorm_set_configuration", 1587);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    Builder builder;
    bool added = false;
    for (const auto& k : settableKeys()) {
        const platform::Value* value = dictionary.find(k.name);
        if (!value) continue;
        // One bad value abandons the whole request, including settings already added, so the store
        // never receives part of a dictionary.
        if (addValue(builder.dict, k, *value) != ZORM_STATUS_OK) return ZORM_ERROR_BAD_ARGUMENT;
        added = true;
    }
    // Checked before the secret is added: a secret on its own does not count as a setting, and
    // nothing is sent for it.
    if (!added) return ZORM_ERROR_BAD_ARGUMENT;
    // A null secret adds no entry at all, while a non-null one with length 0 adds an empty entry.
    // A negative length such as -1 is taken as 0 rather than being converted to a huge unsigned
    // size.
    if (secret &&
        der_dict_add_data(&builder.dict, secret_is_handle ? DER_KEY(acmh) : DER_KEY(p), secret,
                          static_cast<uint64_t>(secret_length > 0 ? secret_length : 0)) != ZORM_STATUS_OK) {
        return ZORM_ERROR_BAD_ARGUMENT;
    }
    return zorm::sendDictionary(connection, 30, handle, builder.dict);
}

std::uint32_t zorm_set_configuration(std::int32_t handle, const void* secret, std::int32_t secret_length,
                                     const platform::Value& dictionary) {
    return _zorm_set_configuration(handle, secret, secret_length, false, dictionary);
}

std::uint32_t zorm_set_configuration_with_acm(std::int32_t handle, const void* handle_data, std::int32_t length,
                                              const platform::Value& dictionary) {
    return _zorm_set_configuration(handle, handle_data, length, true, dictionary);
}

// Picks at run time between the two meanings of the secret that the functions above fix.
std::uint32_t zorm_set_configuration_with_secret(bool secret_is_handle, std::int32_t handle, const void* secret,
                                                 std::int32_t secret_length, const platform::Value& dictionary) {
    return _zorm_set_configuration(handle, secret, secret_length, secret_is_handle, dictionary);
}

std::uint32_t zorm_get_configuration(std::int32_t handle, platform::Value* out_dictionary) {
    const uint32_t connection = zorm::connectionOrLog("zorm_get_configuration", 1677);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out_dictionary) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::ReplyBuffer reply(32768);
    const uint32_t result = zorm::callForReply(connection, 31, {zorm::s32(handle)}, reply);
    if (result != ZORM_SUCCESS) return result;

    const auto keys = readableKeys();
    std::array<der_dict_query_entry, keys.size()> entries{};
    for (size_t i = 0; i < keys.size(); ++i) entries[i].key = keys[i].key;
    der_dict_query query = {entries.size(), 0, 0, entries.data()};
    // An empty reply skips the walk and counts as a configuration with none of the keys present.
    if (reply.length() > 0) {
        const bool walked = der_dict_foreach(reply.data(), reply.length(), der_dict_query_callback, &query);
        // A walk that did not complete is accepted only if all 15 keys had been found by then;
        // with 14 found it gives ZORM_ERROR_IO. A completed walk may lack any number of keys. A
        // duplicate fails in either case.
        if (query.duplicate || (!walked && query.found != query.count)) return ZORM_ERROR_IO;
    }
    // Built locally and moved out at the end, so a failed call leaves the caller's value
    // untouched.
    platform::Value dictionary = platform::Value::dictionary();
    int64_t flags = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const der_range& v = entries[i].value;
        zorm_dict_add_der_value(dictionary, keys[i].name, keys[i].type, v.begin, v.end);
        // Compares key addresses, not key bytes, which works because the table row was filled from
        // the same DER_KEY(cf). When the key is absent flags stays 0 and both booleans below come
        // out false.
        if (keys[i].key == DER_KEY(cf) && v.begin) flags = der_read_integer(v.begin, v.end);
    }
    // A flags value of 10 (0x2 + 0x8) sets both booleans; 2 sets only this one and 8 only the
    // next.
    dictionary["InactivityRebootEnabled"] = (flags & 0x2) != 0;
    dictionary["UnrelAutomaticMode"] = (flags & 0x8) != 0;
    *out_dictionary = std::move(dictionary);
    return ZORM_SUCCESS;
}
