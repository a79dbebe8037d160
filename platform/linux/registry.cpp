#include "platform/linux/registry.h"

#include "platform/linux/names.h"
#include "platform/linux/registry_tree.h"
#include "platform/registry_location.h"

#include <cstdio>
#include <cstring>

namespace {

// Key names are limited as on Windows; values are capped so that one bad
// call cannot blow up the settings file.
constexpr size_t registryMaxKeyName = 255;
constexpr size_t registryMaxValueName = 16383;
constexpr DWORD registryMaxValueSize = 1024 * 1024;

// The access is what the caller asked for when opening; later calls test it, so two handles on one
// key can have different rights.
struct RegistryHandle {
    RegistryKey* key = nullptr;  // null: slot free
    REGSAM access = 0;
};

struct RegistryState {
    RegistryKey root;
    bool loaded = false;
    bool isVolatile = false;
    std::string path;
    // Handles carry the epoch, so that handles from before a reset are
    // recognised as stale instead of pointing into a freed tree.
    uint32_t epoch = 1;
    std::vector<RegistryHandle> handles;
    // Written when a key is closed or flushed, as one atomic save.
    RegistryChanges changes;
    // A failed save and whether anything changed since: a close with nothing
    // new gives the same answer without trying again, so that one settings
    // save (values, flush, close, the parent's close) waits for the lock
    // and reports once.
    LSTATUS failedSave = ERROR_SUCCESS;
    bool changedSinceFailure = false;
};

// Built at the first call, so it is ready even for a caller that runs during static
// initialisation.
RegistryState& registryState() {
    static RegistryState state;
    return state;
}

// A handle is the epoch's low 10 bits above a 20-bit slot number counted from 1: epoch 1 with the
// first slot gives 0x100001. The largest, 0x3FFFFFFF, stays below the predefined keys, which start
// at 0x80000000.
constexpr uintptr_t registryEpochShift = 20;
constexpr uintptr_t registrySlotMask = (uintptr_t(1) << registryEpochShift) - 1;
constexpr uint32_t registryEpochMask = 0x3FF;  // keeps handles clear of the predefined keys

LSTATUS registryEnsureLoaded() {
    RegistryState& state = registryState();
    if (state.loaded) return ERROR_SUCCESS;
    state.path = registryFilePath();
    // An unreadable file is retried at the next call; it is never
    // overwritten, since that would lose what it holds.
    if (registryFileLoad(state.path, state.root) == RegistryLoad::Unreadable) return ERROR_ACCESS_DENIED;
    // Reached for every load result but Unreadable; from then on the file is not read again until
    // a reset.
    state.loaded = true;
    return ERROR_SUCCESS;
}

// The open key behind a handle. HKEY_CURRENT_USER reads the file first.
LSTATUS registryResolve(HKEY key, RegistryHandle& scratch, RegistryHandle*& out) {
    RegistryState& state = registryState();
    out = nullptr;
    // The predefined key has no slot, so it borrows the caller's scratch entry with full access;
    // scratch has to live as long as out is used.
    if (key == HKEY_CURRENT_USER) {
        LSTATUS loaded = registryEnsureLoaded();
        if (loaded != ERROR_SUCCESS) return loaded;
        scratch.key = &state.root;
        scratch.access = KEY_ALL_ACCESS;
        out = &scratch;
        return ERROR_SUCCESS;
    }
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    uintptr_t slot = value & registrySlotMask;
    // A null handle fails on slot 0. Predefined keys other than HKEY_CURRENT_USER fail too, as
    // their upper bits exceed any epoch.
    if (slot == 0 || (value >> registryEpochShift) != (state.epoch & registryEpochMask)) return ERROR_INVALID_HANDLE;
    if (slot > state.handles.size() || state.handles[slot - 1].key == nullptr) return ERROR_INVALID_HANDLE;
    // Points into the table, which may move when a handle is added: callers take what they need
    // from it before calling registryOpenHandle.
    out = &state.handles[slot - 1];
    return ERROR_SUCCESS;
}

// Takes the first free slot, so the number of a closed handle can come back for another key within
// the same epoch.
HKEY registryOpenHandle(RegistryKey* key, REGSAM access) {
    RegistryState& state = registryState();
    size_t slot = 0;
    while (slot < state.handles.size() && state.handles[slot].key != nullptr) ++slot;
    if (slot == state.handles.size()) {
        // The slot number plus one has to fit in 20 bits, which limits the table to 1048575 open
        // handles.
        if (slot >= registrySlotMask) return nullptr;
        state.handles.emplace_back();
    }
    state.handles[slot] = RegistryHandle{key, access};
    uintptr_t value = (uintptr_t(state.epoch & registryEpochMask) << registryEpochShift) | (slot + 1);
    return reinterpret_cast<HKEY>(value);
}

// Names end up as lines of the settings file, so no control characters.
bool registryNameIsValid(std::string_view name, size_t maxLength) {
    if (name.size() > maxLength) return false;
    // Without the cast, bytes above 0x7F, as in UTF-8 names, would be negative where char is
    // signed and be refused as control characters.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

void registryReportBadName(const char* function, const char* what) {
    char message[160];
    std::snprintf(message, sizeof message, "%s: %s with control characters or too long\n", function, what);
    OutputDebugStringA(message);
}

// Splits "a\b\c" into its parts. Empty parts (doubled or trailing
// separators) are passed over.
template <typename Visit>
bool registryEachPart(std::string_view path, Visit visit) {
    // An empty path visits nothing and succeeds, which is how opening "" yields the key itself.
    // The walk ends at the first part that visit refuses, and false is returned.
    while (!path.empty()) {
        size_t separator = path.find('\\');
        std::string_view part = path.substr(0, separator);
        if (!part.empty() && !visit(part)) return false;
        if (separator == std::string_view::npos) break;
        path.remove_prefix(separator + 1);
    }
    return true;
}

// Saves what changed since the last save; on failure the changes stay in
// memory, this run goes on with them and the next save tries again.
// retry: a flush, which always tries; a close tries only when something
// changed since a failed save.
LSTATUS registrySave(bool retry) {
    RegistryState& state = registryState();
    if (state.isVolatile || state.changes.empty()) return ERROR_SUCCESS;
    if (!retry && state.failedSave != ERROR_SUCCESS && !state.changedSinceFailure) return state.failedSave;
    state.changedSinceFailure = false;
    if (!registryFileSave(state.path, state.changes)) {
        state.failedSave = registryFileLastFailureWasSpace() ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
        return state.failedSave;
    }
    state.failedSave = ERROR_SUCCESS;
    state.changes = RegistryChanges();
    return ERROR_SUCCESS;
}

void registryNoteValue(RegistryKey& key, std::string_view name) {
    RegistryState& state = registryState();
    if (state.isVolatile || key.isVolatile) return;
    state.changedSinceFailure = true;
    for (const auto& [changedKey, changedName] : state.changes.setValues)
        if (changedKey == &key && namesEqualNoCase(changedName, name)) return;
    state.changes.setValues.emplace_back(&key, std::string(name));
}

}  // namespace


RegistryKey* registryFindChild(const RegistryKey& key, std::string_view name) {
    for (const auto& child : key.children)
        if (namesEqualNoCase(child->name, name)) return child.get();
    return nullptr;
}

// Does not look for an existing child of that name; the caller has to do so first. The new key
// inherits the volatile mark, so what is made below a volatile key stays out of the file too.
RegistryKey& registryAddChild(RegistryKey& key, std::string_view name) {
    key.children.push_back(std::make_unique<RegistryKey>());
    RegistryKey& child = *key.children.back();
    child.name.assign(name);
    child.isVolatile = key.isVolatile;
    child.depth = key.depth + 1;
    child.parent = &key;
    return child;
}

RegistryValue* registryFindValue(RegistryKey& key, std::string_view name) {
    for (RegistryValue& value : key.values)
        if (namesEqualNoCase(value.name, name)) return &value;
    return nullptr;
}

// An existing value keeps the spelling of its name and has its type and data replaced. Null data
// is fine with size 0.
void registryPutValue(RegistryKey& key, std::string_view name, DWORD type, const BYTE* data, size_t size) {
    RegistryValue* value = registryFindValue(key, name);
    if (value == nullptr) {
        key.values.emplace_back();
        value = &key.values.back();
        value->name.assign(name);
    }
    value->type = type;
    value->data.assign(data, data + size);
}

// Changes noted before this is turned on are kept, and can be saved once it is off again.
void registrySetVolatile(bool isVolatile) { registryState().isVolatile = isVolatile; }

void registryReset() {
    RegistryState& state = registryState();
    state.root = RegistryKey();
    state.loaded = false;
    state.path.clear();
    state.handles.clear();
    state.changes = RegistryChanges();
    state.failedSave = ERROR_SUCCESS;
    state.changedSinceFailure = false;
    ++state.epoch;
    if ((state.epoch & registryEpochMask) == 0) ++state.epoch;
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    (void)options;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    RegistryHandle scratch;
    RegistryHandle* base = nullptr;
    if (LSTATUS status = registryResolve(key, scratch, base); status != ERROR_SUCCESS) return status;
    RegistryKey* found = base->key;
    // A missing part sets found to null and ends the walk, so the null is never followed. A null
    // subkey counts as an empty path and gives another handle on the same key.
    bool exists = registryEachPart(subKey != nullptr ? subKey : "", [&](std::string_view part) {
        found = registryFindChild(*found, part);
        return found != nullptr;
    });
    if (!exists) return ERROR_FILE_NOT_FOUND;
    HKEY handle = registryOpenHandle(found, access);
    if (handle == nullptr) return ERROR_OUTOFMEMORY;
    *result = handle;
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
    (void)security;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (subKey == nullptr || reserved != 0) return ERROR_INVALID_PARAMETER;
    std::string_view className = keyClass != nullptr ? keyClass : "";
    bool namesValid = registryNameIsValid(className, 32767) &&
                      registryEachPart(subKey, [](std::string_view part) {
                          return registryNameIsValid(part, registryMaxKeyName);
                      });
    if (!namesValid) {
        registryReportBadName("RegCreateKeyExA", "key name or class");
        return ERROR_INVALID_PARAMETER;
    }
    RegistryHandle scratch;
    RegistryHandle* base = nullptr;
    if (LSTATUS status = registryResolve(key, scratch, base); status != ERROR_SUCCESS) return status;

    int parts = 0;
    registryEachPart(subKey, [&parts](std::string_view) {
        ++parts;
        return true;
    });
    if (base->key->depth + parts > registryMaxDepth) {
        OutputDebugStringA("RegCreateKeyExA: key path too deep\n");
        return ERROR_INVALID_PARAMETER;
    }
    RegistryKey* at = base->key;
    RegistryKey* firstCreated = nullptr;
    bool mayCreate = (base->access & KEY_CREATE_SUB_KEY) != 0;
    bool allowed = registryEachPart(subKey, [&](std::string_view part) {
        RegistryKey* child = registryFindChild(*at, part);
        if (child == nullptr) {
            if (!mayCreate) return false;
            child = &registryAddChild(*at, part);
            if (firstCreated == nullptr) firstCreated = child;
        }
        at = child;
        return true;
    });
    if (!allowed) return ERROR_ACCESS_DENIED;
    bool created = firstCreated != nullptr;
    if (created) {
        // The class and the volatile option belong to the key asked for, not
        // to the parents made on the way: a volatile "Software" would take
        // every later key below it out of the file.
        at->keyClass.assign(className);
        if ((options & REG_OPTION_VOLATILE) != 0) at->isVolatile = true;
        // Written with the values, when the key is closed or flushed.
        if (!registryState().isVolatile) {
            std::vector<RegistryKey*> made;
            for (RegistryKey* key = at; key != firstCreated->parent; key = key->parent)
                if (!key->isVolatile) made.push_back(key);
            registryState().changes.createdKeys.insert(registryState().changes.createdKeys.end(), made.rbegin(),
                                                       made.rend());
            registryState().changedSinceFailure = true;
        }
    }
    HKEY handle = registryOpenHandle(at, access);
    if (handle == nullptr) return ERROR_OUTOFMEMORY;
    *result = handle;
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize) {
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
    RegistryHandle scratch;
    RegistryHandle* base = nullptr;
    if (LSTATUS status = registryResolve(key, scratch, base); status != ERROR_SUCCESS) return status;
    if ((base->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // A null name means the value with the empty name.
    RegistryValue* value = registryFindValue(*base->key, valueName != nullptr ? valueName : "");
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    if (type != nullptr) *type = value->type;
    DWORD size = static_cast<DWORD>(value->data.size());
    if (data != nullptr) {
        // The type has been given by now, and the needed size is too: 5 bytes asked for with room
        // for 3 sets the size to 5 and copies nothing. With null data the call just reports the
        // size.
        if (*dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        // An empty vector may return a null pointer, which memcpy does not accept even for 0
        // bytes.
        if (size > 0) std::memcpy(data, value->data.data(), size);
    }
    if (dataSize != nullptr) *dataSize = size;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
    if (reserved != 0 || (data == nullptr && dataSize > 0)) return ERROR_INVALID_PARAMETER;
    std::string_view name = valueName != nullptr ? valueName : "";
    if (!registryNameIsValid(name, registryMaxValueName) || dataSize > registryMaxValueSize) {
        registryReportBadName("RegSetValueExA", "value name or data");
        return ERROR_INVALID_PARAMETER;
    }
    RegistryHandle scratch;
    RegistryHandle* base = nullptr;
    if (LSTATUS status = registryResolve(key, scratch, base); status != ERROR_SUCCESS) return status;
    if ((base->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // The bytes are stored as given; no terminator is added to a string. The change is visible to
    // queries at once, but reaches the file only at a close or flush.
    registryPutValue(*base->key, name, type, data, dataSize);
    registryNoteValue(*base->key, name);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER) return registrySave(false);
    RegistryHandle scratch;
    RegistryHandle* handle = nullptr;
    if (LSTATUS status = registryResolve(key, scratch, handle); status != ERROR_SUCCESS) return status;
    *handle = RegistryHandle{};
    return registrySave(false);
}

LSTATUS RegFlushKey(HKEY key) {
    RegistryHandle scratch;
    RegistryHandle* handle = nullptr;
    if (LSTATUS status = registryResolve(key, scratch, handle); status != ERROR_SUCCESS) return status;
    return registrySave(true);
}

std::string registryLocation() {
    // After a failed save, the file it failed on: the lock or the temporary
    // file are not the settings file.
    const std::string& failed = registryFileLastFailurePath();
    if (!registryFileLastFailure().empty() && !failed.empty()) return failed;
    std::string path = registryFilePath();
    return path.empty() ? std::string("the settings file (no home folder found)") : path;
}

unsigned registryFailureReports() { return registryFileFailureReports(); }

std::string registryFailureReason(LSTATUS status) {
    const std::string& reason = registryFileLastFailure();
    // A recorded file failure takes precedence over the status, which is put into words only when
    // there is none.
    if (!reason.empty()) return reason;
    switch (status) {
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_DISK_FULL:
        return "the disk is full";
    case ERROR_INVALID_PARAMETER:
        return "invalid parameter";
    default:
        return "error " + std::to_string(status);
    }
}
