// The data folder that stands in for the Windows directory.
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "tests/platform/support.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Started as a copy outside the build tree, this program only prints the
// data folder it finds.
const int probeRun = [] {
    // This initializer runs before main, so in a probe run the test framework never starts. In an
    // ordinary run the variable is unset and nothing else happens.
    if (std::getenv("VELTRANE_PROBE_DATA_FOLDER") == nullptr) return 0;
    char buffer[MAX_PATH];
    UINT length = GetWindowsDirectoryA(buffer, MAX_PATH);
    // The length comes first and the folder after one space. The reader splits at the first space
    // only, so a folder name may contain spaces itself.
    std::printf("%u %s\n", length, length > 0 ? buffer : "");
    // Needed because _exit does not flush stdio, and output to a pipe is buffered.
    std::fflush(stdout);
    _exit(0);
}();

class WindowsDirectoryTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("VELTRANE_DATA_DIR"); }
};

TEST_F(WindowsDirectoryTest, DataFolderVariableWins) {
    setenv("VELTRANE_DATA_DIR", "/opt/veltrane data", 1);
    char buffer[MAX_PATH];
    // The result counts the characters without the terminating null, and a space in the folder
    // name is kept as it is.
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), std::strlen("/opt/veltrane data"));
    EXPECT_STREQ(buffer, "/opt/veltrane data");
    // No trailing separator, as on Windows: "%s/clock.pcx" gives one slash.
    setenv("VELTRANE_DATA_DIR", "/srv/data//", 1);
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 9u);
    EXPECT_STREQ(buffer, "/srv/data");
    // The root is the exception to the trimming: without its only slash the result would be empty.
    setenv("VELTRANE_DATA_DIR", "/", 1);
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 1u);
    EXPECT_STREQ(buffer, "/");
}

TEST_F(WindowsDirectoryTest, TestsRunFromTheBuildTreeSoTheyGetItsDataFolder) {
    char buffer[MAX_PATH];
    // An empty variable must behave like an unset one. The cast gives both list entries the same
    // type, which the loop needs to deduce its list.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value == nullptr)
            unsetenv("VELTRANE_DATA_DIR");
        else
            setenv("VELTRANE_DATA_DIR", value, 1);
        EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), std::strlen(VELTRANE_DATA_BUILD_DIR));
        EXPECT_STREQ(buffer, VELTRANE_DATA_BUILD_DIR);
    }
}

// Paths are relative to the scratch folder, except the marker's content: "../data" is taken from
// the program's folder, so build/tests leads to build/data.
struct LayoutCase {
    const char* name;
    const char* program;  // where the copy of this test program lies
    const char* started;  // what is started: the copy or a link to it
    const char* marker;   // the build tree's marker beside the copy, or null
    const char* expected; // relative to the scratch folder
};

// Resolves links and dots so that two spellings of one folder compare equal. A path that does not
// exist comes back unchanged.
std::string realFolder(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// Copies of this program, installed somewhere or linked to, ask for their
// data folder; only a marker beside the program makes it the build tree's.
TEST_F(WindowsDirectoryTest, ProgramFindsItsDataBesideItsRealFolder) {
    const LayoutCase cases[] = {
        {"installed", "bin/copy", "bin/copy", nullptr, "bin/" VELTRANE_DATA_FROM_PROGRAMS},
        {"linked from elsewhere", "opt/bin/copy", "hacks/link", nullptr, "opt/bin/" VELTRANE_DATA_FROM_PROGRAMS},
        {"in a build tree", "build/tests/copy", "build/tests/copy", "../data", "build/data"},
        {"absolute marker ignored", "usr/bin/copy", "usr/bin/copy", "/etc", "usr/bin/" VELTRANE_DATA_FROM_PROGRAMS},
    };
    // The variable would win over the program's location, and the started copies inherit this
    // environment.
    unsetenv("VELTRANE_DATA_DIR");
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string root = realFolder(scratch.path());
        const std::string program = root + "/" + c.program;
        const std::string started = root + "/" + c.started;
        const std::string programFolder = program.substr(0, program.rfind('/'));
        const std::string expected = root + "/" + c.expected;
        // The folders are made first, the expected one included, since realFolder can only resolve
        // what exists. The process ID is written out because /proc/self/exe would name cp and not
        // this test program.
        ASSERT_EQ(std::system(("mkdir -p '" + programFolder + "' '" + expected + "' '" +
                               started.substr(0, started.rfind('/')) + "' && cp /proc/" +
                               std::to_string(getpid()) + "/exe '" + program + "'")
                                  .c_str()),
                  0);
        if (started != program) {
            ASSERT_EQ(symlink(program.c_str(), started.c_str()), 0);
        }
        if (c.marker != nullptr) writeText(programFolder + "/veltrane-build-tree", std::string(c.marker) + "\n");
        setenv("VELTRANE_PROBE_DATA_FOLDER", "1", 1);
        FILE* run = popen(("'" + started + "'").c_str(), "r");
        // The child received its environment when popen started it, so the variable can be removed
        // at once and does not reach later commands.
        unsetenv("VELTRANE_PROBE_DATA_FOLDER");
        ASSERT_NE(run, nullptr);
        char line[MAX_PATH + 32] = {};
        ASSERT_NE(std::fgets(line, sizeof line, run), nullptr);
        EXPECT_EQ(pclose(run), 0);
        const std::string got(line);
        const size_t space = got.find(' ');
        ASSERT_NE(space, std::string::npos) << got;
        // Cuts off the length, the space and the final newline. For "9 /srv/data" with its newline
        // that is 12 characters with the space at 1, so 12 - 1 - 2 leaves the 9 of the folder.
        const std::string folder = got.substr(space + 1, got.size() - space - 2);
        EXPECT_EQ(std::stoul(got.substr(0, space)), folder.size());
        // The folder must come back already resolved; the comparison below would accept dots,
        // because it resolves both sides.
        EXPECT_EQ(folder.find(".."), std::string::npos) << folder;
        EXPECT_EQ(realFolder(folder), realFolder(expected));
    }
}

TEST_F(WindowsDirectoryTest, NameThatDoesNotFitGivesZeroAndLeavesTheBuffer) {
    struct Case {
        size_t length;
        UINT size;
        bool fits;
    };
    // The terminating null needs room as well, so a name fits only if it is shorter than the size:
    // 259 fits in 260, but 260 does not.
    const Case cases[] = {{300, MAX_PATH, false}, {259, MAX_PATH, true}, {260, MAX_PATH, false},
                          {10, 11, true},         {10, 10, false},       {10, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " in " << c.size);
        // The leading slash counts towards the length, hence one fewer letter.
        std::string folder = "/" + std::string(c.length - 1, 'd');
        setenv("VELTRANE_DATA_DIR", folder.c_str(), 1);
        char buffer[MAX_PATH + 8];
        // The filler makes a write visible: after a refusal the first byte must still be '#', so
        // not even an empty string was stored.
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
    // A short folder that would fit, so that the null buffer is the only cause left for the zero.
    setenv("VELTRANE_DATA_DIR", "/x", 1);
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, MAX_PATH), 0u);
}

}  // namespace
