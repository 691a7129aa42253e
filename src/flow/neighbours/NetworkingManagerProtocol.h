#pragma once
// The process-wide internet-reachability watch (network subsystem); made in
// every run before the Wi-Fi model.

class NetworkingManagerProtocol {
public:
    virtual ~NetworkingManagerProtocol() = default;
    // The internet is reachable now.
    virtual bool internetIsReachable() const = 0;
    // The machine is bound to network-directory nodes. This system binds to
    // none; a manager that can tell answers for itself.
    virtual bool DirwellNodesExist() const { return false; }
    // The machine joined a Wi-Fi network during this setup. A manager that
    // does not follow the joins answers NO.
    virtual bool wasConnectedToWiFi() const { return false; }
    // The person chose to go on without a network for now.
    virtual bool userSaidNoInternetForNow() const { return false; }
};
