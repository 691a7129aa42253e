/*
 * Starts a program through the subprocess layer and sorts its result into text or no answer. The
 * two shorter overloads forward to the full one, which hands over the input, waits, passes on the
 * exit status, and then tests for error output and for truncation before it decodes. The helpers
 * check text strictly as UTF-8 and format the argument list for the log. An empty output is valid
 * text, so it is answered as an empty string and not as nothing.
 */
#include "app/system/HXTaskRunning.h"

#include "app/panes/HXLogManager.h"
#include "platform/foundation/Value.h"
#include "platform/process/Subprocess.h"

namespace {

constexpr const char* kRun =
    "+[HXTaskRunning getOutputForLaunchedTaskWithPath:arguments:writingStandardIn:returningError:]";

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool isValidUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        std::size_t length = 0;
        // The range allowed for the second byte, narrowed below for four lead bytes. E0 80 80
        // would be an overlong form, so E0 needs at least A0; ED A0 80 would be the surrogate
        // U+D800, so ED stops at 9F; F4 90 80 80 would be U+110000, so F4 stops at 8F.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // Leads start at C2 because C0 and C1 could only encode values below 80 in overlong
            // form; they fall to the last branch, as do stray continuation bytes.
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // Must come before the reads that follow: a text ending in E2 82 has length 3 with two
        // bytes left and is refused here.
        if (i + length > size) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

std::optional<std::string> decodeUtf8(std::string bytes) {
    if (!isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

// The argument list as a log line shows a list.
std::string describeArguments(const std::vector<std::string>& arguments) {
    platform::Array list;
    for (const std::string& argument : arguments) list.emplace_back(argument);
    return platform::Value(std::move(list)).description();
}

}  // namespace

std::optional<std::string> HXTaskRunning::getOutputForLaunchedTaskWithPath(const std::string& path,
                                                                           const std::vector<std::string>& arguments) {
    return getOutputForLaunchedTaskWithPath(path, arguments, std::nullopt, nullptr);
}

std::optional<std::string> HXTaskRunning::getOutputForLaunchedTaskWithPath(const std::string& path,
                                                                           const std::vector<std::string>& arguments,
                                                                           std::int32_t* returningError) {
    return getOutputForLaunchedTaskWithPath(path, arguments, std::nullopt, returningError);
}

std::optional<std::string> HXTaskRunning::getOutputForLaunchedTaskWithPath(
    const std::string& path, const std::vector<std::string>& arguments,
    const std::optional<std::string>& writingStandardIn, std::int32_t* returningError) {
    platform::process::SubprocessOptions options;
    options.standardInput = writingStandardIn;
    platform::Error error;
    auto result = platform::process::Subprocess::run(path, arguments, options, &error);
    if (!result) {
        HXLOGF_AT(kRun, "{} raised an exception : {}.", path, error.localizedDescription());
        return std::nullopt;
    }
    // Written before the checks below, so the caller learns the status even when the answer is
    // nothing. If the program could not be run, the caller's variable keeps its old value.
    if (returningError) *returningError = result->exitStatus;

    if (result->exitStatus != 0 && !result->standardError.empty()) {
        // Error output that is not UTF-8 is logged as "(null)"; the raw bytes never reach the log.
        auto errorText = decodeUtf8(std::move(result->standardError));
        HXLOGF_AT(kRun, "Error running {} {}: {}", path, describeArguments(arguments),
                  errorText ? *errorText : std::string("(null)"));
        return std::nullopt;
    }
    if (result->outputTruncated) {
        // Part of the output was dropped: answering the rest as the program's
        // output would be wrong.
        HXLOGF_AT(kRun, "{} raised an exception : {}.", path,
                  fmt::format("standard output larger than {} bytes", options.maxOutputBytes));
        return std::nullopt;
    }
    return decodeUtf8(std::move(result->standardOutput));
}
