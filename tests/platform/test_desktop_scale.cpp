// The dialogs' scale: Xft.dpi first, then GDK_SCALE, then QT_SCALE_FACTOR,
// then SDL's DPI; settings that are no positive number are passed over, and
// the result stays within 72 to 384.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/desktop_scale.h"

namespace {

// One row of the table: the four inputs in the order desktopScaleDpi takes them, then the result.
// A null pointer is a setting that is absent, an empty string one that is there but blank; both
// are passed over.
struct ScaleCase {
    const char* name;
    const char* resources;
    const char* gdk;
    const char* qt;
    float sdl;
    // The expected DPI. GDK and Qt give factors of 96, so 2 means 192 and 1.25 means 120, while
    // Xft.dpi and sdl count as DPI already. With nothing usable the answer is 96.
    float dpi;
};

class DesktopScale : public testing::TestWithParam<ScaleCase> {};

// Compares with a tolerance of a few float steps, so a product such as 1.25 * 96 need not match to
// the last bit.
TEST_P(DesktopScale, TakesTheFirstSettingThatHolds) {
    const ScaleCase& c = GetParam();
    EXPECT_FLOAT_EQ(desktopScaleDpi(c.resources, c.gdk, c.qt, c.sdl), c.dpi);
}

// Row names become the ends of the test names, so they must be unique and hold no spaces or
// dashes. In the last row 0.25 * 96 is 24, which the lower limit raises to 72.
INSTANTIATE_TEST_SUITE_P(
    Settings, DesktopScale,
    testing::Values(
        ScaleCase{"XftDpiWinsOverEverything", "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", "3", "1.5", 72,
                  192},
        ScaleCase{"XftDpiWithAFraction", "Xft.dpi: 144.5", nullptr, nullptr, 0, 144.5f},
        ScaleCase{"LastXftDpiCounts", "Xft.dpi:\t120\nXft.dpi:\t168\n", nullptr, nullptr, 0, 168},
        ScaleCase{"OtherResourcesAreNotXftDpi", "Xft.dpiX:\t300\nXcursor.dpi:\t300\n*dpi:\t300\n", nullptr, nullptr,
                  0, 96},
        ScaleCase{"GdkScaleWithoutXftDpi", "Xcursor.size:\t24\n", "2", "3", 72, 192},
        ScaleCase{"QtScaleFactor", nullptr, nullptr, "1.25", 72, 120},
        ScaleCase{"BadXftDpiFallsToGdk", "Xft.dpi:\tlarge\n", "2", nullptr, 0, 192},
        ScaleCase{"BadGdkFallsToQt", nullptr, "two", "2", 0, 192},
        ScaleCase{"ZeroAndNegativeArePassedOver", "Xft.dpi: 0\n", "-2", "0", 120, 120},
        ScaleCase{"SdlDpi", nullptr, nullptr, nullptr, 144, 144},
        ScaleCase{"NothingAtAll", nullptr, nullptr, nullptr, 0, 96},
        ScaleCase{"EmptyStrings", "", "", "", 0, 96},
        ScaleCase{"HugeIsCapped", "Xft.dpi: 1000\n", nullptr, nullptr, 0, 384},
        ScaleCase{"TinyIsRaised", nullptr, nullptr, "0.25", 0, 72}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

}  // namespace
