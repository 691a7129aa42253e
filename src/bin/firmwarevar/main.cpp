// The firmware-variable tool: deletes a variable of the firmware-variable
// store under the machine root (ARVENEL_ROOT).
//
//   firmwarevar -d <name>
//
// Exit status: 0 when the variable is absent afterwards, 1 when it could not
// be deleted (invalid name, file error), 2 for a wrong command line.

#include "platform/firmware/FirmwareVariables.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "-d") {
        std::fprintf(stderr, "usage: %s -d <name>\n", argc > 0 ? argv[0] : "firmwarevar");
        return 2;
    }
    platform::Error error;
    if (!platform::FirmwareVariables::remove(argv[2], &error)) {
        std::fprintf(stderr, "cannot delete %s: %s\n", argv[2], error.description().c_str());
        return 1;
    }
    return 0;
}
