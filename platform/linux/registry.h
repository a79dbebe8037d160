// Controls of the registry that stands in for the Windows one.
//
// HKEY_CURRENT_USER lives in $XDG_CONFIG_HOME/veltrane/registry.reg
// (~/.config/veltrane/registry.reg when the variable is unset, empty or not
// an absolute path), in the text format of the Windows registry editor's
// exports. The file is read once per process, at the first registry call.
// Changes are written as the Windows registry writes them, lazily: when a
// key is closed or flushed, all of them in one atomic save that applies
// them to the file as it is on disk then (see registry_tree.h).
#pragma once

// While set, changes stay in memory and the file is never written: the
// recorder overrides settings for one run without touching the user's file.
void registrySetVolatile(bool isVolatile);

// Forgets the tree in memory and every open key handle (they become
// invalid), so that the next call reads the file again. For tests.
void registryReset();
