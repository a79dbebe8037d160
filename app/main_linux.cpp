// The Linux entry: hands the arguments to the shell and runs it.
#include <algorithm>
#include <cstdint>

#include "app/saver.h"

int main(int argc, char** argv) {
    // The argument count is kept in a signed byte; more than 127 arguments
    // are never needed, only the first is looked at.
    argumentList.count = static_cast<int8_t>(std::clamp(argc, 0, 127));
    argumentList.strings = argv;
    char noCommandLine[] = "";
    return saverMain(nullptr, nullptr, noCommandLine, SW_SHOWDEFAULT);
}
