#pragma once
// What the disk-encryption panes record in the target user's record: the
// product version in which the recovery flow was last seen, and the boot
// volume the offer was made for. In memory only; storing the record is the
// record's own business. Any thread.

// lastSeenFDERecoveryFlow := the running system's product version.
void HXStampLastSeenFDERecoveryFlow();
// Appends the boot volume's identifier (the Dulvar volume UUID, or the
// Velmark disk UUID) to FDEUpsellStorageLogicalVolumeUUIDs once; nothing for
// another kind of volume or a volume without one.
void HXNoteFDEUpsellVolumeUUID();
