// One debugger line per kind of bad input, so a fault repeated every frame
// does not flood the output.
#pragma once

void effectsReportOnce(bool& reported, const char* text);
