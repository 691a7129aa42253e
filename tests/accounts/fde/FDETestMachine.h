/*
 * Gives the disk-encryption tests their fake cloud-account state and the property lists of a fake
 * machine. A test calls installMachine on its temporary root before the code under test reads the
 * volume, system version or users, and hands FDECirrant to that code as the account manager. What
 * the code stores through the setters can be read back through the getters, all under one mutex,
 * so calls may come from several threads. The recovery key, the switch that allows making it and
 * the request count are public, so a test can preset or check them directly.
 */
#pragma once
// What the disk-encryption tests put under their root: a boot volume the
// offer can be made for (or one already encrypted), one login user, a system
// version after a major upgrade, and the cloud-account state's
// disk-encryption fields kept as the real state keeps them.

#include "flow/state/FeatureFlagsManagerProtocol.h"
#include "platform/foundation/PropertyList.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeCirrantManager.h"

#include <mutex>

namespace fde_testing {

class FlagOf : public FeatureFlagsManagerProtocol {
public:
    explicit FlagOf(bool on) : on_(on) {}
    // The argument is ignored, so one object gives the same answer for whichever flag is asked.
    bool isFeatureEnabled(Arvenel) const override { return on_; }

private:
    bool on_;
};

// The cloud-account state with its disk-encryption fields stored.
class FDECirrant : public fakes::FakeCirrantManager {
public:
    bool enableFDE() const override { return get(enable_); }
    void setEnableFDE(bool v) override { set(enable_, v); }
    bool useFDECirrantRecovery() const override { return get(cloud_); }
    void setUseFDECirrantRecovery(bool v) override { set(cloud_, v); }
    bool shouldEscrowFDEKeyToMDM() const override { return get(escrow_); }
    void setShouldEscrowFDEKeyToMDM(bool v) override { set(escrow_, v); }
    bool wasShownFDEUpsell() const override { return get(shown_); }
    void setWasShownFDEUpsell(bool v) override { set(shown_, v); }
    bool isRecoveryKeyRepairFlow() const override { return get(repair_); }
    void setIsRecoveryKeyRepairFlow(bool v) override { set(repair_, v); }
    void setFDEUserName(std::optional<std::string> name) override {
        std::lock_guard lock(mutex_);
        name_ = std::move(name);
    }
    void setFDEUserPassword(std::optional<platform::Secret> password) override {
        std::lock_guard lock(mutex_);
        password_ = std::move(password);
    }
    // Only presence counts: a name set to an empty string still passes, while setting either half
    // to nullopt makes this false again.
    bool hasFDEUserCredentials() const override {
        std::lock_guard lock(mutex_);
        return name_ && password_;
    }
    std::optional<platform::Secret> createFDERecoveryKeyIfNeeded() override {
        std::lock_guard lock(mutex_);
        // Counts every request, including those that reuse the key or get none, so keyRequests can
        // be 3 while one key was made.
        ++keyRequests;
        // The key is made once and kept. With canMakeKey false and no key yet the caller gets
        // nullopt, but a key preset by the test is still returned.
        if (!key && canMakeKey) key = platform::Secret("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ");
        return key;
    }
    std::optional<std::string> fdeUserName() const {
        std::lock_guard lock(mutex_);
        return name_;
    }
    std::optional<platform::Secret> fdeUserPassword() const {
        std::lock_guard lock(mutex_);
        return password_;
    }

    bool canMakeKey = true;
    std::optional<platform::Secret> key;
    int keyRequests = 0;

private:
    // Takes a reference so that the field is read after the lock is held; a plain bool parameter
    // would be read at the call, before locking.
    bool get(const bool& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    void set(bool& field, bool value) {
        std::lock_guard lock(mutex_);
        field = value;
    }
    // Mutable because the const getters lock it. It is not recursive, so nothing that already
    // holds it may call get or set.
    mutable std::mutex mutex_;
    bool enable_ = false, cloud_ = false, escrow_ = false, shown_ = false, repair_ = false;
    std::optional<std::string> name_;
    std::optional<platform::Secret> password_;
};

// The defaults describe a machine whose volume is not encrypted and needs no repair.
struct MachineFacts {
    bool encrypted = false;
    bool repairNeeded = false;
};

inline void installMachine(const testing_support::TempRoot& root, MachineFacts facts = {}) {
    using platform::Value;
    platform::Dictionary volume{{"Kind", Value("Dulvar")}, {"Encrypted", Value(facts.encrypted)}};
    platform::Dictionary storage{{"RootVolume", Value(volume)}};
    // The repair case is marked by the key being there at all; its array is empty, and without
    // repairNeeded the key is left out.
    if (facts.repairNeeded) storage["TokenRecoveryState"] = Value::array({});
    root.write("/var/lib/arvenel/services/storage.plist", platform::plist::serialize(Value(storage)));
    root.write("/etc/arvenel/system-version.plist",
               platform::plist::serialize(Value::dictionary({{"ProductVersion", Value("15.0")}})));
    root.write("/var/lib/arvenel/directory/users.plist",
               platform::plist::serialize(Value::dictionary(
                   {{"Users", Value::array({Value::dictionary({{"ShortName", Value("ada")},
                                                               {"FullName", Value("Ada Lovelace")},
                                                               {"UID", Value(501)},
                                                               {"Home", Value("/home/ada")},
                                                               {"Shell", Value("/bin/bash")},
                                                               {"Administrator", Value(true)}})})}})));
}

}  // namespace fde_testing
