/*
 * Answers questions about beta enrolment from a property list and simulates enrolling. The queries
 * look up one key each and fall back to a default when it is missing or unusable. Both public
 * enrolment calls reduce their argument to a small dictionary and pass it to enroll(), which does
 * the rest on the utility queue.
 */
#include "platform/beta/BetaProgramService.h"

#include "platform/actions/ActionLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/fs/CachedPropertyListFile.h"
#include "platform/fs/Root.h"

#include <charconv>

namespace platform::beta {
namespace {

std::shared_ptr<const Value> script() {
    // Static, so that what the reader has cached lasts from one call to the next.
    static fs::CachedPropertyListFile file({.noFollow = false, .rootType = Value::Type::Dictionary});
    return file.read(BetaProgramService::scriptPath()).value;
}

}  // namespace

std::filesystem::path BetaProgramService::scriptPath() {
    return fs::underRoot("/var/lib/arvenel/services/beta.plist");
}

std::optional<std::string> BetaProgramService::currentProgram() {
    // `facts` must stay in scope while `program` is used, since that pointer leads into the
    // dictionary it owns.
    auto facts = script();
    const Value* program = facts ? facts->find("CurrentProgram") : nullptr;
    if (!program || !program->stringValue() || program->stringValue()->empty()) return std::nullopt;
    return *program->stringValue();
}

std::int64_t BetaProgramService::currentProgramNumber() {
    auto facts = script();
    const Value* program = facts ? facts->find("CurrentProgram") : nullptr;
    if (!program) return 0;
    if (auto number = wholeNumber(*program)) return *number;
    const std::string* text = program->stringValue();
    std::int64_t number = 0;
    if (!text || text->empty()) return 0;
    // The whole text has to be a number: "42" gives 42, while "42b" stops before the b and gives
    // 0, as does a number too large for 64 bits.
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    return error == std::errc() && end == text->data() + text->size() ? number : 0;
}

bool BetaProgramService::isEnrolled() {
    auto facts = script();
    const Value* enrolled = facts ? facts->find("Enrolled") : nullptr;
    return enrolled && enrolled->truthValue();
}

void BetaProgramService::enrollWithManagementToken(const Secret& token, Completion completion) {
    enroll({{"tokenGiven", Value(!token.empty())}}, std::move(completion));
}

void BetaProgramService::enrollInProgram(const std::string& program, Completion completion) {
    enroll({{"program", Value(program)}}, std::move(completion));
}

void BetaProgramService::enroll(Dictionary details, Completion completion) {
    // The completion is called without a check on every path, so callers must pass one that is not
    // empty.
    DispatchQueue::global(QoS::Utility)->async([details = std::move(details), completion = std::move(completion)] {
        auto facts = script();
        const Value* code = facts ? facts->find("EnrollmentError") : nullptr;
        // The scripted failure is tested before recording, so an enrolment that fails this way
        // leaves no entry in the action log.
        if (auto number = code ? wholeNumber(*code) : std::nullopt) {
            completion(Error(kErrorDomain, *number));
            return;
        }
        if (!actions::ActionLog::record("betaEnrollment", details)) {
            completion(Error(kErrorDomain, 1));
            return;
        }
        completion(std::nullopt);
    });
}

}  // namespace platform::beta
