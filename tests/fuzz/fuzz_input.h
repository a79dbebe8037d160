// libFuzzer inputs reach the readers as files: each input is written to one
// scratch file in /dev/shm (or /tmp), reused for every input of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline const char* fuzzWriteInput(const uint8_t* data, size_t size) {
    static std::string path;
    if (path.empty()) {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path = std::string(folder) + "/veltrane-fuzz-" + std::to_string(getpid());
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);
    return path.c_str();
}

// Removes the scratch file when the fuzzer exits normally.
struct FuzzInputCleanup {
    ~FuzzInputCleanup() { std::remove(fuzzWriteInput(nullptr, 0)); }
};
