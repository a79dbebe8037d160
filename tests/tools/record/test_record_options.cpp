// Command line of veltrane-record: accepted forms, refused forms and the
// frame file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/record/record_options.h"

namespace {

struct Parsed {
    bool ok;
    RecordOptions options;
    std::string error;
};

// Builds an argv as main would get it and runs the parser on it. The arguments are taken by value
// because argv needs writable strings.
Parsed parse(std::vector<std::string> args) {
    // The program name goes in before the pointers are collected; inserting later would move the
    // strings and leave the pointers stale.
    args.insert(args.begin(), "veltrane-record");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // argv ends in a null pointer that argc does not count, as in main.
    argv.push_back(nullptr);
    Parsed p{};
    char error[512];
    p.ok = recordParseOptions((int)args.size(), argv.data(), &p.options, error, sizeof error);
    p.error = error;
    return p;
}

// At 60 frames a second, 600 frames are ten seconds. The video mode and the delay stay at -1 when
// no option sets them.
TEST(RecordOptions, DefaultsRenderSixHundredFramesAtSixtyWithAFixedSeed) {
    Parsed p = parse({});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.frames, 600);
    EXPECT_EQ(p.options.start, 0);
    EXPECT_EQ(p.options.every, 1);
    EXPECT_EQ(p.options.fpsNum, 60);
    EXPECT_EQ(p.options.fpsDen, 1);
    EXPECT_EQ(p.options.seed, 1u);
    EXPECT_EQ(p.options.hour, 10);
    EXPECT_EQ(p.options.minute, 9);
    EXPECT_EQ(p.options.second, 30);
    EXPECT_EQ(p.options.videoMode, -1);
    EXPECT_EQ(p.options.delay, -1);
    EXPECT_EQ(p.options.outKind, RECORD_OUT_NONE);
    EXPECT_FALSE(p.options.log);
}

// Mixes "--name value" with "--name=value" in one command line. The seed is the largest 32-bit
// value, 2^32 - 1, and --wave-length=0 shows that an explicit zero is kept.
TEST(RecordOptions, AcceptsEveryOptionInBothSpellings) {
    Parsed p = parse({"--frames", "400", "--start=20", "--every", "3", "--seed", "4294967295", "--time=23:59:58",
                      "--mode", "1", "--delay", "10", "--wave-length=0", "--wave-frequency", "7", "--pool-size", "9",
                      "--out", "/tmp/f/%05d.png", "--log"});
    ASSERT_TRUE(p.ok) << p.error;
    const RecordOptions& o = p.options;
    EXPECT_EQ(o.frames, 400);
    EXPECT_EQ(o.start, 20);
    EXPECT_EQ(o.every, 3);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.hour, 23);
    EXPECT_EQ(o.minute, 59);
    EXPECT_EQ(o.second, 58);
    EXPECT_EQ(o.videoMode, 1);
    EXPECT_EQ(o.delay, 10);
    EXPECT_EQ(o.waveLength, 0);
    EXPECT_EQ(o.waveFrequency, 7);
    EXPECT_EQ(o.poolSize, 9);
    EXPECT_EQ(o.outKind, RECORD_OUT_PNG_SERIES);
    EXPECT_STREQ(o.out, "/tmp/f/%05d.png");
    EXPECT_TRUE(o.log);
}

// A decimal is read exactly, as digits over a power of ten, and then reduced: 23.976 is
// 23976/1000, and dividing both by 8 gives 2997/125. The rates 1 and 1000 are both accepted, while
// 0.5 and 1001 are refused in the test of bad options.
TEST(RecordOptions, FrameRatesBecomeReducedFractions) {
    struct Case {
        const char* text;
        int64_t num, den;
    } cases[] = {
        {"60", 60, 1},        {"29.97", 2997, 100}, {"30000/1001", 30000, 1001}, {"25.0", 25, 1},
        {"120/2", 60, 1},     {"1", 1, 1},          {"1000", 1000, 1},           {"23.976", 2997, 125},
    };
    for (const Case& c : cases) {
        Parsed p = parse({"--fps", c.text});
        ASSERT_TRUE(p.ok) << c.text << ": " << p.error;
        EXPECT_EQ(p.options.fpsNum, c.num) << c.text;
        EXPECT_EQ(p.options.fpsDen, c.den) << c.text;
    }
}

