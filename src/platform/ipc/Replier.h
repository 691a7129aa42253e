#pragma once
// The answer to one incoming call. The first reply() or fail() is sent; later
// ones do nothing. When the last copy of a Replier goes away unanswered, the
// caller gets an error, so every call gets exactly one answer even when a
// handler forgets it or throws. Any thread may answer.

#include "platform/ipc/Argument.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ipc {

namespace detail {
class ReplyRecord;
}

class Replier {
public:
    // A Replier for a call that expects no answer: everything is ignored.
    Replier() = default;
    explicit Replier(std::shared_ptr<detail::ReplyRecord> record) : record_(std::move(record)) {}

    // Sends the reply values, which must have the member's reply types (a
    // mismatch sends an error instead).
    void reply(Arguments values) const;
    // Sends an error with a D-Bus error name ("org.freedesktop.DBus.Error.AccessDenied").
    void fail(const std::string& busErrorName, const std::string& message) const;
    bool hasAnswered() const;

private:
    std::shared_ptr<detail::ReplyRecord> record_;
};

// Typed answer: Reply<bool, std::uint32_t>{replier}(true, 501).
template <typename... R>
class Reply {
public:
    explicit Reply(Replier replier) : replier_(std::move(replier)) {}
    void operator()(R... values) const { replier_.reply(packArguments(std::move(values)...)); }
    void fail(const std::string& busErrorName, const std::string& message) const {
        replier_.fail(busErrorName, message);
    }
    const Replier& replier() const { return replier_; }

private:
    Replier replier_;
};

}  // namespace platform::ipc
