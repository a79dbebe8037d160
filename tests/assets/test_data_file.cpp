// Every reader opens its file through the same check: only regular files are
// read, anything else is reported with the reason, and nothing ever waits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "assets/image.h"
#include "assets/mesh.h"
#include "tests/assets/asset_test_support.h"

namespace {

struct Reader {
    // Joined with the other struct's name to form the test's name, so it may hold letters, digits
    // and underscores but no spaces.
    const char* name;
    const char* kind;  // as the report names it
    std::function<void(const char*)> read;
};

// Zeroed before each read and counted afterwards, so a single nonzero byte written for a path that
// is not a regular file fails the test.
uint8_t pixels[256 * 128];
uint32_t palette[256];

const Reader readers[] = {
    {"PcxPixels", "image", [](const char* path) { pcxReadPixels(path, pixels, sizeof pixels); }},
    {"PcxPalette", "image", [](const char* path) { pcxReadPalette(path, palette); }},
    {"Tga", "image", [](const char* path) { tgaReadPixels(path, pixels, sizeof pixels); }},
    {"Mesh", "mesh",
     [](const char* path) {
         // This reader fills no pixel buffer, so its own sign of having read nothing is the zero
         // triangle count.
         Mesh mesh;
         meshLoad(mesh, path);
         EXPECT_EQ(mesh.numTriangles, 0);
     }},
};

struct NotAFile {
    const char* name;
    // Puts something at path; false when this machine cannot.
    std::function<bool(const std::string& path)> make;
    const char* reason;
};

const char* const notRegular = "It is not a regular file (a pipe, a socket or a device).";

const NotAFile notFiles[] = {
    {"Missing", [](const std::string&) { return true; }, "The file is missing."},
    {"DanglingLink", [](const std::string& path) { return symlink("/nonexistent/veltrane", path.c_str()) == 0; },
     "The file is missing."},
    {"Folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }, "It is a folder, not a file."},
    {"Fifo", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }, notRegular},
    {"Device", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }, notRegular},
};

void PrintTo(const Reader& reader, std::ostream* os) { *os << reader.name; }
void PrintTo(const NotAFile& notFile, std::ostream* os) { *os << notFile.name; }

class NotARegularFile : public ::testing::TestWithParam<std::tuple<Reader, NotAFile>> {
protected:
    ScratchDir dir;
    // The report is compared whole, so output recorded by an earlier test has to be gone.
    void SetUp() override { resetRecorders(); }
};

TEST_P(NotARegularFile, IsReportedOnceWithItsReasonAndNeverWaitedOn) {
    const auto& [reader, notFile] = GetParam();
    const std::string path = dir.file("data");
    // A pipe or link that this machine cannot create ends the test here as failed, before the
    // reader sees the path. Missing creates nothing and returns true.
    ASSERT_TRUE(notFile.make(path));
    std::memset(pixels, 0, sizeof pixels);
    // A read that waits on a pipe ends the test program instead of hanging it.
    alarm(10);
    reader.read(path.c_str());
    // Cancels the pending signal, which would otherwise end the program during some later test.
    alarm(0);
    // Comparing the whole text means that a second report or an extra line fails too.
    EXPECT_EQ(debugOutput(),
              std::string("Couldn't read ") + reader.kind + " file: " + path + "\n  " + notFile.reason + "\n");
    EXPECT_EQ(std::count(pixels, pixels + sizeof pixels, 0), static_cast<long>(sizeof pixels));
}

// Four readers times five paths give 20 tests, named like PcxPixelsFifo or MeshFolder.
INSTANTIATE_TEST_SUITE_P(Readers, NotARegularFile, ::testing::Combine(::testing::ValuesIn(readers), ::testing::ValuesIn(notFiles)),
                         [](const ::testing::TestParamInfo<std::tuple<Reader, NotAFile>>& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
