#pragma once
// A configuration store session in memory, with scripted commit and apply
// outcomes, and the documents and dynamic states the network tests start from.

#include "platform/netconfig/NetworkConfigurationDocument.h"
#include "platform/netconfig/NetworkConfigurationSession.h"

#include <atomic>
#include <memory>
#include <vector>

namespace network_test {

using platform::Value;
namespace keys = platform::netconfig;

// What the fake store holds and how it answers; shared by every session it opens.
struct FakeStore {
    Value stored;
    std::vector<bool> commitResults;  // one per commit, in order; true once they run out
    bool applyResult = true;
    int commits = 0;
    int applies = 0;
    int opens = 0;
    int opensWithoutCurrentSet = 0;  // the first opens find no current set
};

class FakeSession final : public platform::netconfig::NetworkConfigurationSession {
public:
    explicit FakeSession(std::shared_ptr<FakeStore> store)
        : NetworkConfigurationSession(store->stored), store_(std::move(store)) {}
    bool commit(platform::Error* error) override {
        std::size_t n = static_cast<std::size_t>(store_->commits++);
        bool ok = n >= store_->commitResults.size() || store_->commitResults[n];
        if (ok)
            store_->stored = document_;
        else if (error)
            *error = platform::Error("corvane.platform", 0, {});  // a failure whatever its code
        return ok;
    }
    bool apply(platform::Error* error) override {
        ++store_->applies;
        if (!store_->applyResult && error)
            *error = platform::Error("corvane.platform", 0, {});
        return store_->applyResult;
    }
    void synchronize() override { document_ = store_->stored; }

private:
    std::shared_ptr<FakeStore> store_;
};

inline Value service(const char* id, const char* device, const char* type) {
    return Value::dictionary({{keys::kServiceID, id},
                              {keys::kName, id},
                              {keys::kEnabled, false},
                              {keys::kInterface, Value::dictionary({{keys::kDeviceName, device}, {keys::kType, type}})}});
}

inline Value documentWith(platform::Array services) {
    return Value::dictionary({
        {keys::kCurrentSet, "automatic"},
        {keys::kSets, Value::dictionary({{"automatic", Value::dictionary({{keys::kName, "Automatic"},
                                                                         {keys::kServices, Value(std::move(services))}})}})},
    });
}

inline const Value& storedService(const FakeStore& store, std::size_t index) {
    return store.stored.find(keys::kSets)->find("automatic")->find(keys::kServices)->arrayValue()->at(index);
}

}  // namespace network_test
