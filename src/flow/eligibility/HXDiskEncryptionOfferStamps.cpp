/*
 * Writes two facts to the current user's record: the recovery-flow version is overwritten at each
 * call, while the volume list only grows.
 */
#include "flow/eligibility/HXDiskEncryptionOfferStamps.h"

#include "flow/state/HXPerUserState.h"
#include "platform/storage/StorageService.h"

#include <algorithm>

void HXStampLastSeenFDERecoveryFlow() {
    HXPerUserState::currentPerUserState().setLastSeenFDERecoveryFlow(HXPerUserState::currentSystemProductVersion());
}

void HXNoteFDEUpsellVolumeUUID() {
    using platform::storage::VolumeKind;
    const auto volume = platform::storage::StorageService::bootVolume();
    if (!volume || !volume->isLogicalVolume()) return;
    const auto& identifier = volume->kind == VolumeKind::Dulvar ? volume->volumeUUID : volume->diskUUID;
    if (!identifier) return;
    auto& record = HXPerUserState::currentPerUserState();
    // Works on a local list, empty when the record has none. The record changes only at the final
    // set, so a volume that is already listed causes no write.
    platform::Array identifiers = record.FDEUpsellStorageLogicalVolumeUUIDs().value_or(platform::Array{});
    const platform::Value entry(*identifier);
    if (std::find(identifiers.begin(), identifiers.end(), entry) != identifiers.end()) return;
    identifiers.push_back(entry);
    record.setFDEUpsellStorageLogicalVolumeUUIDs(std::move(identifiers));
}
