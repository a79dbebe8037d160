// The progress line.
#include <gtest/gtest.h>

#include <string>

#include "tools/record/record_progress.h"

namespace {

// Checks the whole progress line for frame counts and elapsed times that cover an empty,
// half-filled and full bar, an unknown rate and times above and below an hour.
TEST(RecordProgress, ShowsFramesRateAndTimeLeft) {
    // The time left is the remaining frames divided by the rate so far: 10 of 37253 frames in 1
    // second leaves 37243 frames at 10 fps, 3724 seconds, shown as 1:02:04. With no frames done
    // there is no rate, so dashes take its place.
    struct Case {
        int64_t done, total;
        double seconds;
        const char* expected;
    } cases[] = {
        {30, 60, 1.0, "[###############---------------] 30/60 frames  30.0 fps  0:01 left"},
        {0, 600, 0.0, "[------------------------------] 0/600 frames  0.0 fps  --:-- left"},
        {600, 600, 20.0, "[##############################] 600/600 frames  30.0 fps  0:00 left"},
        {100, 7300, 10.0, "[------------------------------] 100/7300 frames  10.0 fps  12:00 left"},
        // An hour and more shows the hours.
        {100, 36100, 10.0, "[------------------------------] 100/36100 frames  10.0 fps  1:00:00 left"},
        {10, 37253, 1.0, "[------------------------------] 10/37253 frames  10.0 fps  1:02:04 left"},
        {1, 3600001, 0.1, "[------------------------------] 1/3600001 frames  10.0 fps  100:00:00 left"},
        {1, 35991, 0.1, "[------------------------------] 1/35991 frames  10.0 fps  59:59 left"},
    };
    for (const Case& c : cases) {
        char line[160];
        recordProgressFormat(line, sizeof line, c.done, c.total, c.seconds);
        EXPECT_STREQ(line, c.expected);
    }
}

}  // namespace
