/*
 * Lets a test script what the code under test learns about software updates and check afterwards
 * which update work it asked for. Commands leave a line of text through record; questions look up
 * their own method name with answerOf, and the fallback beside it is used when the test set
 * nothing. The two sides are not connected: a recorded command does not change what a question
 * answers later. The template-migration pair is the exception, sharing one atomic flag in place of
 * the table.
 */
#pragma once
// The update manager (and the marker repair's one question): records the
// work it is asked to do; every question answers from the table by its name
// (default NO or nothing); the template-migration flag is kept as set.

#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

#include <atomic>

namespace fakes {

class FakeSoftwareUpdateManager : public SoftwareUpdateManagerProtocol, public Fake {
public:
    bool requiresDeferredMandatoryUpdate() override { return answerOf("requiresDeferredMandatoryUpdate", false); }
    void doVantrelUpdate() override { record("doVantrelUpdate"); }
    // Reads the stored flag and not the table, so an entry under this name has no effect here.
    bool needsTemplateMigrationBeforeShove() const override { return templateMigration_.load(); }
    void setNeedsTemplateMigrationBeforeShove(bool needed) override {
        record("setNeedsTemplateMigrationBeforeShove " + flag(needed));
        templateMigration_ = needed;
    }
    bool isKivoraAutoUpdateManaged() const override { return answerOf("isKivoraAutoUpdateManaged", false); }
    bool automaticallyInstallKivoraUpdates() const override {
        return answerOf("automaticallyInstallKivoraUpdates", false);
    }
    std::optional<std::string> spoofedCurrentProductMarketingVersion() const override {
        return answerOf("spoofedCurrentProductMarketingVersion", std::optional<std::string>());
    }
    std::optional<std::string> spoofedPreviousProductMarketingVersion() const override {
        return answerOf("spoofedPreviousProductMarketingVersion", std::optional<std::string>());
    }
    void prepareDeferredMandatoryUpdate() override { record("prepareDeferredMandatoryUpdate"); }
    std::optional<platform::Value> deferredMandatoryUpdateProduct() const override {
        return answerOf("deferredMandatoryUpdateProduct", std::optional<platform::Value>());
    }
    void configureAutoUpdateValues() override { record("configureAutoUpdateValues"); }
    void setAutomaticallyInstallKivoraUpdates(bool on) override {
        // Only the line is kept: after a call with true, automaticallyInstallKivoraUpdates still
        // answers its table entry, or false.
        record("setAutomaticallyInstallKivoraUpdates " + flag(on));
    }
    void setDownloadUpdatesInBackground(bool on) override { record("setDownloadUpdatesInBackground " + flag(on)); }
    // "requiresUpdateBlockingUntilInterval 30"; answers the table's entry.
    bool requiresUpdateBlockingUntilInterval(double seconds) override {
        // The number is formatted with fmt and not std::to_string, which would write 30 as
        // "30.000000" and break a match on the line.
        record(fmt::format("requiresUpdateBlockingUntilInterval {}", seconds));
        return answerOf("requiresUpdateBlockingUntilInterval", false);
    }
    std::optional<platform::Value> migrationInlineUpdateProduct() const override {
        return answerOf("migrationInlineUpdateProduct", std::optional<platform::Value>());
    }
    bool needsToShowSLAForMigrationInlineUpdateProduct() const override {
        return answerOf("needsToShowSLAForMigrationInlineUpdateProduct", false);
    }

private:
    // Atomic because the setter and the question may run on different threads without a lock.
    std::atomic<bool> templateMigration_{false};
};

}  // namespace fakes
