// libFuzzer inputs reach the readers as files: each input is written to one
// scratch file in /dev/shm (or /tmp), reused for every input of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/debug_output.h"

// The readers' reports are expected for most inputs and are not the
// fuzzer's concern. Each target is one file, so this is defined once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    debugOutputSetHook([](const char*) {});
    return 0;
}

// A plain array, so the path outlives every static destructor.
inline char fuzzInputPath[64];

inline const char* fuzzWriteInput(const uint8_t* data, size_t size) {
    if (fuzzInputPath[0] == '\0') {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::snprintf(fuzzInputPath, sizeof fuzzInputPath, "%s/veltrane-fuzz-%ld", folder, static_cast<long>(getpid()));
    }
    FILE* file = std::fopen(fuzzInputPath, "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);
    return fuzzInputPath;
}

// Removes the scratch file when the fuzzer exits normally.
struct FuzzInputCleanup {
    ~FuzzInputCleanup() {
        if (fuzzInputPath[0] != '\0') {
            std::remove(fuzzInputPath);
        }
    }
};
