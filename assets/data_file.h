// Opening and reporting the data files, shared by the image and mesh readers.
// A data file is read only when it is a regular file, and opening it never
// waits: a FIFO or a device in the data folder would block an ordinary open
// (and so the saver) for ever.
#pragma once

#include <cstdint>
#include <cstdio>

struct DataFile {
    FILE* stream;         // null when the file cannot be read
    uint64_t size;        // in bytes, when stream is set
    const char* problem;  // why it cannot be read, when stream is null
};

DataFile dataFileOpen(const char* path);
void dataFileClose(DataFile& file);

// "<what><path>" as one line of debug output.
void dataFileLine(const char* what, const char* path);
// "Couldn't read <kind> file: <path>", then, when problem is set, the
// problem indented on the next line.
void dataFileReport(const char* kind, const char* path, const char* problem);
// "The file is too short for <what> (<size> bytes)." into text.
const char* dataFileTooShort(char (&text)[96], const char* what, uint64_t size);
