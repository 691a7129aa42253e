#pragma once
// The diagnostics capture ("Tracepack") of one side of a migration, as the
// stand-in daemon makes it: a small text file under the root,
// var/log/arvenel/tracepacks/Tracepack-<side>-<UTC time>-<n>.tracepack (root
// only, 0600), written in kSteps sections, one every kStepInterval, so that
// the capture's progress can be polled while it runs. It names the side and
// the sections captured; it holds nothing of the machine's secrets.
//
// One capture at a time: a second one while the first runs is refused, as is
// a side other than "Source" or "Target". The completion comes once, with the
// file's system path (as the daemon's callers see it, without the root) or
// an error of kServiceName.
//
// Any thread; the sections are written on the capture's queue (its own serial
// queue unless one is given: tests pass the main queue and drive the manual
// clock). Callbacks still pending when the capture goes away do nothing.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::services::sysadmin {

class TracepackCapture {
public:
    static constexpr const char* kFolder = "/var/log/arvenel/tracepacks";
    static constexpr int kSteps = 4;
    static constexpr std::chrono::milliseconds kStepInterval{500};
    enum ErrorCode : std::int64_t { InvalidSide = 1, Busy = 2, WriteFailed = 3 };

    using Completion = std::function<void(std::optional<std::string> path, std::optional<Error> error)>;

    explicit TracepackCapture(platform::QueuePtr queue = nullptr);
    ~TracepackCapture();

    // Starts a capture of `side`; the completion comes when it is written.
    void capture(const std::string& side, Completion completion);
    // How far the capture in progress is (0 to 100); nothing when none runs.
    std::optional<double> progressPercent() const;

private:
    struct State;
    // Each section is written a step after the one before; a capture whose
    // owner went away stops.
    static void scheduleSection(const std::shared_ptr<State>& state, const platform::QueuePtr& queue,
                                std::uint64_t capture);
    static void writeSection(const std::shared_ptr<State>& state, const platform::QueuePtr& queue,
                             std::uint64_t capture);

    platform::QueuePtr queue_;
    std::shared_ptr<State> state_;
};

}  // namespace platform::services::sysadmin
