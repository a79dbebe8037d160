/* Prints the version information of a file as Explorer's Properties page
 * reads it: one "Name=value" line per field, "FileVersion#" from the fixed
 * part. Exit code 1 when the file has none. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

/* VerQueryValueA hands back pointers into data, not copies, so data must stay allocated until the
   last field is printed. */
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
    if (size == 0) {
        fprintf(stderr, "%s: no version information\n", argv[1]);
        return 1;
    }
    void* data = malloc(size);
    if (data == NULL || !GetFileVersionInfoA(argv[1], 0, size, data)) {
        fprintf(stderr, "%s: version information unreadable\n", argv[1]);
        /* Both failures end here; free accepts the null pointer of a failed malloc. */
        free(data);
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    /* The path "\\" asks for the fixed root block. Each of its 32-bit halves packs two numbers,
       high word first: 0x00010002 in dwFileVersionMS prints as 1.2. */
    if (VerQueryValueA(data, "\\", (void**)&fixed, &length) && length >= sizeof *fixed)
        printf("FileVersion#=%lu.%lu.%lu.%lu\n", (unsigned long)HIWORD(fixed->dwFileVersionMS),
               (unsigned long)LOWORD(fixed->dwFileVersionMS), (unsigned long)HIWORD(fixed->dwFileVersionLS),
               (unsigned long)LOWORD(fixed->dwFileVersionLS));
    static const char* const names[] = {"CompanyName", "FileDescription", "FileVersion", "ProductName",
                                        "ProductVersion", "OriginalFilename"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        char path[128];
        /* 040904b0 selects the US English, Unicode string table. A field that is not in that table
           prints no line, and the exit code stays 0. */
        snprintf(path, sizeof path, "\\StringFileInfo\\040904b0\\%s", names[i]);
        char* value = NULL;
        if (VerQueryValueA(data, path, (void**)&value, &length) && value != NULL) printf("%s=%s\n", names[i], value);
    }
    free(data);
    return 0;
}
