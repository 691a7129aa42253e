/*
 * Keeps or runs the completions that fakes are given. `respond` decides under the mutex whether a
 * reply is held, and the release methods take replies out under that mutex but run them after
 * unlocking, so a reply may call back into the same fake.
 */
#include "support/fakes/Fake.h"

namespace fakes {

void AnswerTable::clear(std::string_view operation) {
    std::lock_guard lock(mutex_);
    if (auto it = answers_.find(operation); it != answers_.end()) answers_.erase(it);
}

void Fake::holdReplies(bool hold) {
    std::lock_guard lock(mutex_);
    // Turning holding off runs nothing: replies already kept still need a release.
    hold_ = hold;
}

std::size_t Fake::heldReplies() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

bool Fake::waitForHeldReplies(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The predicate is tested first, so a count already reached returns at once; a timeout answers
    // false.
    return changed_.wait_for(lock, limit, [&] { return held_.size() >= count; });
}

void Fake::releaseOneReply() {
    std::function<void()> reply;
    {
        std::lock_guard lock(mutex_);
        if (held_.empty()) {
            ADD_FAILURE() << "no reply is held";
            return;
        }
        reply = std::move(held_.front());
        held_.pop_front();
    }
    reply();
}

void Fake::releaseReplies() {
    std::deque<std::function<void()>> held;
    {
        std::lock_guard lock(mutex_);
        // Replies that get held while this batch runs stay for the next release.
        held.swap(held_);
    }
    for (auto& reply : held) reply();
}

void Fake::record(std::string line) const {
    if (observer) observer(line);
    calls.add(std::move(line));
}

void Fake::respond(std::string line, std::function<void()> reply) const {
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        if (hold_) {
            held_.push_back(std::move(reply));
            held = true;
            changed_.notify_all();
        }
    }
    record(std::move(line));
    if (!held) reply();
}

void Fake::respond(std::function<void()> reply) const {
    {
        std::lock_guard lock(mutex_);
        if (hold_) {
            held_.push_back(std::move(reply));
            changed_.notify_all();
            return;
        }
    }
    reply();
}

}  // namespace fakes
