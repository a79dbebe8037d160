// The Linux long options: which argument lists they take, what each option
// sets, the refusals, and which window a run draws into.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app/long_options.h"

namespace {

// Cuts the line at spaces, after a program name that stands in for argv[0], so "--delay 3" becomes
// three words and "" becomes one. A run of spaces adds no empty words, because a piece of zero
// length is skipped. There is no quoting: a case cannot carry a value with a space in it.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out{"veltrane"};
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The argc and argv that main would get, built from one line. The pointers lead into the buffers
// of strings, so strings must not change after construction, and a copied Argv would still point
// into the one it was copied from. Each test keeps it as a local that outlives the call under
// test.
struct Argv {
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    // All words are in place before the first address is taken; adding one later could move the
    // strings and leave the pointers dangling.
    explicit Argv(const std::string& line) : strings(words(line)) {
        for (std::string& s : strings) pointers.push_back(s.data());
        // argv ends in a null pointer by the C convention. count() takes its number from strings,
        // so this extra element is not counted.
        pointers.push_back(nullptr);
    }
    int count() const { return static_cast<int>(strings.size()); }
    char** data() { return pointers.data(); }
};

// GoogleTest accepts only letters, digits and underscores in a case name, and no empty name.
// "--window-id 0x" becomes "__window_id_0x". Names must also differ within a suite, so two lines
// that differ just in punctuation, such as "--root 1" and "--root=1", cannot both be listed.
std::string testName(const char* line) {
    std::string name;
    for (const char* p = line; *p != '\0'; ++p)
        name += (std::isalnum(static_cast<unsigned char>(*p)) != 0) ? *p : '_';
    return name.empty() ? std::string("nothing") : name;
}

// --- Which lists are long options --------------------------------------

struct SelectCase {
    const char* line;
    bool selected;
};

class LongOptionsSelect : public testing::TestWithParam<SelectCase> {};

// Later words have no say: "/s --root" is not selected although it holds a long option, while
// "--delay 3 /s" is.
TEST_P(LongOptionsSelect, FirstArgumentDecides) {
    Argv argv(GetParam().line);
    EXPECT_EQ(longOptionsSelected(argv.count(), argv.data()), GetParam().selected);
}

// The single-dash spellings must match as whole words, so "-root" is selected and "-rootless" is
// not. The empty line checks a call with nothing but the program name.
INSTANTIATE_TEST_SUITE_P(Lists, LongOptionsSelect,
                         testing::Values(SelectCase{"--help", true}, SelectCase{"--delay 3 /s", true},
                                         SelectCase{"-root", true}, SelectCase{"-window-id 7", true},
                                         SelectCase{"/s --root", false}, SelectCase{"-s", false},
                                         SelectCase{"-rootless", false}, SelectCase{"/c:1234", false},
                                         SelectCase{"", false}),
                         [](const testing::TestParamInfo<SelectCase>& info) { return testName(info.param.line); });

// --- What the options set ------------------------------------------------

struct ParseCase {
    const char* line;
    bool help, version, root;
    uint32_t windowId;
    // A field of -1 means that the option was not on the line.
    SettingsOverride settings;
};

// Not given has to be -1, since 0 is an accepted value for all six settings. The order is wave
// length, wave frequency, pool size, delay, video mode, native resolution.
constexpr SettingsOverride none{-1, -1, -1, -1, -1, -1};

class LongOptionsParse : public testing::TestWithParam<ParseCase> {};

TEST_P(LongOptionsParse, SetsWhatIsGiven) {
    const ParseCase& c = GetParam();
    Argv argv(c.line);
    LongOptions o;
    // Filled beforehand so that the empty-string check below proves a successful parse clears the
    // buffer, and does not merely leave it alone.
    char error[256] = "untouched";
    // Stops the case on a refusal, printing the reason, since the fields checked below matter only
    // after a successful parse.
    ASSERT_TRUE(longOptionsParse(argv.count(), argv.data(), &o, error, sizeof error)) << error;
    EXPECT_STREQ(error, "");
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.version, c.version);
    EXPECT_EQ(o.root, c.root);
    // Worked out from the line itself, which spares a column that would be false in all cases but
    // one.
    EXPECT_EQ(o.addToXscreensaver, std::strstr(c.line, "--add-to-xscreensaver") != nullptr);
    EXPECT_EQ(o.windowId, c.windowId);
    EXPECT_EQ(o.settings.waveLength, c.settings.waveLength);
    EXPECT_EQ(o.settings.waveFrequency, c.settings.waveFrequency);
    EXPECT_EQ(o.settings.poolSize, c.settings.poolSize);
    EXPECT_EQ(o.settings.delay, c.settings.delay);
    EXPECT_EQ(o.settings.videoMode, c.settings.videoMode);
    EXPECT_EQ(o.settings.nativeResolution, c.settings.nativeResolution);
}

