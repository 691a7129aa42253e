/*
 * Keeps one list of the live caches, which the base class joins on construction and leaves on
 * destruction, all under one mutex.
 */
#include "flow/eligibility/HXEligibilityCache.h"

#include <algorithm>
#include <vector>

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<HXEligibilityCacheBase*> caches;
};

// Never destroyed: caches of static storage may unregister after main returns.
Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

}  // namespace

HXEligibilityCacheBase::HXEligibilityCacheBase() {
    std::lock_guard lock(registry().mutex);
    registry().caches.push_back(this);
}

HXEligibilityCacheBase::~HXEligibilityCacheBase() {
    std::lock_guard lock(registry().mutex);
    auto& caches = registry().caches;
    caches.erase(std::remove(caches.begin(), caches.end(), this), caches.end());
}

void HXResetEligibilityCachesForTesting() {
    std::lock_guard lock(registry().mutex);
    // Each reset takes the cache's own lock while the registry is locked. A running rule may hold
    // these in the opposite order when it first builds another cache.
    for (HXEligibilityCacheBase* cache : registry().caches) cache->reset();
}
