// The registry tree in memory, its file's text (registry_text.cpp) and the
// file on disk (registry_file.cpp), shared by the registry sources.
#pragma once

#include "platform/win32.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct RegistryValue {
    std::string name;  // empty for the key's default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct RegistryKey {
    std::string name;  // as first created; compared without regard to case
    std::string keyClass;
    bool isVolatile = false;  // never written to the file
    int depth = 0;            // HKEY_CURRENT_USER is 0
    RegistryKey* parent = nullptr;
    std::vector<RegistryValue> values;
    std::vector<std::unique_ptr<RegistryKey>> children;
};

// As on Windows; it also bounds the recursion over the tree.
constexpr int registryMaxDepth = 512;

// The largest file the reader loads and the writer writes, counting the
// lines kept as they were: what one run writes, the next one can read.
constexpr size_t registryMaxFileSize = 16 * 1024 * 1024;

// The one root key the file keeps.
inline constexpr char registryRootName[] = "HKEY_CURRENT_USER";

// What this process changed since its last save. Only these reach the file;
// everything else in it, other programs' changes included, stays as it is
// on disk at the time of the save.
struct RegistryChanges {
    std::vector<RegistryKey*> createdKeys;                        // parents before children
    std::vector<std::pair<RegistryKey*, std::string>> setValues;  // each key and name once
    bool empty() const { return createdKeys.empty() && setValues.empty(); }
};

RegistryKey* registryFindChild(const RegistryKey& key, std::string_view name);
RegistryKey& registryAddChild(RegistryKey& key, std::string_view name);
RegistryValue* registryFindValue(RegistryKey& key, std::string_view name);
void registryPutValue(RegistryKey& key, std::string_view name, DWORD type, const BYTE* data, size_t size);

// Where HKEY_CURRENT_USER is kept; empty when no home folder can be found.
std::string registryFilePath();

enum class RegistryLoad { Loaded, Missing, Unreadable };

// Replaces root's contents with the file's. Lines that are not understood
// leave nothing in the tree; the first few are reported on the debug output
// with the file and line number, the rest as one count.
RegistryLoad registryFileLoad(const std::string& path, RegistryKey& root);

// The same for a file's bytes; source names it in the reports (empty: quiet).
void registryTextLoad(std::string_view bytes, RegistryKey& root, const std::string& source);

// A file's bytes with the changes applied: every line stays in place byte
// for byte except the lines of changed values, which are rewritten where
// they are; new values go to the end of their key's section, new keys to
// the end of the file. The values are read from the changed keys.
std::string registryTextApply(std::string_view bytes, const RegistryChanges& changes);

// Applies the changes to the file as it is on disk, under the lock file
// beside it, through one fixed temporary file in the folder of the file (of
// its target when it is a symbolic link) and a rename, so that the file is
// always either the old or the new one. False, with one debug-output line,
// when that fails; the file is then left as it was.
bool registryFileSave(const std::string& path, const RegistryChanges& changes);

// Why the last save failed, in a person's words.
const std::string& registryFileLastFailure();
// The file or folder it failed on (the settings file, its lock, its
// temporary file, a folder on the way); empty when there is none.
const std::string& registryFileLastFailurePath();
// How many failures have been written to the debug output so far.
unsigned registryFileFailureReports();
// Whether it failed for want of space (full disk, size limits).
bool registryFileLastFailureWasSpace();
