// Where OutputDebugStringA's text goes on hosts without a debugger channel.
// By default it is written, unbuffered, to standard error; a hook (tests)
// receives each text instead.
#pragma once

typedef void (*DebugOutputHook)(const char* text);

// null restores standard error. Has no effect on Windows, where
// OutputDebugStringA is the real one.
void debugOutputSetHook(DebugOutputHook hook);
