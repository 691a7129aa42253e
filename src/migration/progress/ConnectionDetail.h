#pragma once
// A link between this computer and the source, as the progress client
// reports it: its name ("Wi-Fi\t-\tEthernet"), its sampled speed, whether it
// is the active link, and the two interface names. Green when active, yellow
// when it carries data, red otherwise.

#include "migration/progress/ConnectionDisplayable.h"

#include <string>

class ConnectionDetail final : public ConnectionDisplayable {
public:
    static constexpr const char* kAvailableImage = "statusAvailable";
    static constexpr const char* kPartiallyAvailableImage = "statusPartiallyAvailable";
    static constexpr const char* kUnavailableImage = "statusUnavailable";

    ConnectionDetail(std::string name, double speedRaw) : name_(std::move(name)), speedRaw_(speedRaw) {}

    platform::ui::Image connectionIcon() const override;
    std::string titleString() const override { return name_; }
    std::string subTitleString() const override;
    bool fastest() const override { return fastest_; }
    double speedRaw() const override { return speedRaw_; }
    void itemSelected() override {}
    std::string localType() const override { return localType_; }
    std::string remoteType() const override { return remoteType_; }
    std::string sourceName() const override { return sourceName_; }

    const std::string& name() const { return name_; }
    void setFastest(bool fastest) { fastest_ = fastest; }
    void setSourceName(std::string name) { sourceName_ = std::move(name); }
    void setLocalType(std::string type) { localType_ = std::move(type); }
    void setRemoteType(std::string type) { remoteType_ = std::move(type); }

private:
    std::string name_;
    double speedRaw_ = 0;
    bool fastest_ = false;
    std::string sourceName_;
    std::string localType_;
    std::string remoteType_;
};
