/*
 * Lets a test decide when a lifecycle operation is answered and with what result. The four
 * recorded operations share record(), which notes the name and fixes the result under the mutex,
 * wakes waitForCall(), and then either replies on the caller's thread or leaves the reply in held_
 * for releaseReplies(). Replies run with the mutex free, so they may call back into this object.
 */
#pragma once
// A daemon client for the lifecycle tests. The operations the lifecycle uses
// (tasks before and after setup, shut-down, restart) are recorded by name and
// reply `answer`, at once or, with holdReplies, when the test lets them go
// (from any thread). Every other operation answers its failure default.

#include "flow/neighbours/HXSAConnectionProtocol.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class FakeSystemAdministration : public HXSAConnectionProtocol {
public:
    // The value is taken when the operation is called, so a later change does not alter a reply
    // that is already held. Set it and holdReplies before another thread starts calling, because
    // tests write these fields without the mutex.
    bool answer = true;
    bool holdReplies = false;

    // Returns a copy, which the caller can read without the lock while other threads go on
    // recording.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Waits (bounded: the caller runs on another thread) until `name` was called.
    bool waitForCall(const std::string& name) {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first wait, so a call made earlier is found at once.
        // The result is false if ten seconds pass without the name.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& call : calls_) {
                if (call == name) return true;
            }
            return false;
        });
    }
    void releaseReplies() {
        std::deque<std::function<void()>> held;
        {
            std::lock_guard lock(mutex_);
            // The queue is emptied by a swap. If a reply causes another operation to be held, that
            // one waits for the next release.
            held.swap(held_);
        }
        // The replies run in the order of their calls, on the releasing thread. The lock must be
        // free by now: a reply that starts another recorded operation would otherwise block on the
        // same mutex.
        for (auto& reply : held) reply();
    }

    void prePelwickTasks(SuccessReply reply) override { record("prePelwickTasks", std::move(reply)); }
    void postPelwickTasks(SuccessReply reply) override { record("postPelwickTasks", std::move(reply)); }
    void shutdown(SuccessReply reply) override { record("shutdown", std::move(reply)); }
    void restart(SuccessReply reply) override { record("restart", std::move(reply)); }

    // The operations from here on are not recorded and take no notice of answer or holdReplies.
    // Waiting for one by name would use up the full ten seconds.
    void getDrummetUser(std::function<void(bool, std::uint64_t, std::uint64_t, platform::Value, std::uint32_t)> r) override {
        r(false, 0, 0, platform::Value(), 0);
    }
    void getResumeDrummetCookieAccentColor(std::function<void(bool, std::optional<std::int64_t>)> r) override {
        r(false, std::nullopt);
    }
    void removeResumeDrummetCookie(SuccessReply r) override { r(false); }
    void writeMiniDrummetCookieForUser(std::uint32_t, SuccessReply r) override { r(false); }
    void removeLanguageChooserCookie(SuccessReply r) override { r(false); }
    void retrieveAnalyticsDataWithCompletionBlock(std::function<void(platform::Value)> r) override { r(platform::Value()); }
    void terminateDrummetSessionTransitioningToUID(std::uint32_t, SuccessReply r) override { r(false); }
    // The two setters have no reply to give and keep nothing of what they receive.
    void setHostingApp(std::weak_ptr<HXDrummetHostingApp>) override {}
    void setProximityHandler(std::weak_ptr<ProximitySetupConnectionHandler>) override {}
    void setDidRunFLOCookie(SuccessReply r) override { r(false); }
    void setPelwickDoneCookie(SuccessReply r) override { r(false); }
    void setResumeDrummetCookieForReason(const std::string&, const std::string&, std::uint64_t, SuccessReply r) override {
        r(false);
    }
    void removeHardwareWarrantyCookie(SuccessReply r) override { r(false); }
    void setNeedsPostMigrationWareportCookie(SuccessReply r) override { r(false); }
    void removeNeedsPostMigrationWareportCookie(SuccessReply r) override { r(false); }
    void setDiagnosticsCookie(SuccessReply r) override { r(false); }
    void setTOSRequiredCookie(SuccessReply r) override { r(false); }
    void removeTOSRequiredCookie(SuccessReply r) override { r(false); }
    void getDrummetPassword(std::function<void(std::optional<platform::Secret>)> r) override { r(std::nullopt); }
    void seekraIsEnabled(std::function<void(bool, std::optional<std::string>)> r) override { r(false, std::nullopt); }
    void setOSVersionCirrantCreatedForUser(const std::string&, SuccessReply r) override { r(false); }
    void setupCirrantPasswordResetWithCompletion(SuccessReply r) override { r(false); }
    void preserveAnalyticsData(const platform::Value&, SuccessReply r) override { r(false); }
    void setSendDiagnosticsToCorvane(bool, bool, SuccessReply r) override { r(false); }
    void setPasswordPolicy(std::int64_t, SuccessReply r) override { r(false); }
    void readInitialSwitchedServerState(std::function<void(std::optional<platform::Value>)> r) override {
        r(std::nullopt);
    }
    void switchServerOfType(const std::string&, const std::string&, SuccessReply r) override { r(false); }

private:
    void record(std::string name, SuccessReply reply) {
        bool hold = false;
        bool success = false;
        {
            std::lock_guard lock(mutex_);
            // The name and the held reply are stored under one lock. Once waitForCall() has seen
            // the name, releaseReplies() is therefore sure to find the reply.
            calls_.push_back(std::move(name));
            hold = holdReplies;
            success = answer;
            if (hold) held_.push_back([reply, success] { reply(success); });
        }
        changed_.notify_all();
        // The reply is called after the lock is gone, because it may come straight back into this
        // object.
        if (!hold) reply(success);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::deque<std::function<void()>> held_;
};
