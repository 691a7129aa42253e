#pragma once
// A private message bus for one test: a dbus-daemon with the sandbox bus
// configuration, whose address is put in DBUS_SYSTEM_BUS_ADDRESS while it
// runs (so "the system bus" of the code under test is this one), stopped and
// the variable restored afterwards.

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ipc_testing {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& address() const { return address_; }
    // Kills the bus daemon (the bus drops every connection).
    void kill();

    // The path of an executable of this build ("bin/hxsystemadministrationd").
    static std::string buildPath(const std::string& relative);

private:
    pid_t pid_ = -1;
    std::string address_;
    std::optional<std::string> previousAddress_;
};

}  // namespace ipc_testing
