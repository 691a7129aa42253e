#pragma once
// What a stand-in service program says: its usage and its failures on
// standard error, each failure prefixed with the program's name, "ready" on
// standard output once it serves (whoever started it waits for that line),
// and, in a sandbox, its log in the sandbox's log file.

#include <string>

class ServiceOutput {
public:
    ServiceOutput(std::string program, std::string usage);

    // Prints the usage; answers the exit status for bad arguments (2).
    int usageError() const;
    // Prints "<program>: <message>"; answers the exit status for a program
    // that cannot serve (1).
    int failure(const std::string& message) const;

    static void announceReady();
    // In a sandbox, logs to the root's "/var/log/arvenel/arvenel.log".
    // `onlyIfWritable` is for a program that gave up root and may no longer
    // be allowed to write it.
    static void logToSandboxFile(bool onlyIfWritable = false);

private:
    std::string program_;
    std::string usage_;
};
