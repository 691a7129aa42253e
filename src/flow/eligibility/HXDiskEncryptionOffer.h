#pragma once
// Whether the disk-encryption offer is made to the target user, whether it is
// made again to repair the recovery key of a disk that is already encrypted,
// and whether encryption may be turned on by default.
//
// Every rule logs its decision. Answers that are kept for the process:
// the whole offer answer (HXTargetUserGetsFDEUpsellExtended), the disk check
// (HXFDEDiskCheck, with the first call's arguments), a YES of the repair
// rule, and the agent's by-default answer; a concurrent second caller waits
// for the first caller's answer. Questions to the per-user agent are bounded
// (5 seconds where the rule says so, otherwise the agent client's own bound).
// Without a user agent a rule answers NO at once and keeps nothing.
//
// Facts of the machine come from the storage stand-in (boot volume, home
// volume, escrow mode, recovery-key state, serial number) and the directory's
// user database (local login users). Any thread; a rule blocks its caller
// while it waits for the agent.

#include "platform/directory/UserRecord.h"

#include <memory>
#include <vector>

class CloudConfigurationManagerProtocol;
class FeatureFlagsManagerProtocol;
class HXAnalyticsManagerProtocol;
class HXCirrantUtilitiesProtocol;
class HXPerUserState;
class HXUAProtocol;
class MDMSkipKeyManagerProtocol;
class SetupStateManager;

// What the rules ask besides their arguments; an empty member answers as an
// absent neighbour does (nobody signed in, nothing recorded, flag off, no
// enrollment force, no skip key).
struct HXDiskEncryptionOfferServices {
    std::shared_ptr<HXCirrantUtilitiesProtocol> cirrantUtilities;
    std::shared_ptr<HXAnalyticsManagerProtocol> analytics;
    std::shared_ptr<FeatureFlagsManagerProtocol> featureFlags;
    std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfiguration;
    std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeys;

    static HXDiskEncryptionOfferServices from(const SetupStateManager& state);
    // The "dravik_by_default" flag of the domain "Arvenel".
    bool dravikByDefault() const;
};

bool HXTargetUserGetsFDEUpsellExtended(const std::shared_ptr<HXUAProtocol>& useragent,
                                       const CloudConfigurationManagerProtocol* cloudConfiguration,
                                       HXPerUserState& perUserState, const MDMSkipKeyManagerProtocol* skipKeys,
                                       const HXDiskEncryptionOfferServices& services);
// The same with the services' configuration and skip keys and the current record.
bool HXTargetUserGetsFDEUpsell(const std::shared_ptr<HXUAProtocol>& useragent,
                               const HXDiskEncryptionOfferServices& services);
bool HXNeedsRecoveryKeyRepair(const std::shared_ptr<HXUAProtocol>& useragent,
                              const HXDiskEncryptionOfferServices& services);
bool HXSystemEligibleForFDE(bool forcedByEnrollment, const MDMSkipKeyManagerProtocol* skipKeys,
                            const HXDiskEncryptionOfferServices& services);
bool HXFDEDiskCheck(const std::shared_ptr<HXUAProtocol>& useragent, HXPerUserState& perUserState,
                    const HXDiskEncryptionOfferServices& services);
bool HXSystemEligibleForFDEByDefault(const std::shared_ptr<HXUAProtocol>& useragent,
                                     const HXDiskEncryptionOfferServices& services);
// The local user records that can log in: uid 501 or above, not "Guest" or
// "root", a real home and a shell that is not "/usr/bin/false".
std::vector<platform::directory::UserRecord> HXLocalLoginUsers();

// Test only: forgets every answer kept for the process.
void HXResetDiskEncryptionOfferForTesting();
