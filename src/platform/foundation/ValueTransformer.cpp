/*
 * Keeps the process's transformers in one map, guarded by a mutex that registration and lookup
 * both hold. Lookups share ownership, so a transformer replaced or removed meanwhile lives until
 * its last user lets go.
 */
#include "platform/foundation/ValueTransformer.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const ValueTransformer>, std::less<>> transformers;
};

Registry& registry() {
    // Never destroyed: a lookup on a worker may come while the process ends.
    static auto* const shared = new Registry();
    return *shared;
}

}  // namespace

void ValueTransformerRegistry::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer,
                                                   std::string name) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (!transformer) {
        shared.transformers.erase(name);
        return;
    }
    // Replaces an earlier holder of the name. If that was its last owner, its destructor runs
    // under the lock and must not call the registry.
    shared.transformers[std::move(name)] = std::move(transformer);
}

std::shared_ptr<const ValueTransformer> ValueTransformerRegistry::valueTransformerForName(std::string_view name) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto it = shared.transformers.find(name);
    return it == shared.transformers.end() ? nullptr : it->second;
}

}  // namespace platform
