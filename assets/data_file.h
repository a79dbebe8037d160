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
// While on, a data file that is missing from its folder is looked for beside
// the program and then in the copy built into it (Windows; the catalogue
// turns it on for its loads). Each file's source goes to the debug output.
// VELTRANE_DATA_FALLBACK=0 in the environment keeps it off.
void dataFileUseFallback(bool on);
void dataFileClose(DataFile& file);

// "<what><path>" as one line of debug output.
void dataFileLine(const char* what, const char* path);
// "Couldn't read <kind> file: <path>", then, when problem is set, the
// problem indented on the next line.
void dataFileReport(const char* kind, const char* path, const char* problem);
// Data files reported so far (each once, however many of its problems), and
// the report lines, for programs that show them on standard error.
int dataFileProblemCount();
const char* dataFileProblemText();
// "The file is too short for <what> (<size> bytes)." into text.
const char* dataFileTooShort(char (&text)[96], const char* what, uint64_t size);
