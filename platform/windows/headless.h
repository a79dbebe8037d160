// The recorder's switch on Windows, where the saver's windows are real:
// while set, no monitors are reported, so the saver opens its one window
// (kept hidden by its caller) and no black covers.
#pragma once

void platformSetHeadless(bool headless);
bool platformHeadless();
