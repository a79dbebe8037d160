// Why the host could not create a window, in words for the person who
// started the program.
#pragma once

// The reason the last CreateWindowExA returned null: which display was tried
// and what failed. Empty when no window has failed.
const char* hostWindowFailure();
