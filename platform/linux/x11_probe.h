// Whether an X server listens at a display name, told apart from whether it
// lets us in: a server that answers but refuses the connection (a wrong or
// missing XAUTHORITY) is not a display that "does not answer".
#pragma once

// True when a connection to the display's socket (the local one for ":N",
// TCP port 6000 + N on a host) is accepted; nothing is sent.
bool x11DisplayListens(const char* display);