// The ending picks the kind whatever its case, and "-" alone means a Y4M stream. A .png name with
// a number in it is a series; without one it is accepted when just one frame gets written. For a
// GIF the rate after --every counts, so 120 with every second frame passes as 60.
TEST(RecordOptions, OutputKindFollowsTheName) {
    struct Case {
        std::vector<std::string> args;
        RecordOutputKind kind;
    } cases[] = {
        {{"--out", "clip.y4m"}, RECORD_OUT_Y4M},
        {{"--out", "CLIP.Y4M"}, RECORD_OUT_Y4M},
        {{"--out", "-"}, RECORD_OUT_Y4M},
        {{"--out", "clip.mp4"}, RECORD_OUT_MP4},
        {{"--out", "100%.MP4"}, RECORD_OUT_MP4},  // a percent sign of the name, not a number
        {{"--out", "loop.gif"}, RECORD_OUT_GIF},
        {{"--fps", "120", "--every", "2", "--out", "loop.gif"}, RECORD_OUT_GIF},  // 60 a second
        {{"--out", "f/%d.png"}, RECORD_OUT_PNG_SERIES},
        {{"--out", "f/100%%-%3d.PNG"}, RECORD_OUT_PNG_SERIES},
        {{"--frames", "1", "--out", "shot.png"}, RECORD_OUT_PNG_SINGLE},
        // Ten frames, every tenth written: one file.
        {{"--frames", "10", "--every", "10", "--out", "shot.png"}, RECORD_OUT_PNG_SINGLE},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        ASSERT_TRUE(p.ok) << c.args.back() << ": " << p.error;
        EXPECT_EQ(p.options.outKind, c.kind) << c.args.back();
    }
}

// Without --size the width stays 0, and without --native the setting stays -1; the first case
// shows that --size alone leaves native untouched. The accepted sizes include the smallest,
// 320x240, and the largest, 7680x4320.
TEST(RecordOptions, ScreenSizeAndNativeResolution) {
    Parsed p = parse({});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.width, 0) << "the mode's size";
    EXPECT_EQ(p.options.native, -1) << "the stored setting";
    struct Case {
        std::vector<std::string> args;
        int32_t width, height, native;
    } cases[] = {
        {{"--size", "2880x2160"}, 2880, 2160, -1},
        {{"--size=320x240", "--native=0"}, 320, 240, 0},
        {{"--size", "7680x4320", "--native", "1"}, 7680, 4320, 1},
    };
    for (const Case& c : cases) {
        p = parse(c.args);
        ASSERT_TRUE(p.ok) << c.args[1] << ": " << p.error;
        EXPECT_EQ(p.options.width, c.width) << c.args[1];
        EXPECT_EQ(p.options.height, c.height) << c.args[1];
        EXPECT_EQ(p.options.native, c.native) << c.args[1];
    }
    // The first four miss a limit by one pixel, in one dimension each. The rest are malformed,
    // such as a capital X between the numbers, or lack their value.
    const std::vector<std::string> refused[] = {
        {"--size", "319x240"}, {"--size", "320x239"}, {"--size", "7681x4320"}, {"--size", "7680x4321"},
        {"--size", "1920"},    {"--size", "x1080"},   {"--size", "1920x"},     {"--size", "1920X1080"},
        {"--size", "-1x240"},  {"--size"},            {"--native", "2"},       {"--native", "yes"},
        {"--native"},
    };
    // args.back() is used here because some entries hold only the option name and have no second
    // element.
    for (const std::vector<std::string>& args : refused) {
        p = parse(args);
        EXPECT_FALSE(p.ok) << args.back();
        EXPECT_NE(p.error.find(args[0]), std::string::npos) << p.error;
    }
}

// The numeric cases sit mostly just past a limit, such as 4294967296 for the seed, which is 2^32.
// One has too many digits for 64 bits. An output pattern may hold a single %d number with a short
// width, so %s, %n, two numbers or a width of 123 are refused. "--frame" shows that shortened
// option names are not accepted.
TEST(RecordOptions, BadOptionsAreRefusedWithTheirNameInTheMessage) {
    struct Case {
        std::vector<std::string> args;
        // Text the message must contain. It is mostly the option's name, but where --out can fail
        // for several reasons it may be a phrase that tells them apart, such as "one video
        // stream".
        const char* mentioned;
    } cases[] = {
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "-5"}, "--frames"},
        {{"--frames", "12x"}, "--frames"},
        {{"--frames", "10000001"}, "--frames"},
        {{"--frames", "99999999999999999999999"}, "--frames"},
        {{"--frames"}, "--frames"},
        {{"--start", "-1"}, "--start"},
        {{"--every", "0"}, "--every"},
        {{"--fps", "0"}, "--fps"},
        {{"--fps", "0.5"}, "--fps"},
        {{"--fps", "1001"}, "--fps"},
        {{"--fps", "1/0"}, "--fps"},
        {{"--fps", "/2"}, "--fps"},
        {{"--fps", "29.9700001"}, "--fps"},
        {{"--fps", "sixty"}, "--fps"},
        {{"--fps", "."}, "--fps"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "-1"}, "--seed"},
        {{"--time", "24:00:00"}, "--time"},
        {{"--time", "10:60:00"}, "--time"},
        {{"--time", "10:00:60"}, "--time"},
        {{"--time", "1:2:3"}, "--time"},
        {{"--time", "10:09:30:00"}, "--time"},
        {{"--mode", "2"}, "--mode"},
        {{"--delay", "11"}, "--delay"},
        {{"--wave-length", "-1"}, "--wave-length"},
        {{"--wave-frequency", "a"}, "--wave-frequency"},
        {{"--pool-size", ""}, "--pool-size"},
        {{"--out", ""}, "--out"},
        {{"--out", "frames/%05d.jpg"}, "--out"},
        {{"--out", "frames/%s.png"}, "--out"},
        {{"--out", "frames/%n.png"}, "--out"},
        {{"--out", "frames/%05d-%05d.png"}, "--out"},
        {{"--out", "frames/%123d.png"}, "--out"},
        {{"--out", "shot.png"}, "--out"},  // 600 frames into one file
        {{"--out", "frames%05d.y4m"}, "one video stream"},
        {{"--out", "clip%d.mp4"}, "one video stream"},
        {{"--out", "take%3d/loop.gif"}, "one video stream"},
        {{"--out", "clip.avi"}, ".mp4"},
        {{"--fps", "120", "--out", "fast.gif"}, "100 frames a second"},
        {{"--bogus"}, "--bogus"},
        {{"--frame", "5"}, "--frame"},
        {{"frames.png"}, "frames.png"},
        {{"-"}, "'-'"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        // Only for failure messages: the option and its value, if there is one.
        std::string shown = c.args.empty() ? "" : c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_FALSE(p.ok) << shown;
        EXPECT_NE(p.error.find(c.mentioned), std::string::npos) << shown << " -> " << p.error;
        // The message has to stay on one line.
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << shown;
    }
}

