#pragma once
// The cloud storage-services offer: keep the desktop and documents folders in
// the cloud, with a storage upgrade when the account lacks the space. Every
// test that fails records its reason with the analytics collector for the
// features "cirrant_documents" and "cirrant_desktop". Both rules decide once
// per process. Any thread; they block while they wait for the agent and for
// the cloud-account code's storage computations.
//
// The cloud state's family members are dictionaries with "AccountName"
// (string) and "AskToBuyEnabled" (boolean).

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HXAnalyticsManagerProtocol;
class HXUAProtocol;
class MDMSkipKeyManagerProtocol;
class SetupStateManager;

inline constexpr const char* kHXCirrantDesktop = "kHXCirrantDesktop";
inline constexpr const char* kHXCirrantDocuments = "kHXCirrantDocuments";

// Whether both services can be turned on. The first call decides for the process.
bool HXTargetUserGetsCirrantStorageServicesUpsell(SetupStateManager& setupStateManager,
                                                  const std::shared_ptr<HXUAProtocol>& userAgent,
                                                  const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager);
bool HXTargetUserNeedsToRunMiniDrummetForCirrantStorageServiceUpsell(
    SetupStateManager& setupStateManager, const std::shared_ptr<HXUAProtocol>& userAgent,
    const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager);
// The rule above plus the sizes the cloud-account code computed. A given-up
// sign-in makes this and every later call NO.
bool HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(
    SetupStateManager& setupStateManager, const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager);
// The space the listed services need, summed over the service-info entries;
// negative or non-integer sizes count as 0, and the sum saturates.
std::int64_t HXTotalCirrantStorageServiceSize(const std::vector<std::string>& services,
                                              const platform::Value& servicesInfo);
