/*
 * Stands in for the per-user agent by calling the reply it is handed at once, without doing any
 * work or keeping any argument. Flags and successes come back false, lookups come back empty, and
 * plain completions are simply called. The record request is the one configurable operation: it
 * counts the call, then hands over the stored record either directly or from a short-lived thread.
 * In both modes the reply has run by the time the operation returns, so a test needs no waiting of
 * its own.
 */
#pragma once
// A per-user agent that answers every operation with its failure default,
// except the record, which a test sets (and may have answered from another
// thread). Tests that need more override just the operations they look at.

#include "flow/neighbours/HXUAProtocol.h"

#include <atomic>
#include <thread>

class FakeUserAgent : public HXUAProtocol {
public:
    // Empty by default, which a caller sees as an agent that has no record. Set it before the
    // request, since the value is read when the request arrives.
    std::optional<platform::Value> record;
    // When true, the reply runs on a thread other than the caller's, which shows whether the code
    // under test copes with that.
    bool replyFromAnotherThread = false;
    // Raised before the reply runs, so a reply that looks at it already sees its own request
    // counted. It is atomic so that it can also be read from another thread.
    std::atomic<int> recordRequests{0};

    void getHXPerUserState(std::function<void(std::optional<platform::Value>)> reply) override {
        ++recordRequests;
        if (!replyFromAnotherThread) return reply(record);
        // The lambda holds its own copies of the reply and the record, so the new thread never
        // touches this object. The join keeps the call synchronous and lets no thread outlive the
        // fake, but a reply that waits for a lock held by the caller would hang here.
        std::thread([reply, record = record] { reply(record); }).join();
    }

    void drummetIsExiting(bool, SuccessReply r) override { r(false); }
    void beginLoginTransition(SuccessReply r) override { r(false); }
    void writeHXPerUserState(const platform::Value&, SuccessReply r) override { r(false); }
    // Zero is the failure default for a time; a test that needs a real allotment has to override
    // this.
    void getAllottedFLOTime(std::function<void(double)> r) override { r(0); }
    // The completion takes no argument, so the caller learns only that the operation ended, not
    // that nothing was run.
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
    // A failed attempt carries no details: the flag is false and the optional value is empty. The
    // user name and secret are not looked at.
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
    // The result here is a number rather than a flag, so failure is a fixed 12 with both optional
    // values empty. A test that compares the status can rely on that number.
    void beginVexaEnrollmentWithAuthenticationResults(
        const platform::Value&, const platform::Secret&, const platform::Secret&, bool,
        std::function<void(std::int64_t, std::optional<platform::Value>, std::optional<platform::Value>)> r) override {
        r(12, std::nullopt, std::nullopt);
    }
    void validateUserPassword(const platform::Secret&, FlagReply r) override { r(false); }
    void canAutoEnableFDE(FlagReply r) override { r(false); }
    void signalPhase1CompleteWithCompletionHandler(std::function<void(bool)> c) override { c(false); }
    void determineWareportLaunchRequirementsWithCompletion(std::function<void()> c) override { c(); }
    // Nothing is stored, so a later read in the same test cannot find these credentials.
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
    // ErrorReply has no flag to turn false, so failure is told by passing an actual error, the
    // same one that clearUserDefault gives.
    void writeUserBooleanDefaultForValue(bool, const std::string&, const std::string&, ErrorReply r) override {
        r(platform::Error("test", 1));
    }
    void clearUserDefault(const std::string&, const std::string&, ErrorReply r) override { r(platform::Error("test", 1)); }
};
