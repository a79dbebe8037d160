// The data folder that stands in for the Windows directory.
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "tests/platform/support.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Checks how GetWindowsDirectoryA picks and copies the folder name: a filled VELTRANE_DATA_DIR
// wins, an unset or empty one gives the build tree's folder, and a name that does not fit gives 0.
// The returned length leaves out the terminating zero. The variable belongs to the whole process,
// so the tests put it in the state they need before calling, and TearDown removes it to keep one
// test's value from reaching the next.
class WindowsDirectoryTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("VELTRANE_DATA_DIR"); }
};

TEST_F(WindowsDirectoryTest, DataFolderVariableWins) {
    setenv("VELTRANE_DATA_DIR", "/opt/veltrane data", 1);
    char buffer[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), std::strlen("/opt/veltrane data"));
    EXPECT_STREQ(buffer, "/opt/veltrane data");
    // No trailing separator, as on Windows: "%s/clock.pcx" gives one slash.
    setenv("VELTRANE_DATA_DIR", "/srv/data//", 1);
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 9u);
    EXPECT_STREQ(buffer, "/srv/data");
    // A lone slash is the root, so trimming has to stop at one character instead of giving an
    // empty name.
    setenv("VELTRANE_DATA_DIR", "/", 1);
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 1u);
    EXPECT_STREQ(buffer, "/");
}

TEST_F(WindowsDirectoryTest, TestsRunFromTheBuildTreeSoTheyGetItsDataFolder) {
    char buffer[MAX_PATH];
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value == nullptr)
            unsetenv("VELTRANE_DATA_DIR");
        else
            setenv("VELTRANE_DATA_DIR", value, 1);
        EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), std::strlen(VELTRANE_DATA_BUILD_DIR));
        EXPECT_STREQ(buffer, VELTRANE_DATA_BUILD_DIR);
    }
}

TEST_F(WindowsDirectoryTest, NameThatDoesNotFitGivesZeroAndLeavesTheBuffer) {
    struct Case {
        size_t length;
        UINT size;
        bool fits;
    };
    // The terminating zero counts towards the size: 259 characters just fill MAX_PATH, which is
    // 260, and 10 characters need 11.
    const Case cases[] = {{300, MAX_PATH, false}, {259, MAX_PATH, true}, {260, MAX_PATH, false},
                          {10, 11, true},         {10, 10, false},       {10, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " in " << c.size);
        std::string folder = "/" + std::string(c.length - 1, 'd');
        setenv("VELTRANE_DATA_DIR", folder.c_str(), 1);
        char buffer[MAX_PATH + 8];
        std::memset(buffer, '#', sizeof buffer);
        DebugCapture debug;
        UINT result = GetWindowsDirectoryA(buffer, c.size);
        if (c.fits) {
            EXPECT_EQ(result, c.length);
            EXPECT_EQ(std::string(buffer), folder);
            EXPECT_EQ(debug.all(), "");
        } else {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(buffer[0], '#');
            EXPECT_TRUE(debug.contains("does not fit")) << debug.all();
        }
    }
    // A name this short fits, so the 0 can only come from the null buffer.
    setenv("VELTRANE_DATA_DIR", "/x", 1);
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, MAX_PATH), 0u);
}

}  // namespace
