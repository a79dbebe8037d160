#include "platform/linux/registry_tree.h"
#include "platform/win32.h"
#include "tests/fuzz/fuzz_input.h"

#include <string>

namespace {

// The save leaves its lock file beside the input.
struct RegistryFuzzCleanup {
    ~RegistryFuzzCleanup() {
        if (fuzzInputPath[0] != '\0') std::remove((std::string(fuzzInputPath) + ".lock").c_str());
    }
};

RegistryFuzzCleanup registryCleanup;
FuzzInputCleanup cleanup;

// A new value in every key: inserted into each section, or a new section
// for a key the file names only as a parent.
void addToEveryKey(RegistryKey& key, RegistryChanges& changes) {
    static const char name[] = "added by the fuzzer";
    static const BYTE data[] = {1, 2, 3, 4};
    if (registryFindValue(key, name) == nullptr) {
        registryPutValue(key, name, REG_DWORD, data, sizeof data);
        changes.setValues.emplace_back(&key, name);
    }
    for (auto& child : key.children) addToEveryKey(*child, changes);
}

void changeEverything(RegistryKey& key, RegistryChanges& changes) {
    if (key.parent != nullptr) changes.createdKeys.push_back(&key);
    for (const RegistryValue& value : key.values) changes.setValues.emplace_back(&key, value.name);
    for (auto& child : key.children) changeEverything(*child, changes);
}

bool sameTree(const RegistryKey& a, const RegistryKey& b) {
    if (a.values.size() != b.values.size() || a.children.size() != b.children.size()) return false;
    for (const RegistryValue& value : a.values) {
        const RegistryValue* other = registryFindValue(const_cast<RegistryKey&>(b), value.name);
        if (other == nullptr || other->type != value.type || other->data != value.data) return false;
    }
    for (const auto& child : a.children) {
        const RegistryKey* other = registryFindChild(b, child->name);
        if (other == nullptr || !sameTree(*child, *other)) return false;
    }
    return true;
}

}  // namespace

// Loads the file, saves every key and value it gave over it (as a process
// that changed them all would) and loads it again: the keys and values must
// be the same, and the file must stay one the reader accepts. The same for
// the text of the tree alone, and for a new value added to every key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzWriteInput(data, size);
    RegistryKey first;
    if (registryFileLoad(path, first) != RegistryLoad::Loaded) __builtin_trap();
    RegistryChanges changes;
    changeEverything(first, changes);

    bool saved = registryFileSave(path, changes);
    RegistryKey second;
    if (registryFileLoad(path, second) != RegistryLoad::Loaded) __builtin_trap();
    if (saved && !sameTree(first, second)) __builtin_trap();

    std::string alone = registryTextApply(std::string_view(), changes);
    if (alone.size() > registryMaxFileSize) __builtin_trap();
    RegistryKey third;
    registryTextLoad(alone, third, std::string());
    if (!sameTree(first, third)) __builtin_trap();

    RegistryChanges added;
    addToEveryKey(first, added);
    RegistryKey fourth;
    registryTextLoad(registryTextApply(std::string_view(reinterpret_cast<const char*>(data), size), added), fourth,
                     std::string());
    if (!sameTree(first, fourth)) __builtin_trap();
    return 0;
}