TEST(RecordOptions, HelpAndVersionNeedNothingElse) {
    // Only the flag is looked at, not ok, so this test does not settle what the parser returns for
    // these two.
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    std::string usage = recordUsage();
    for (const char* name : {"--frames", "--start", "--fps", "--seed", "--time", "--mode", "--delay", "--wave-length",
                             "--wave-frequency", "--pool-size", "--out", "--every", "--log", "--help", "--version"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(RecordOptions, FramesWrittenCountsTheFirstOfEveryGroup) {
    RecordOptions o;
    // Gives the remaining fields their defaults, since the loop sets only frames and every.
    recordDefaultOptions(&o);
    struct Case {
        int64_t frames, every, written;
    } cases[] = {{600, 10, 60}, {5, 2, 3}, {1, 1, 1}, {9, 10, 1}, {400, 1, 400}};
    // The count is frames / every rounded up: with 5 frames and every second one written, frames
    // 0, 2 and 4 make 3. Even 9 frames with every tenth written leave one, frame 0.
    for (const Case& c : cases) {
        o.frames = c.frames;
        o.every = c.every;
        EXPECT_EQ(recordFramesWritten(&o), c.written) << c.frames << " every " << c.every;
    }
}

// The width in the pattern is a minimum, so %05d pads 7 to 00007 but leaves 123456 whole. Without
// the leading zero the padding is spaces, and %% becomes one percent sign.
TEST(RecordOptions, FramePathsExpandTheNumberAndPercentSigns) {
    struct Case {
        const char* pattern;
        int64_t number;
        const char* path;
    } cases[] = {
        {"f/%05d.png", 7, "f/00007.png"},
        {"f/%05d.png", 123456, "f/123456.png"},
        {"%d.png", 42, "42.png"},
        {"%3d.png", 5, "  5.png"},
        {"100%%/%02d.png", 3, "100%/03.png"},
    };
    for (const Case& c : cases) {
        char out[64];
        ASSERT_TRUE(recordFormatPath(c.pattern, c.number, out, sizeof out)) << c.pattern;
        EXPECT_STREQ(out, c.path);
    }
    char small[8];
    // "f/00001.png" needs 11 characters and the null, more than the 8 bytes here. The call must
    // then return false rather than pass off a shortened path as good.
    EXPECT_FALSE(recordFormatPath("f/%05d.png", 1, small, sizeof small));
}


TEST(RecordOptions, ThreadsAreAWholeNumberFromOneTo64) {
    // 0 means that no count was given. As --threads 0 is refused below, a command line cannot ask
    // for it explicitly.
    EXPECT_EQ(parse({}).options.threads, 0);
    EXPECT_EQ(parse({"--threads", "8"}).options.threads, 8);
    EXPECT_EQ(parse({"--threads=1"}).options.threads, 1);
    EXPECT_EQ(parse({"--threads", "64"}).options.threads, 64);
    // 0 and 65 lie just outside the range. The empty string is a value that is present but holds
    // no number, unlike the missing value tested after the loop.
    for (const char* bad : {"0", "65", "two", "", "-1"}) {
        Parsed p = parse({"--threads", bad});
        EXPECT_FALSE(p.ok) << bad;
        EXPECT_NE(p.error.find("--threads"), std::string::npos) << bad << " -> " << p.error;
    }
    Parsed missing = parse({"--threads"});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("--threads"), std::string::npos);
}

}  // namespace