// Window ids are read as decimal or hex, with either case of the prefix and digits: 0x400007 is
// 4194311 and 0XfF is 255. 4294967295 is the largest that fits the 32-bit field. A repeated option
// keeps its last value, so the delay ends as 4, and --help does not stop the parse, so the --root
// after it is still set.
INSTANTIATE_TEST_SUITE_P(
    Accepted, LongOptionsParse,
    testing::Values(ParseCase{"--root", false, false, true, 0, none}, ParseCase{"-root", false, false, true, 0, none},
                    ParseCase{"--window-id 0x400007", false, false, false, 0x400007, none},
                    ParseCase{"-window-id 4194311", false, false, false, 4194311, none},
                    ParseCase{"--window-id=0XfF", false, false, false, 255, none},
                    ParseCase{"--window-id 4294967295", false, false, false, 4294967295u, none},
                    ParseCase{"--delay 3 --wave-length=10 --wave-frequency 0 --pool-size 7 --mode 1 --native 0",
                              false, false, false, 0, SettingsOverride{10, 0, 7, 3, 1, 0}},
                    ParseCase{"--mode 0 -root --native=1", false, false, true, 0,
                              SettingsOverride{-1, -1, -1, -1, 0, 1}},
                    ParseCase{"--delay 3 --delay 4", false, false, false, 0, SettingsOverride{-1, -1, -1, 4, -1, -1}},
                    ParseCase{"--help --root", true, false, true, 0, none},
                    ParseCase{"--version", false, true, false, 0, none},
                    ParseCase{"--add-to-xscreensaver", false, false, false, 0, none}),
    [](const testing::TestParamInfo<ParseCase>& info) { return testName(info.param.line); });

// --- Refusals ------------------------------------------------------------

struct RefusedCase {
    const char* line;
    const char* error;
};

class LongOptionsRefuse : public testing::TestWithParam<RefusedCase> {};

// The text is compared whole, so a change of wording in the parser has to be made in the table
// too.
TEST_P(LongOptionsRefuse, SaysWhy) {
    Argv argv(GetParam().line);
    LongOptions o;
    char error[256] = "";
    EXPECT_FALSE(longOptionsParse(argv.count(), argv.data(), &o, error, sizeof error));
    EXPECT_STREQ(error, GetParam().error);
}

