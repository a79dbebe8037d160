/*
 * Keeps one flag per report kind, so a kind's text is sent once until the reset.
 */
#include "effects/effects_report.h"

#include "platform/win32.h"

namespace {
bool reported[EFFECTS_REPORT_COUNT] = {};
}

void effectsReportOnce(EffectsReport kind, const char* text) {
    if (reported[kind]) return;
    reported[kind] = true;
    OutputDebugStringA(text);
}

void effectsReportsReset() {
    for (bool& r : reported) r = false;
}
