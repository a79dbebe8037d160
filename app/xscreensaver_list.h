// `veltrane --add-to-xscreensaver`: adds the saver to the `programs:` list of
// the user's ~/.xscreensaver. xscreensaver merges that list with the system's,
// so the one entry is all a user needs; a package may not change the
// system's list.
#pragma once

#include <string>

// The entry's command: "veltrane --root" when the program is the packaged
// /usr/bin/veltrane (xscreensaver finds it on its path and its settings
// description by that name), else the program's absolute path.
std::string xscreensaverCommand(const char* programPath);

enum XscreensaverEdit : int {
    XSCREENSAVER_ADDED = 0,    // *out holds the new text
    XSCREENSAVER_ALREADY,      // an entry runs veltrane already; *out untouched
    XSCREENSAVER_UNPARSABLE,   // *reason says why
};

// Adds `"Veltrane"  <command> \n` as the last entry of the programs:
// resource in text (a whole ~/.xscreensaver, empty for none), changing no
// other byte except a continuation backslash on the list's last line; a file
// without the resource gets one at its end.
XscreensaverEdit xscreensaverListAdd(const std::string& text, const std::string& command, std::string* out,
                                     std::string* reason);

// The whole option for the file at path (made when missing): one line on
// standard output when it is added or already there (exit code 0), one line
// on standard error saying why the file was left unchanged otherwise (1).
int xscreensaverAddToFile(const char* path, const std::string& command);

// $HOME/.xscreensaver (the password database's home without HOME).
std::string xscreensaverUserFile();
