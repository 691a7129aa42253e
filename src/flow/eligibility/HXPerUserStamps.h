#pragma once
// The stamps: each records in the current per-user record (in memory; storing
// the record is the record's own business) that the user has seen a pane, with
// the product version of the running system at the time of the call, so that a
// later run asks the pane again only after an upgrade. Any thread.

void HXStampLastSeenDiagnostics();
void HXStampLastSeenMurrin();
// Also the build version.
void HXStampPreLoginTasksPerformed();
// The cloud sign-in pane and the storage-services sign-in were seen.
void HXStampSawCirrantSetup();
void HXStampSawSyncSetup();
// Log "Noting the Cirrant Storage Services upsell version (...)".
void HXSetSawCirrantStorageServicesUpsellNoSynchronize();
// Log "Noting minilauncher launched minidrummet for Cirrant Storage Services upsell version (...)".
void HXSetMiniLauncherLaunchedForCirrantStorageServicesUpsellNoSynchronize();
