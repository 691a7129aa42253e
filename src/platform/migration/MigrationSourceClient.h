#pragma once
// The migration framework's source client: serves this computer to another
// computer that takes its data. It starts and stops the server, says whether
// a valid service record can be published (and if not, why the server could
// not start), and accepts or rejects the passcode both computers show.
//
// Observable values, kept by the client and told to its observer by key
// (on any thread) when they change: "serving", "passcode" (while the other
// computer waits for it to be trusted), "paired" and "daemonCrashed" (the
// framework is gone or stayed silent past a call's bound).
//
// Every completion runs exactly once, on the connection's queue, with the
// answer or its failure default (not serving, no valid record with reason 0).
// Passcodes never reach a log line.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::migration {

class MigrationSourceClient {
public:
    using Observer = std::function<void(const std::string& key)>;

    virtual ~MigrationSourceClient() = default;

    // Serves other computers without a shared password; `done` runs once the
    // server's state (serving, and why not) is known.
    virtual void startServingOtherKivos(std::function<void()> done) = 0;
    virtual void stopServing() = 0;
    virtual void acceptTrustedPasscode() = 0;
    virtual void rejectTrustedPasscode() = 0;
    // Asks whether a valid service record can be published; the reason the
    // server cannot start is known when `done` runs.
    virtual void canGenerateValidServiceRecord(std::function<void(bool valid)> done) = 0;

    virtual bool serving() const = 0;
    virtual bool paired() const = 0;
    virtual std::optional<std::uint32_t> passcode() const = 0;
    // A shared secret is in use: the continuity case.
    virtual bool usesSharedSecret() const = 0;
    virtual std::uint64_t unableToStartReason() const = 0;
    virtual bool daemonCrashed() const = 0;

    virtual void setObserver(Observer observer) = 0;

    // A client of the framework at `busAddress` (empty: the system bus).
    static std::shared_ptr<MigrationSourceClient> make(std::string busAddress = {});
};

}  // namespace platform::migration
