// --add-to-xscreensaver: the entry goes to the end of the programs: list and
// nothing else changes; an entry of ours is found in any spelling; text that
// is no settings file is refused. Then the file: made when missing, the same
// after a second run, a link or an unparsable file left as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/xscreensaver_list.h"

namespace {

// The ending is a backslash and the letter n, two characters that mark the end of an entry inside
// the resource's value. It is not a line end; the tests add the real newline, or a carriage return
// and newline, after it.
const std::string entry = "\t\t\t\t\"Veltrane\"  veltrane --root \\n";

struct AddCase {
    const char* name;
    std::string before;
    std::string after;
};

class XscreensaverAdd : public testing::TestWithParam<AddCase> {};

// Compares the whole text, so that a lost blank line or a changed tab elsewhere in the settings
// fails as surely as a wrong entry.
TEST_P(XscreensaverAdd, AppendsTheEntryAndKeepsEveryOtherByte) {
    std::string out = "untouched", reason;
    ASSERT_EQ(xscreensaverListAdd(GetParam().before, "veltrane --root", &out, &reason), XSCREENSAVER_ADDED) << reason;
    EXPECT_EQ(out, GetParam().after);
    // Run again on its own output: nothing more to add.
    std::string again = "untouched";
    // An untouched string shows that the output is written only when there is something to add.
    EXPECT_EQ(xscreensaverListAdd(out, "veltrane --root", &again, &reason), XSCREENSAVER_ALREADY);
    EXPECT_EQ(again, "untouched");
}

const std::string head = "# XScreenSaver Preferences File\nmode:\t\trandom\ntimeout:\t0:10:00\n\n";
// What is appended when there is no programs: resource. The backslash before the newline continues
// the value onto the entry's line. It is built from entry, which has to stay above it, as globals
// in one file are initialised from top to bottom.
const std::string newList = "programs:\t\t\t\t\t\t\t      \\\n" + entry + "\n";

// To append, the old last line may need two things: the \n mark that closes its entry and a
// backslash that continues the list. "maze --root" gets both, a line ending in the mark gets just
// the backslash, and a list that already ends in a backslash gets only a line end. An empty list
// has no entry to close, so it gets the backslash alone. In a file with carriage returns the added
// lines use them as well.
INSTANTIATE_TEST_SUITE_P(
    Lists, XscreensaverAdd,
    testing::Values(
        AddCase{"NoFile", "", newList},
        AddCase{"NoProgramsResource", head, head + newList},
        AddCase{"NoFinalNewline", "mode: one", "mode: one\n" + newList},
        // As xscreensaver writes it: entries ending in \n, the last without
        // a continuation; the lines after the list stay as they were.
        AddCase{"WrittenByXscreensaver",
                head + "programs:\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\n\npointerHysteresis: 10\n",
                head + "programs:\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n" + entry + "\n\npointerHysteresis: 10\n"},
        AddCase{"LastEntryWithoutNewlineMark", "programs: maze --root\nlock: False\n",
                "programs: maze --root\\n\\\n" + entry + "\nlock: False\n"},
        AddCase{"EmptyList", "programs:\nlock: False\n", "programs:\\\n" + entry + "\nlock: False\n"},
        AddCase{"ListContinuedToTheEnd", "programs: maze --root \\n\\", "programs: maze --root \\n\\\n" + entry + "\n"},
        AddCase{"WindowsLineEnds", "programs: maze --root \\n\r\nlock: False\r\n",
                "programs: maze --root \\n\\\r\n" + entry + "\r\nlock: False\r\n"},
        // The last of two lists is the one the resource manager keeps.
        AddCase{"ClassSpellingAndTwoLists", "*programs: maze --root \\n\nXScreenSaver.programs: qix --root \\n\n",
                "*programs: maze --root \\n\nXScreenSaver.programs: qix --root \\n\\\n" + entry + "\n"}),
    [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

// The parameter is the settings text itself.
class XscreensaverAlready : public testing::TestWithParam<const char*> {};

TEST_P(XscreensaverAlready, FindsOurEntryInAnySpelling) {
    std::string out = "untouched", reason;
    EXPECT_EQ(xscreensaverListAdd(GetParam(), "veltrane --root", &out, &reason), XSCREENSAVER_ALREADY);
    EXPECT_EQ(out, "untouched");
}

// An entry is ours by its quoted name or by its program's file name, whatever the folder, the
// options or the leading "- GL:". The last text has our name with another command and still
// counts, so an entry the user has edited is not doubled.
INSTANTIATE_TEST_SUITE_P(Entries, XscreensaverAlready,
                         testing::Values("programs: maze --root \\n\\\n  veltrane --root \\n\n",
                                         "programs: \"Veltrane\" /usr/local/bin/veltrane --root \\n\n",
                                         "programs: - GL: /opt/v/bin/veltrane -root --delay 3 \\n\n",
                                         "programs: maze \\n\\\n\t\"Veltrane\"\t\tsomething-else \\n\\\n qix\n"));

// The program name must match whole: veltrane-record begins with ours but is another program, so
// the entry is still added.
TEST(XscreensaverAdd, LeavesOtherProgramsNamedLikeOursAlone) {
    std::string out, reason;
    EXPECT_EQ(xscreensaverListAdd("programs: veltrane-record --out x.png \\n\n", "veltrane --root", &out, &reason),
              XSCREENSAVER_ADDED);
}

TEST(XscreensaverAdd, RefusesWhatIsNoSettingsFile) {
    std::string out = "untouched", reason;
    EXPECT_EQ(xscreensaverListAdd("mode: one\nthis is prose\n", "veltrane --root", &out, &reason),
              XSCREENSAVER_UNPARSABLE);
    EXPECT_EQ(reason, "line 2 is not a \"name: value\" line");
    // The length is given because a string made from a plain literal would end at the NUL: nine
    // characters, a newline, the NUL and a newline make 12.
    EXPECT_EQ(xscreensaverListAdd(std::string("mode: one\n\0\n", 12), "veltrane --root", &out, &reason),
              XSCREENSAVER_UNPARSABLE);
    EXPECT_NE(reason.find("NUL"), std::string::npos);
    EXPECT_EQ(out, "untouched");
}

// The command is the bare name for /usr/bin and the full path for the other two. A path with a
// space is put in single quotes, so that a shell reads it as one word.
TEST(XscreensaverCommand, IsThePackagedNameOrTheAbsolutePath) {
    EXPECT_EQ(xscreensaverCommand("/usr/bin/veltrane"), "veltrane --root");
    EXPECT_EQ(xscreensaverCommand("/nonexistent/bin/veltrane"), "/nonexistent/bin/veltrane --root");
    EXPECT_EQ(xscreensaverCommand("/nonexistent/my saver/veltrane"), "'/nonexistent/my saver/veltrane' --root");
}

// --- The file -------------------------------------------------------------

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own folder and the path of a settings file in it. The file is not created
// here, since one test needs it missing.
class XscreensaverFile : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place with the name it chose.
        char pattern[] = "/tmp/veltrane-xss-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/.xscreensaver";
    }
    // Runs even when SetUp failed; dir is then empty and the command names nothing to remove.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir, path;
};

TEST_F(XscreensaverFile, MadeWhenMissingAndUnchangedTheSecondTime) {
    // Each capture has to be ended by its GetCapturedStdout before the next one starts, as
    // GoogleTest allows one at a time for a stream.
    testing::internal::CaptureStdout();
    EXPECT_EQ(xscreensaverAddToFile(path.c_str(), "veltrane --root"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "veltrane: added Veltrane to the programs of " + path + "\n");
    EXPECT_EQ(slurp(path), newList);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(xscreensaverAddToFile(path.c_str(), "veltrane --root"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "veltrane: " + path + " already lists Veltrane; nothing changed\n");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // The same inode shows that the second run did not put a new file in place of the old one,
    // which equal contents alone could not tell.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(slurp(path), newList);
}

TEST_F(XscreensaverFile, KeepsTheModeOfAnExistingFile) {
    { std::ofstream(path) << head; }
    // Set after the file is written and closed, because a newly created file takes its mode from
    // the umask.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(xscreensaverAddToFile(path.c_str(), "veltrane --root"), 0);
    testing::internal::GetCapturedStdout();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(slurp(path), head + newList);
}

// The name selects what the test puts at the path, and why is the part of the message after "left
// unchanged: ".
struct Refusal {
    const char* name;
    const char* why;
};

// GetParam comes from WithParamInterface because XscreensaverFile already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class XscreensaverFileRefused : public XscreensaverFile, public testing::WithParamInterface<Refusal> {};

TEST_P(XscreensaverFileRefused, OneLineAndTheFileUnchanged) {
    const std::string target = dir + "/target";
    const std::string text = "mode: one\n";
    std::string name = GetParam().name;
    // A name other than Link or Folder gets the file with a line of prose, so a new kind of
    // refusal needs a branch of its own.
    if (name == "Link") {
        { std::ofstream(target) << text; }
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    } else if (name == "Folder") {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    } else {
        { std::ofstream(path) << "mode: one\nprose\n"; }
    }
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(xscreensaverAddToFile(path.c_str(), "veltrane --root"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "veltrane: " + path + " left unchanged: " + GetParam().why + "\n");
    if (name == "Link") {
        struct stat info {};
        // lstat looks at the link itself, where stat would follow it and describe the target.
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(slurp(target), text);
    } else if (name == "Unparsable") {
        EXPECT_EQ(slurp(path), "mode: one\nprose\n");
    }
    // No temporary file left beside it.
    EXPECT_EQ(std::system(("test $(ls -A '" + dir + "' | wc -l) -le 2").c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, XscreensaverFileRefused,
    testing::Values(
        Refusal{"Link", "it is a symbolic link; add Veltrane in xscreensaver-settings or to the file it points to"},
        Refusal{"Folder", "it is not a regular file"},
        Refusal{"Unparsable", "line 2 is not a \"name: value\" line"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