// Options are reported by their double-dash name without the value: "-window-id" is answered as
// "--window-id", and "--bogus=3" as '--bogus'. An absent value and an empty one differ: "--delay"
// needs a value, while "--wave-length=" has the bad value ''. A word with a dash can be a value,
// as '-1' is after --pool-size. 0x100000000 is one more than 32 bits hold, and 0 is refused
// because a windowId of 0 stands for no window given.
INSTANTIATE_TEST_SUITE_P(
    Refused, LongOptionsRefuse,
    testing::Values(
        RefusedCase{"--bogus", "unknown option '--bogus'"},
        RefusedCase{"--bogus=3", "unknown option '--bogus'"},
        RefusedCase{"--root extra", "unexpected argument 'extra'"},
        RefusedCase{"--root /s", "unexpected argument '/s'"},
        RefusedCase{"--", "unexpected argument '--'"},
        RefusedCase{"--root=1", "--root takes no value"},
        RefusedCase{"--add-to-xscreensaver=1", "--add-to-xscreensaver takes no value"},
        RefusedCase{"--delay", "--delay needs a value"},
        RefusedCase{"-window-id", "--window-id needs a value"},
        RefusedCase{"--delay 11", "--delay needs a slider position from 0 to 10, not '11'"},
        RefusedCase{"--pool-size -1", "--pool-size needs a slider position from 0 to 10, not '-1'"},
        RefusedCase{"--wave-length=", "--wave-length needs a slider position from 0 to 10, not ''"},
        RefusedCase{"--wave-frequency 99999999999", "--wave-frequency needs a slider position from 0 to 10, not "
                                                    "'99999999999'"},
        RefusedCase{"--mode 2", "--mode needs 0 (640 x 480) or 1 (800 x 600), not '2'"},
        RefusedCase{"--native yes", "--native needs 0 (video mode's resolution) or 1 (window's), not 'yes'"},
        RefusedCase{"--window-id 0", "--window-id needs a window id such as 4194311 or 0x400007, not '0'"},
        RefusedCase{"--window-id 0x", "--window-id needs a window id such as 4194311 or 0x400007, not '0x'"},
        RefusedCase{"--window-id 0x100000000",
                    "--window-id needs a window id such as 4194311 or 0x400007, not '0x100000000'"},
        RefusedCase{"--window-id 12ab", "--window-id needs a window id such as 4194311 or 0x400007, not '12ab'"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return testName(info.param.line); });

// The 300 nines are quoted in the reason, so it cannot fit. The function is told 23 of the 24
// bytes: a full cut leaves 22 characters at 0 to 21, the terminator at 22, and the 'x' at 23 shows
// that nothing was written past the stated size.
TEST(LongOptions, AReasonTooLongForItsBufferIsCutNotOverrun) {
    Argv argv("--window-id " + std::string(300, '9'));
    LongOptions o;
    char error[24];
    std::memset(error, 'x', sizeof error);
    EXPECT_FALSE(longOptionsParse(argv.count(), argv.data(), &o, error, sizeof error - 1));
    EXPECT_EQ(std::strlen(error), sizeof error - 2);
    EXPECT_EQ(error[sizeof error - 1], 'x');
}

// --- Which window a run draws into ---------------------------------------

struct TargetCase {
    const char* name;
    bool root;
    uint32_t windowId;
    const char* environment;  // XSCREENSAVER_WINDOW, null when unset
    bool ok;
    // This and window are compared only when ok is true; in a refused case they are mere fillers.
    LongTarget target;
    uint32_t window;
};

class LongOptionsTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(LongOptionsTarget, WindowThenDaemonThenRoot) {
    const TargetCase& c = GetParam();
    LongOptions o{};
    // The braces above set the settings to 0, which is a real value for these options, so they are
    // cleared by their own call.
    settingsOverrideClear(&o.settings);
    o.root = c.root;
    o.windowId = c.windowId;
    // Start values that no expected result matches as a pair: no case expects window 99, so a call
    // that reports success without writing its results is caught.
    LongTarget target = LONG_TARGET_ROOT;
    uint32_t window = 99;
    char error[256] = "";
    EXPECT_EQ(longOptionsTarget(o, c.environment, &target, &window, error, sizeof error), c.ok) << error;
    if (!c.ok) {
        EXPECT_STRNE(error, "");
        return;
    }
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(window, c.window);
}

// The order of precedence is --window-id, then the environment's window, then --root, then the
// full screen. With root set and 0x600008 in the environment the result is that window; with
// windowId 77 as well it would be 77. An empty variable counts as unset, but one that is not a
// number is refused.
INSTANTIATE_TEST_SUITE_P(
    Targets, LongOptionsTarget,
    testing::Values(TargetCase{"NothingIsTheFullScreen", false, 0, nullptr, true, LONG_TARGET_SCREEN, 0},
                    TargetCase{"EmptyEnvironmentIsUnset", false, 0, "", true, LONG_TARGET_SCREEN, 0},
                    TargetCase{"Root", true, 0, nullptr, true, LONG_TARGET_ROOT, 0},
                    TargetCase{"DaemonWindowWinsOverRoot", true, 0, "0x600008", true, LONG_TARGET_WINDOW, 0x600008},
                    TargetCase{"DaemonWindowAlone", false, 0, "6291464", true, LONG_TARGET_WINDOW, 6291464},
                    TargetCase{"WindowIdWinsOverDaemon", false, 77, "0x600008", true, LONG_TARGET_WINDOW, 77},
                    TargetCase{"BadDaemonWindow", false, 0, "window", false, LONG_TARGET_SCREEN, 0},
                    TargetCase{"WindowIdWinsOverRoot", true, 77, nullptr, true, LONG_TARGET_WINDOW, 77}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// The list is written out by hand, so a new option is checked in the usage text only once its word
// is added here.
TEST(LongOptions, UsageNamesEveryOptionTheSettingsFileAndTheEnvironment) {
    const std::string usage = longOptionsUsage();
    for (const char* word : {"/s", "/c", "--root", "-root", "--window-id", "-window-id", "--delay", "--wave-length",
                             "--wave-frequency", "--pool-size", "--mode", "--native", "--help", "--version",
                             "--add-to-xscreensaver", "registry.reg", "XSCREENSAVER_WINDOW", "VELTRANE_DATA_DIR", "XDG_CONFIG_HOME", "DISPLAY"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

}  // namespace
