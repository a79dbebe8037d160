// One debugger line per kind of bad input, so a fault repeated every frame
// does not flood the output.
#pragma once

enum EffectsReport {
    EFFECTS_REPORT_SEED_SIZE,
    EFFECTS_REPORT_FEED_FIELD,
    EFFECTS_REPORT_PASS_FIELD,
    EFFECTS_REPORT_RIPPLE_FIELD,
    EFFECTS_REPORT_RIPPLE_INDEX,
    EFFECTS_REPORT_SPARK_INDEX,
    EFFECTS_REPORT_SPARK_RANGE,
    EFFECTS_REPORT_COUNT
};

void effectsReportOnce(EffectsReport kind, const char* text);
// Lets every line be written once more.
void effectsReportsReset();
