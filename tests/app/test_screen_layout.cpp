// Which window goes on which monitor: stand-in monitor lists, as SDL or
// EnumDisplayMonitors would give them.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "app/screen_layout.h"

namespace {

// One row of the table below. name becomes the last part of the test's name, so it must be unique
// in the table and made of letters, digits or underscores. An empty windows list means that the
// layout must return 0.
struct LayoutCase {
    std::string name;
    std::vector<DisplayRect> displays;
    int primary;
    // The expected windows, the drawing one first.
    std::vector<DisplayRect> windows;
};

// GoogleTest finds this by argument lookup and prints the case's name on a failure instead of its
// raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Argument lookup from inside GoogleTest doesn't reach this unnamed namespace, so the test
// compares with == under EXPECT_TRUE and prints the values through describe.
bool operator==(const DisplayRect& a, const DisplayRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Size first, then place: right1280 reads 1280x1024+1920+0. A negative place keeps its sign after
// the plus, as in 1280x1024+-1280+56.
std::string describe(const DisplayRect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

class ScreenLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ScreenLayout, PictureOnThePrimaryAndBlackOnEveryOtherMonitor) {
    const LayoutCase& c = GetParam();
    ScreenWindow out[screenMaxWindows];
    const int count = screenLayout(c.displays.data(), static_cast<int>(c.displays.size()), c.primary, out,
                                   screenMaxWindows);
    // Fatal on purpose: with a wrong count the loop would index past c.windows or read entries of
    // out that were not filled.
    ASSERT_EQ(count, static_cast<int>(c.windows.size()));
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(out[i].rect == c.windows[i]) << "window " << i << " is " << describe(out[i].rect) << ", expected "
                                                 << describe(c.windows[i]);
        EXPECT_EQ(out[i].draws, i == 0) << "window " << i;
    }
}

const DisplayRect left1920{0, 0, 1920, 1080};
const DisplayRect right1280{1920, 0, 1280, 1024};
// Windows puts the primary at 0,0 and the others around it, at negative
// places too; X puts the primary anywhere.
const DisplayRect leftOfPrimary{-1280, 56, 1280, 1024};
const DisplayRect abovePrimary{0, -1200, 1600, 1200};
const DisplayRect primaryRight{2560, 0, 1920, 1200};
const DisplayRect portrait{0, 0, 1080, 1920};

// The expected order is the drawing monitor, then the rest in list order. Overlap decides who is
// left out: a monitor starting at x 1900 shares 20 columns with one that ends at 1920 and gets no
// window, while one starting at y 1080 only touches the edge and does. In the huge case x + w is
// INT_MAX - 10 + INT_MAX, more than an int holds, so the overlap test must not add them as ints.
INSTANTIATE_TEST_SUITE_P(
    Monitors, ScreenLayout,
    ::testing::Values(
        LayoutCase{"OneMonitor", {{0, 0, 1280, 800}}, 0, {{0, 0, 1280, 800}}},
        LayoutCase{"TwoSideBySidePrimaryFirst", {left1920, right1280}, 0, {left1920, right1280}},
        LayoutCase{"PrimaryListedSecondAndNotAtTheOrigin", {portrait, primaryRight}, 1, {primaryRight, portrait}},
        LayoutCase{"OthersAtNegativePlaces",
                   {leftOfPrimary, {0, 0, 2560, 1440}, abovePrimary},
                   1,
                   {{0, 0, 2560, 1440}, leftOfPrimary, abovePrimary}},
        LayoutCase{"MirroredMonitorGetsNoBlackWindowOverThePicture", {left1920, left1920, right1280}, 0,
                   {left1920, right1280}},
        LayoutCase{"PartlyOverlappingMonitorIsLeftAlone", {left1920, {1900, 0, 1280, 1024}}, 0, {left1920}},
        LayoutCase{"MonitorsThatOnlyTouchAreBothCovered", {left1920, {0, 1080, 1920, 1080}}, 0,
                   {left1920, {0, 1080, 1920, 1080}}},
        LayoutCase{"PrimaryOutOfRangeFallsBackToTheFirst", {left1920, right1280}, 7, {left1920, right1280}},
        LayoutCase{"NegativePrimaryFallsBackToTheFirst", {left1920, right1280}, -1, {left1920, right1280}},
        LayoutCase{"PrimaryWithoutAreaGivesThePictureToTheNext", {{0, 0, 0, 0}, right1280, left1920}, 0,
                   {right1280, left1920}},
        LayoutCase{"NoMonitorsNoWindows", {}, 0, {}},
        LayoutCase{"OnlyEmptyMonitorsNoWindows", {{0, 0, 0, 1080}, {5, 5, 1920, -1}}, 0, {}},
        LayoutCase{"HugeRectanglesDoNotOverflow", {{INT_MAX - 10, 0, INT_MAX, 100}, {0, 0, 100, 100}}, 1,
                   {{0, 0, 100, 100}, {INT_MAX - 10, 0, INT_MAX, 100}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(ScreenLayoutLimits, NoMoreWindowsThanRoomAndNullListsGiveNone) {
    std::vector<DisplayRect> row;
    // Monitor i starts at x = 800 * i. With primary 2 and room for four, the order is 2, 0, 1, 3,
    // so the x values are 1600, 0, 800, 2400.
    for (int i = 0; i < 40; ++i) row.push_back(DisplayRect{i * 800, 0, 800, 600});
    ScreenWindow out[4];
    ASSERT_EQ(screenLayout(row.data(), 40, 2, out, 4), 4);
    EXPECT_EQ(out[0].rect.x, 1600);
    EXPECT_TRUE(out[0].draws);
    EXPECT_EQ(out[1].rect.x, 0);
    EXPECT_EQ(out[3].rect.x, 2400);
    EXPECT_FALSE(out[3].draws);
    EXPECT_EQ(screenLayout(nullptr, 3, 0, out, 4), 0);
    EXPECT_EQ(screenLayout(row.data(), 3, 0, nullptr, 4), 0);
    EXPECT_EQ(screenLayout(row.data(), 3, 0, out, 0), 0);
}

}  // namespace
