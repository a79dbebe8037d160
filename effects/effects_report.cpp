#include "effects/effects_report.h"

#include "platform/win32.h"

void effectsReportOnce(bool& reported, const char* text) {
    if (reported) return;
    reported = true;
    OutputDebugStringA(text);
}
