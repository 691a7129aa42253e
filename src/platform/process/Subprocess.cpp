#include "platform/process/Subprocess.h"

#include "platform/process/PipePump.h"
#include "platform/process/Spawn.h"
#include "platform/process/UniqueFd.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::process {
namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// A pipe whose ends are closed in the child at exec (the child gets only the
// copies made on its standard descriptors).
int makePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    pipe.read = UniqueFd(fds[0]);
    pipe.write = UniqueFd(fds[1]);
    return 0;
}

void recordStatus(int status, SubprocessResult& result) {
    if (WIFSIGNALED(status)) {
        result.terminatedBySignal = true;
        result.exitStatus = WTERMSIG(status);
    } else {
        result.exitStatus = WEXITSTATUS(status);
    }
}

void reap(pid_t child, SubprocessResult& result) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return;
    }
    recordStatus(status, result);
}

}  // namespace

std::optional<SubprocessResult> Subprocess::run(const std::string& path, const std::vector<std::string>& arguments,
                                                const SubprocessOptions& options, Error* error) {
    auto fail = [&](int code) -> std::optional<SubprocessResult> {
        if (error) *error = detail::spawnError(path, code);
        return std::nullopt;
    };
    if (int code = detail::checkCommand(path, arguments)) return fail(code);

    Pipe input, output, errors;
    if (int code = makePipe(input)) return fail(code);
    if (int code = makePipe(output)) return fail(code);
    if (int code = makePipe(errors)) return fail(code);
    // Our end of the input never blocks the loop that also reads the output.
    if (::fcntl(input.write.get(), F_SETFL, O_NONBLOCK) != 0) return fail(errno);

    pid_t child = -1;
    detail::SpawnOptions spawnOptions;
    spawnOptions.input = input.read.get();
    spawnOptions.output = output.write.get();
    spawnOptions.error = errors.write.get();
    if (int code = detail::spawn(path, arguments, spawnOptions, child)) return fail(code);
    // The child holds its copies; ours would keep the pipes from ending.
    input.read.reset();
    output.write.reset();
    errors.write.reset();

    SubprocessResult result;
    static const std::string kNoInput;
    PipePump pump(std::move(input.write), std::move(output.read), std::move(errors.read),
                  options.standardInput ? *options.standardInput : kNoInput, options.maxOutputBytes);
    pump.pump(result);
    reap(child, result);
    return result;
}

}  // namespace platform::process
