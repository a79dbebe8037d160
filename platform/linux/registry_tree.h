// The registry tree in memory and its file, shared by the registry sources.
#pragma once

#include "platform/win32.h"

#include <memory>
#include <string>
#include <string_view>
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
    std::vector<RegistryValue> values;
    std::vector<std::unique_ptr<RegistryKey>> children;
};

// As on Windows; it also bounds the recursion over the tree.
constexpr int registryMaxDepth = 512;

// ASCII case-insensitive, as the registry compares names.
bool registryNamesEqual(std::string_view a, std::string_view b);
RegistryKey* registryFindChild(const RegistryKey& key, std::string_view name);
RegistryKey& registryAddChild(RegistryKey& key, std::string_view name);
RegistryValue* registryFindValue(RegistryKey& key, std::string_view name);
void registryPutValue(RegistryKey& key, std::string_view name, DWORD type, const BYTE* data, size_t size);

// Where HKEY_CURRENT_USER is kept; empty when no home folder can be found.
std::string registryFilePath();

enum class RegistryLoad { Loaded, Missing, Unreadable };

// Replaces root's contents with the file's. A malformed line is skipped with
// a debug-output line naming the file and line number.
RegistryLoad registryFileLoad(const std::string& path, RegistryKey& root);

// The file's text for the tree (volatile keys left out).
std::string registryFileFormat(const RegistryKey& root);

// Writes the tree through a temporary file in the same folder and a rename,
// so that the file is always either the old or the new one. False, with a
// debug-output line, when that fails.
bool registryFileSave(const std::string& path, const RegistryKey& root);
