#pragma once
// An in-memory source scanner for the picker's tests: sources made from
// dictionaries, calls recorded, and state changes pushed as the framework's
// notices would arrive.

#include "migration/source/SourceScanner.h"
#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace source_testing {

inline platform::Value sourceValue(std::string id, std::int64_t kind, std::int64_t state = 3,
                                   std::initializer_list<std::pair<const std::string, platform::Value>> more = {}) {
    platform::Value value = platform::Value::dictionary(more);
    value["ID"] = id;
    if (!value.find("Name")) value["Name"] = id;
    value["Kind"] = kind;
    value["State"] = state;
    if (!value.find("Mounted")) value["Mounted"] = state == 3;
    if (!value.find("Network")) value["Network"] = kind == 10 || kind == 11;
    if (!value.find("Bundle")) value["Bundle"] = kind == 8;
    if (!value.find("RemoteShare")) value["RemoteShare"] = kind == 6;
    return value;
}

class FakeSourceScanner final : public SourceScanner {
public:
    void addListener(std::weak_ptr<SourceScannerListener> listener) override { listeners.push_back(listener); }
    void removeListener(const SourceScannerListener*) override {}
    std::vector<SourceSystemPtr> displaySystems() const override { return systems; }
    SourceSystemPtr systemWithIdentifier(const std::string& identifier) const override {
        std::function<SourceSystemPtr(const std::vector<SourceSystemPtr>&)> find = [&](const auto& list) -> SourceSystemPtr {
            for (const auto& s : list) {
                if (s->identifier == identifier) return s;
                if (auto c = find(s->children)) return c;
            }
            return nullptr;
        };
        if (auto known = find(systems)) return known;
        return find(created);
    }
    void setDisplayFilter(SourceDisplayFilter filter) override { this->filter = filter; }
    void mount(const SourceSystemPtr& system) override { calls.push_back("mount " + system->identifier); }
    void mountWithCredentials(const SourceSystemPtr& system, platform::Secret credentials) override {
        calls.push_back("mountWithCredentials " + system->identifier);
        lastCredentials = std::string(credentials.reveal());
    }
    void unmount(const SourceSystemPtr& system) override { calls.push_back("unmount " + system->identifier); }
    void setFinalSelection(const std::string& identifier) override {
        calls.push_back("setFinalSelection " + identifier);
        finalSelection = identifier;
    }
    bool isFinalSelection(const SourceSystemPtr& system) const override { return system->identifier == finalSelection; }
    void addRemoteShare(const std::string& url) override { calls.push_back("addRemoteShare " + url); }
    void advertiseToNearbyDevices() override { ++advertised; }
    std::string nearbyDevicePasscode() const override { return passcode; }
    void probeScheme(const std::string& host, std::function<void(std::string)> done) override {
        calls.push_back("probeScheme " + host);
        done(host.rfind("nas", 0) == 0 ? "smb" : "");
    }

    // Made from `creatable` by the record's "volume_info", on a later turn of the main queue.
    void createSystemForBackup(const platform::Value& record, std::function<void(std::string)> done) override {
        const platform::Value* volume = record.find("volume_info");
        const std::string id = volume && volume->stringValue() ? *volume->stringValue() : std::string();
        calls.push_back("createSystemForBackup " + id);
        platform::DispatchQueue::main()->async([this, id, done] {
            auto made = creatable.find(id);
            if (made == creatable.end()) return done({});
            created.push_back(MigrationSourceSystem::fromValue(made->second));
            done(id);
        });
    }

    SourceSystemPtr add(const platform::Value& value) {
        auto system = MigrationSourceSystem::fromValue(value);
        systems.push_back(system);
        return system;
    }
    // The framework's notice of a new state (and the properties given).
    void change(const SourceSystemPtr& system, std::int64_t state,
                std::initializer_list<std::pair<const std::string, platform::Value>> more = {},
                const std::string& keyPath = "state") {
        platform::Value value = system->value();
        value["State"] = state;
        value["Mounted"] = state == 3;
        for (const auto& [key, item] : more) value[key] = item;
        system->update(value);
        tell([&](SourceScannerListener& l) { l.systemChanged(keyPath, system); });
    }
    void remove(const SourceSystemPtr& system) {
        systems.erase(std::remove(systems.begin(), systems.end(), system), systems.end());
        tell([&](SourceScannerListener& l) { l.systemRemoved(system); });
        tell([](SourceScannerListener& l) { l.displaySystemsChanged(); });
    }
    void announceAdded(const SourceSystemPtr& system) {
        tell([&](SourceScannerListener& l) { l.systemAdded(system); });
        tell([](SourceScannerListener& l) { l.displaySystemsChanged(); });
    }
    void tell(const std::function<void(SourceScannerListener&)>& what) {
        for (const auto& weak : listeners)
            if (auto l = weak.lock()) what(*l);
    }
    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    std::vector<SourceSystemPtr> systems;
    std::vector<SourceSystemPtr> created;
    std::map<std::string, platform::Value> creatable;
    std::vector<std::weak_ptr<SourceScannerListener>> listeners;
    std::vector<std::string> calls;
    std::string finalSelection;
    std::string lastCredentials;
    std::string passcode;
    int advertised = 0;
    SourceDisplayFilter filter = SourceDisplayFilter::All;
};

}  // namespace source_testing
