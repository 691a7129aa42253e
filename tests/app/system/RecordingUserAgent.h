#pragma once
// A per-user agent for the relaunch-preference tests. The two preference
// operations and the record write are recorded and act on the preferences of
// this process's user, as the real agent does for the target user; every
// other operation answers its failure default. Replies can be held and let go
// one at a time, from the test's thread, to reorder the agent's timing.

#include "flow/neighbours/HXUAProtocol.h"
#include "platform/prefs/Preferences.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RecordingUserAgent : public HXUAProtocol {
public:
    // Set before use: the error the preference operations answer with.
    std::optional<platform::Error> preferenceError;
    bool holdReplies = false;

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::optional<platform::Value> storedRecord() {
        std::lock_guard lock(mutex_);
        return record_;
    }
    // Waits (bounded, for the handler's queue thread) until `count` replies are held.
    bool waitForHeldReplies(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_.size() >= count; });
    }
    // Sends the oldest held reply.
    void releaseOneReply() {
        std::function<void()> reply;
        {
            std::lock_guard lock(mutex_);
            reply = std::move(held_.front());
            held_.pop_front();
        }
        reply();
    }

    void writeUserBooleanDefaultForValue(bool value, const std::string& key, const std::string& applicationID,
                                         ErrorReply reply) override {
        record(fmt("write", key, applicationID) + (value ? "=true" : "=false"));
        answer([this, value, key, applicationID, reply] {
            if (!preferenceError) {
                platform::Preferences preferences(applicationID);
                preferences.set(key, platform::Value(value));
                preferences.synchronize();
            }
            reply(preferenceError);
        });
    }
    void clearUserDefault(const std::string& key, const std::string& applicationID, ErrorReply reply) override {
        record(fmt("clear", key, applicationID));
        answer([this, key, applicationID, reply] {
            if (!preferenceError) {
                platform::Preferences preferences(applicationID);
                preferences.remove(key);
                preferences.synchronize();
            }
            reply(preferenceError);
        });
    }
    void writeHXPerUserState(const platform::Value& dictionary, SuccessReply r) override {
        {
            std::lock_guard lock(mutex_);
            record_ = dictionary;
        }
        record("record");
        r(false);  // the handler does not look at the answer
    }

    void drummetIsExiting(bool, SuccessReply r) override { r(false); }
    void beginLoginTransition(SuccessReply r) override { r(false); }
    void getHXPerUserState(std::function<void(std::optional<platform::Value>)> r) override { r(std::nullopt); }
    void getAllottedFLOTime(std::function<void(double)> r) override { r(0); }
    void runFLOWithCompletionHandler(std::function<void()> c) override { c(); }
    void doVeskWithCompletion(std::function<void(bool)> c) override { c(false); }
    void getUserDesktopPicture(std::function<void(std::optional<std::string>)> r) override { r(std::nullopt); }
    void userIsAdmin(FlagReply r) override { r(false); }
    void userHasSkipDrummetSet(FlagReply r) override { r(false); }
    void userShouldBeOfferedMurrinForSetupState(bool, FlagReply r) override { r(false); }
    void userEligibleForGlimber(FlagReply r) override { r(false); }
    void shouldOfferCorvanePayEnrollment(FlagReply r) override { r(false); }
    void isVexaEnabled(FlagReply r) override { r(false); }
    void isVexaLockrelSyncEnabled(FlagReply r) override { r(false); }
    void screenLockIsEnabled(FlagReply r) override { r(false); }
    void performSilentCorvaneIDReauthForUser(const std::string&, const platform::Secret&, const platform::Value&, bool,
                                             bool, std::function<void(bool, std::optional<platform::Value>)> r) override {
        r(false, std::nullopt);
    }
    void getUserName(std::function<void(std::optional<std::string>)> r) override { r(std::nullopt); }
    void getUserHome(std::function<void(std::optional<std::string>)> r) override { r(std::nullopt); }
    void cirrantServiceIsEnabled(const std::string&, FlagReply r) override { r(false); }
    void cirrantServiceCanBeEnabled(const std::string&, FlagReply r) override { r(false); }
    void cirrantSetServiceEnabled(const std::string&, bool, std::function<void()> c) override { c(); }
    void shouldOfferCirrantDriveForUsername(const std::string&, FlagReply r) override { r(false); }
    void CirrantAnalyticsEnabledWithCompletionBlock(FlagReply r) override { r(false); }
    void CirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock(FlagReply r) override { r(false); }
    void CirrantAccountIsChildAccount(FlagReply r) override { r(false); }
    void tempraRestrictionPasscodeSet(FlagReply r) override { r(false); }
    void TempraAlreadyEnabled(FlagReply r) override { r(false); }
    void beginVexaEnrollmentWithAuthenticationResults(
        const platform::Value&, const platform::Secret&, const platform::Secret&, bool,
        std::function<void(std::int64_t, std::optional<platform::Value>, std::optional<platform::Value>)> r) override {
        r(12, std::nullopt, std::nullopt);
    }
    void validateUserPassword(const platform::Secret&, FlagReply r) override { r(false); }
    void canAutoEnableFDE(FlagReply r) override { r(false); }
    void signalPhase1CompleteWithCompletionHandler(std::function<void(bool)> c) override { c(false); }
    void determineWareportLaunchRequirementsWithCompletion(std::function<void()> c) override { c(); }
    void persistEnterpriseNetworkCredentialsForSSID(const platform::Data&, const platform::Data&,
                                                    const platform::Secret&, SuccessReply r) override {
        r(false);
    }
    void persistEnterpriseNetworkTrustForSSID(const std::string&, const platform::Value&, SuccessReply r) override {
        r(false);
    }
    void writeContactsUserPictureData(const platform::Data&, const std::string&, SuccessReply r) override { r(false); }
    void setUserSelectedInflection(const platform::Value&, SuccessReply r) override { r(false); }
    void writePerUserDefaults(const platform::Value&, const std::string&, SuccessReply r) override { r(false); }
    void setAppearanceAutoEnabledWithCompletionBlock(SuccessReply r) override { r(false); }
    void setAppearanceLight(bool, SuccessReply r) override { r(false); }
    void setMurrinEnabled(bool, SuccessReply r) override { r(false); }
    void setMurrinDataSharingOptInStatus(std::int64_t, const std::string&, SuccessReply r) override { r(false); }
    void enableCirrantDriveWithUsername(const std::string&, SuccessReply r) override { r(false); }
    void enableFDEWithDictionary(const platform::Value&, std::function<void(bool)> c) override { c(false); }
    void enableTempra(SuccessReply r) override { r(false); }

private:
    static std::string fmt(const char* op, const std::string& key, const std::string& domain) {
        return std::string(op) + " " + domain + " " + key;
    }
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    void answer(std::function<void()> reply) {
        {
            std::lock_guard lock(mutex_);
            if (holdReplies) {
                held_.push_back(std::move(reply));
                changed_.notify_all();
                return;
            }
        }
        reply();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::optional<platform::Value> record_;
    std::deque<std::function<void()>> held_;
};
