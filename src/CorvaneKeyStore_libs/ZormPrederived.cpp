/*
 * Derives bag keys from passwords with PBKDF2 and manages the records of salt, iteration count and
 * kind that make a derivation repeatable. Enabling and changing create a record, derive a key from
 * it and send both to the key store; unlocking repeats the derivation from a record the caller
 * kept or one read back from the store. Opening a backup bag tries to unwrap it directly first,
 * then loads it and unlocks it with the derived key or the plain password. Records own their salt
 * and are released through zorm_prederived_params_free.
 */
#include "CorvaneKeyStore_libs/ZormPrederived.h"

#include "CorvaneKeyStore_libs/DerDict.h"
#include "CorvaneKeyStore_libs/DerDictWalk.h"
#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormBackupBag.h"
#include "CorvaneKeyStore_libs/ZormCatalog.h"
#include "CorvaneKeyStore_libs/ZormCommand.h"
#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"
#include "CorvaneKeyStore_libs/ZormKeyBag.h"
#include "CorvaneKeyStore_libs/ZormLogLine.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"
#include "CorvaneKeyStore_libs/platform/PlatformLib.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>

namespace {

// Lengths from this value up are refused before zorm_prederived_enable narrows the length to
// int32_t.
constexpr uint32_t kPasswordLimit = 0x7fffffff;

// Tells records filled in here from other memory by their magic; it does not check the salt, the
// count or the kind.
bool validRecord(const zorm_prederived_params* params) {
    return params && params->magic == ZORM_PREDERIVED_MAGIC;
}

using Key = zorm::WipedBuffer<ZORM_PREDERIVED_KEY_LENGTH>;

void logOpen(uint32_t line, const std::string& text) {
    zorm::printLine("zorm_kc_backup_open_keybag", line, text);
}

}  // namespace

