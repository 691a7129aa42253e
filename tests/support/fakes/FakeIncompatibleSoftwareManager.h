#pragma once
// The collector of software moved aside. hasIncompatibleSoftware is recorded
// ("hasIncompatibleSoftware 1" when an agent was given) and answers the
// table's "hasIncompatibleSoftware" (default NO); the records and the moved
// flag are plain members.

#include "flow/neighbours/IncompatibleSoftwareManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <mutex>

namespace fakes {

class FakeIncompatibleSoftwareManager : public IncompatibleSoftwareManagerProtocol, public Fake {
public:
    bool hasIncompatibleSoftware(const std::shared_ptr<HXUAProtocol>& useragent) override {
        record(std::string("hasIncompatibleSoftware ") + flag(useragent != nullptr));
        return answerOf("hasIncompatibleSoftware", false);
    }
    bool movedSoftware() const override {
        std::lock_guard lock(mutex_);
        return moved_;
    }
    void setMovedSoftware(bool moved) override {
        std::lock_guard lock(mutex_);
        moved_ = moved;
    }
    std::optional<std::vector<IncompatibleSoftwareRecord>> incompatibleSoftwareInfo() const override {
        std::lock_guard lock(mutex_);
        return info_;
    }
    void setIncompatibleSoftwareInfo(std::optional<std::vector<IncompatibleSoftwareRecord>> info) override {
        std::lock_guard lock(mutex_);
        info_ = std::move(info);
    }

private:
    mutable std::mutex mutex_;
    bool moved_ = false;
    std::optional<std::vector<IncompatibleSoftwareRecord>> info_;
};

}  // namespace fakes
