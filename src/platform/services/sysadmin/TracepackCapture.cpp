/*
 * Builds a text report that grows by one line per timed step and is rewritten whole at each step.
 * capture() claims the shared State under its mutex and books the first step; writeSection() then
 * books the next one or ends the run and hands over the result. The mutex guards State alone: file
 * writes and completions happen outside it. Queued steps hold State through a weak pointer, so
 * they don't keep it alive.
 */
#include "platform/services/sysadmin/TracepackCapture.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <fmt/format.h>

#include <array>
#include <ctime>
#include <mutex>

namespace platform::services::sysadmin {
namespace {

constexpr std::array<const char*, TracepackCapture::kSteps> kSections = {"system state", "migration state",
                                                                          "setup log", "summary"};

Error captureError(TracepackCapture::ErrorCode code, const std::string& text) {
    return Error(kServiceName, code, Value::dictionary({{kErrorLocalizedDescriptionKey, Value(text)}}));
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

}  // namespace

struct TracepackCapture::State {
    std::mutex mutex;
    // Numbers the runs from 1. The number ends up in the file name and tells a queued step which
    // run it belongs to.
    std::uint64_t captures = 0;
    // The capture in progress, if any.
    bool running = false;
    int sectionsWritten = 0;
    std::string systemPath;
    std::string text;
    Completion completion;
};

TracepackCapture::TracepackCapture(platform::QueuePtr queue)
    : queue_(queue ? std::move(queue)
                   : platform::DispatchQueue::makeSerial("corvane.hxsystemadministration.tracepack")),
      state_(std::make_shared<State>()) {}

TracepackCapture::~TracepackCapture() = default;

void TracepackCapture::capture(const std::string& side, Completion completion) {
    if (side != "Source" && side != "Target")
        return completion(std::nullopt, captureError(InvalidSide, "A capture is of the \"Source\" or \"Target\" side"));
    // Stays 0 when another run holds the state, since an accepted run gets at least 1.
    std::uint64_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->running) {
            id = ++state_->captures;
            state_->running = true;
            state_->sectionsWritten = 0;
            // The run number keeps two captures of one side within the same second from sharing a
            // name.
            state_->systemPath = fmt::format("{}/Tracepack-{}-{}-{}.tracepack", kFolder, side, utcStamp(), id);
            state_->text = fmt::format("Tracepack of the migration's {} side\n", side);
            state_->completion = std::move(completion);
        }
    }
    // Refused outside the lock: the completion may call back in.
    if (id == 0)
        return completion(std::nullopt, captureError(Busy, "A capture is already in progress"));
    scheduleSection(state_, queue_, id);
}

void TracepackCapture::scheduleSection(const std::shared_ptr<State>& state, const platform::QueuePtr& queue,
                                       std::uint64_t capture) {
    std::weak_ptr<State> weak = state;
    queue->asyncAfter(kStepInterval, [weak, queue, capture] {
        if (auto alive = weak.lock()) writeSection(alive, queue, capture);
    });
}

void TracepackCapture::writeSection(const std::shared_ptr<State>& state, const platform::QueuePtr& queue,
                                    std::uint64_t capture) {
    std::string path;
    std::string text;
    bool finished = false;
    {
        std::lock_guard lock(state->mutex);
        // A step whose run has ended, or was followed by a newer one, must not add to the text.
        if (!state->running || state->captures != capture) return;
        state->text += fmt::format("{}: captured\n", kSections[static_cast<std::size_t>(state->sectionsWritten)]);
        ++state->sectionsWritten;
        finished = state->sectionsWritten == kSteps;
        path = state->systemPath;
        text = state->text;
    }
    const auto file = fs::underRoot(path);
    fs::WriteOptions options;
    options.mode = 0600;
    const bool written =
        fs::createDirectories(file.parent_path(), 0755) && fs::writeFileAtomically(file, text, options);
    // A failed write ends the run at once, even with sections left.
    if (written && !finished) return scheduleSection(state, queue, capture);
    Completion completion;
    {
        // The run is closed before the completion is called, so the completion can start another
        // capture without being refused as busy.
        std::lock_guard lock(state->mutex);
        state->running = false;
        completion = std::move(state->completion);
    }
    if (!completion) return;
    if (written)
        completion(path, std::nullopt);
    else
        completion(std::nullopt, captureError(WriteFailed, "The capture could not be written"));
}

std::optional<double> TracepackCapture::progressPercent() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->running) return std::nullopt;
    // One section of four gives 25. The count rises before the file is written, so 100 can show
    // while the last write is still going on.
    return 100.0 * state_->sectionsWritten / kSteps;
}

}  // namespace platform::services::sysadmin