extern "C" {

// The 0 for an unknown kind doubles as the validity test in zorm_prederived_params_create.
uint32_t zorm_prederived_iterations(uint32_t kind) {
    // Kinds 2 and 3 carry low counts because the key store and the other
    // clients of a bag derive with the count the kind fixes; a bag made with
    // another count for these kinds would not open elsewhere. New bags that
    // can choose should use kind 1.
    switch (kind) {
    case 1: return 10000000;
    case 2: return 1000;
    case 3: return 2000;
    default: return 0;
    }
}

int zorm_prederived_params_create(uint32_t kind, zorm_prederived_params** out_params) {
    if (!out_params || zorm_prederived_iterations(kind) == 0) return ZORM_STATUS_INVALID;
    auto* params = static_cast<zorm_prederived_params*>(std::calloc(1, sizeof(zorm_prederived_params)));
    auto* salt = static_cast<uint8_t*>(std::calloc(ZORM_PREDERIVED_SALT_LENGTH, 1));
    // Either allocation may have failed alone, so both are released; free accepts null.
    if (!params || !salt) {
        std::free(params);
        std::free(salt);
        return ZORM_STATUS_INVALID;
    }
    zorm_random_bytes(salt, ZORM_PREDERIVED_SALT_LENGTH);
    *params = {ZORM_PREDERIVED_MAGIC, zorm_prederived_iterations(kind), salt, ZORM_PREDERIVED_SALT_LENGTH, kind};
    *out_params = params;
    return ZORM_STATUS_OK;
}

// Wipes salt_length bytes of salt, so that field must match the allocation. The record itself is
// gone afterwards and the caller's pointer must not be used again.
int zorm_prederived_params_free(zorm_prederived_params* params) {
    if (!validRecord(params)) return ZORM_STATUS_INVALID;
    zorm::wipeAndFree(params->salt, params->salt_length);
    zorm::wipeAndFree(params, sizeof *params);
    return ZORM_STATUS_OK;
}

// Uses the count stored in the record, not the one its kind implies, so a record read back from
// the key store derives with the count it came with.
int zorm_prederived_derive(const zorm_prederived_params* params, const void* password, size_t password_length,
                           uint8_t out_key[32]) {
    if (!validRecord(params) || !out_key || (!password && password_length) || params->kind < 1 || params->kind > 3)
        return ZORM_STATUS_INVALID;
    // Gives PBKDF2 a valid pointer when the password is null with length 0; no byte of it is read
    // as password.
    static const uint8_t kEmpty = 0;
    return zorm_pbkdf2(EVP_sha256(), password_length, password ? password : &kEmpty, params->salt_length,
                       params->salt, params->iterations, ZORM_PREDERIVED_KEY_LENGTH, out_key) == 0
               ? ZORM_STATUS_OK
               : ZORM_STATUS_INVALID;
}

// Sends the plain password as the bag's present secret together with the new derived key. The
// record is needed to derive that key again, so it goes to the caller if wanted; otherwise it is
// freed here and can be read back with _get_prederived_configuration. On failure out_params is not
// touched.
int zorm_prederived_enable(int32_t handle, const void* password, size_t password_length, uint32_t kind,
                           zorm_prederived_params** out_params) {
    if (password_length >= kPasswordLimit) return ZORM_STATUS_INVALID;
    zorm_prederived_params* params = nullptr;
    if (zorm_prederived_params_create(kind, &params) != ZORM_STATUS_OK) return ZORM_STATUS_INVALID;
    Key key;
    if (zorm_prederived_derive(params, password, password_length, key.data()) != ZORM_STATUS_OK ||
        _set_prederived_configuration(handle, password, static_cast<int32_t>(password_length), key.data(), params) !=
            ZORM_SUCCESS) {
        zorm_prederived_params_free(params);
        return ZORM_STATUS_INVALID;
    }
    if (out_params)
        *out_params = params;
    else
        zorm_prederived_params_free(params);
    return ZORM_STATUS_OK;
}

// Replaces the derived key with one from a new salt of the same kind. On failure *params still
// points to the old, valid record.
int zorm_prederived_change(int32_t handle, const void* old_password, size_t old_length, const void* new_password,
                           size_t new_length, zorm_prederived_params** params) {
    if (!params || !validRecord(*params)) return ZORM_STATUS_INVALID;
    Key oldKey;
    Key newKey;
    zorm_prederived_params* fresh = nullptr;
    // If the first derivation fails no new record exists yet, and if the creation fails it hands
    // none out, so there is nothing to free on this path.
    if (zorm_prederived_derive(*params, old_password, old_length, oldKey.data()) != ZORM_STATUS_OK ||
        zorm_prederived_params_create((*params)->kind, &fresh) != ZORM_STATUS_OK)
        return ZORM_STATUS_INVALID;
    // The bag's present secret is the old derived key, not the old password, hence the fixed key
    // length.
    if (zorm_prederived_derive(fresh, new_password, new_length, newKey.data()) != ZORM_STATUS_OK ||
        _set_prederived_configuration(handle, oldKey.data(), ZORM_PREDERIVED_KEY_LENGTH, newKey.data(), fresh) !=
            ZORM_SUCCESS) {
        zorm_prederived_params_free(fresh);
        return ZORM_STATUS_INVALID;
    }
    // The old record is given up only after the key store has accepted the new key; freeing it
    // earlier would lose the salt that still opens the bag if the change failed.
    zorm_prederived_params_free(*params);
    *params = fresh;
    return ZORM_STATUS_OK;
}

// A null or foreign record is refused by the derivation. The result mixes two code sets: a failed
// derivation gives the status cast to unsigned, and otherwise the unlock call's own code is
// returned.
uint32_t zorm_prederived_unlock(int32_t handle, const void* password, size_t password_length,
                                const zorm_prederived_params* params) {
    Key key;
    if (zorm_prederived_derive(params, password, password_length, key.data()) != ZORM_STATUS_OK)
        return static_cast<uint32_t>(ZORM_STATUS_INVALID);
    return _zorm_unlock_bag(handle, key.data(), ZORM_PREDERIVED_KEY_LENGTH, 0);
}

uint32_t _set_prederived_configuration(int32_t handle, const void* secret, int32_t secret_length,
                                       const uint8_t key[32], const zorm_prederived_params* params) {
    if ((!secret && secret_length != 0) || !key || !params) return ZORM_ERROR_BAD_ARGUMENT;
    // A record not made here (its magic differs) is refused, as every
    // operation that takes one refuses it.
    if (!validRecord(params)) return static_cast<uint32_t>(ZORM_STATUS_INVALID);
    const uint32_t connection = zorm::connectionOrLog("_set_prederived_configuration", 221);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    der_dict dict = {};
    // Each step runs only if the ones before it succeeded, so one failure skips the remaining
    // entries and the send.
    int s = der_dict_add_data(&dict, DER_KEY(pdps), params->salt, params->salt_length);
    if (s == ZORM_STATUS_OK) s = der_dict_add_data(&dict, DER_KEY(pdp), key, ZORM_PREDERIVED_KEY_LENGTH);
    if (s == ZORM_STATUS_OK) s = der_dict_add_int(&dict, DER_KEY(pdpi), params->iterations);
    if (s == ZORM_STATUS_OK) s = der_dict_add_int(&dict, DER_KEY(pdpt), params->kind);
    // An empty secret is left out rather than sent as an empty entry. The test also keeps a
    // negative length from becoming a huge unsigned one in the cast.
    if (s == ZORM_STATUS_OK && secret_length >= 1)
        s = der_dict_add_data(&dict, DER_KEY(p), secret, static_cast<uint64_t>(secret_length));
    const uint32_t result = s == ZORM_STATUS_OK ? zorm::sendDictionary(connection, 30, handle, dict)
                                                : ZORM_ERROR_BAD_ARGUMENT;
    // Reached whether or not the dictionary was sent; the returns above come before it is set up
    // and have nothing to free.
    der_dict_free(&dict);
    return result;
}

// On success the caller owns the record and must free it. On failure *out_params keeps its value,
// which lets zorm_kc_backup_open_keybag start from null.
bool _get_prederived_configuration(int32_t handle, zorm_prederived_params** out_params) {
    if (!out_params) return false;
    const uint32_t connection = zorm::connectionOrLog("_get_prederived_configuration", 387);
    if (connection == 0) return false;
    zorm::Method m;
    m.selector = 31;
    m.scalars = {zorm::s32(handle)};
    zorm::ReplyBuffer reply(32768);
    if (zorm::callForReply(connection, m, reply) != ZORM_SUCCESS) return false;

    // The order matters: index 0 is the salt, 1 the iteration count and 2 the kind, as read below.
    der_dict_query_entry entries[3] = {{DER_KEY(pdps), {}, {}}, {DER_KEY(pdpi), {}, {}}, {DER_KEY(pdpt), {}, {}}};
    der_dict_query query = {3, 0, 0, entries};
    der_dict_foreach(reply.data(), reply.length(), der_dict_query_callback, &query);
    uint8_t* salt = nullptr;
    size_t saltLength = 0;
    // The salt is required and a repeated key spoils the whole reply. The duplicate test comes
    // first, so no salt has been allocated when it fails.
    if (query.duplicate || !der_decode_alloc(&entries[0].cursor, DER_TAG_OCTET_STRING, &salt, &saltLength))
        return false;
    auto* params = static_cast<zorm_prederived_params*>(std::calloc(1, sizeof(zorm_prederived_params)));
    if (!params) {
        zorm::wipeAndFree(salt, saltLength);
        return false;
    }
    // A number whose value has no start reads as 0. A record with kind 0 is still returned, but
    // zorm_prederived_derive refuses it.
    const auto integer = [](const der_range& v) { return v.begin ? der_read_integer(v.begin, v.end) : 0; };
    *params = {ZORM_PREDERIVED_MAGIC, static_cast<uint32_t>(integer(entries[1].value)), salt, saltLength,
               static_cast<uint32_t>(integer(entries[2].value))};
    *out_params = params;
    return true;
}

// Success has two forms: a bag unwrapped directly leaves *out_handle at -1 and its result in
// out_key_pair, while a loaded bag gives a handle and this function does not write the key pair
// itself. A caller must look at the handle to know which one it got.
uint32_t zorm_kc_backup_open_keybag(const uint8_t* der, size_t length, const void* password, size_t password_length,
                                    int32_t* out_handle, uint8_t out_key_pair[64]) {
    if (!out_handle) return ZORM_ERROR_BAD_ARGUMENT;
    *out_handle = -1;
    uint32_t result = zorm_backup_bag_unwrap_der(der, length, password, password_length, out_key_pair);
    if (result == ZORM_SUCCESS) {
        logOpen(1401, "Unwrapped DER backup bag");
        return ZORM_SUCCESS;
    }
    // Not final: a bag that cannot be unwrapped directly may still load, so the code is logged and
    // then replaced by the next result.
    logOpen(1389, fmt::format("Failed to unwrap backup bag as DER: 0x{:08x}", result));
    int32_t handle = -1;
    result = zorm_load_bag(der, static_cast<int32_t>(length), &handle);
    if (result != ZORM_SUCCESS) {
        logOpen(1391, fmt::format("Failed to load in-kernel backup bag: 0x{:08x}", result));
        return result;
    }
    zorm_prederived_params* params = nullptr;
    // A bag that yields a stored record is unlocked with the key derived from it; otherwise the
    // password itself is the secret.
    if (_get_prederived_configuration(handle, &params)) {
        result = zorm_prederived_unlock(handle, password, password_length, params);
        if (result != ZORM_SUCCESS)
            logOpen(1395, fmt::format("Failed to unlock in-kernel backup bag with prederived secret: 0x{:08x}", result));
        // Freed after success and failure alike, as the record is not handed to the caller.
        zorm_prederived_params_free(params);
    } else {
        result = _zorm_unlock_bag(handle, password, static_cast<int32_t>(password_length), 0);
        if (result != ZORM_SUCCESS) logOpen(1398, fmt::format("Failed to unlock in-kernel backup bag: 0x{:08x}", result));
    }
    if (result != ZORM_SUCCESS) {
        // The bag was loaded but stays locked, and the caller never learns its handle, so it must
        // be unloaded here or it would remain loaded.
        zorm_unload_bag(handle);
        return result;
    }
    *out_handle = handle;
    return ZORM_SUCCESS;
}

}  // extern "C"
