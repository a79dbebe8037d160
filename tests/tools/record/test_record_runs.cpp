// Whole runs of veltrane-record: the saver itself, headless, on the virtual
// clock. Each run gets a fresh, empty settings folder.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string frameName(const std::string& dir, int n) {
    char name[32];
    snprintf(name, sizeof name, "/%05d.png", n);
    return dir + name;
}

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

struct PngImage {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows from the top
};

PngImage readPng(const std::string& path) {
    PngImage image;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        image.ok = false;
        return image;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = (int)png_get_image_width(png, info);
    image.height = (int)png_get_image_height(png, info);
    bool rgb8 = png_get_bit_depth(png, info) == 8 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB;
    image.rgb.resize((size_t)image.width * image.height * 3);
    for (int y = 0; y < image.height; ++y) png_read_row(png, image.rgb.data() + (size_t)y * image.width * 3, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    image.ok = rgb8;
    return image;
}

class RecordRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-record-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        config = dir + "/config";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // fileSizeLimit > 0 makes writes beyond it fail, as on a full disk.
    RunResult record(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0) {
        RunResult run;
        std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
        pid_t child = fork();
        if (child == 0) {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(111);
            if (fileSizeLimit) {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit;
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = fileSizeLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(VELTRANE_RECORD_PATH));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(VELTRANE_RECORD_PATH, argv.data());
            _exit(112);
        }
        int status = 0;
        waitpid(child, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = readFile(outPath);
        run.err = readFile(errPath);
        return run;
    }

    std::string dir, config;
};

TEST_F(RecordRun, SameOptionsTwiceGiveIdenticalFiles) {
    const int frames = 12;
    RunResult a = record({"--frames", std::to_string(frames), "--out", dir + "/a/%05d.png"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    RunResult b = record({"--frames", std::to_string(frames), "--out", dir + "/b/%05d.png"});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    for (int n = 1; n <= frames; ++n) {
        std::string fa = readFile(frameName(dir + "/a", n));
        ASSERT_FALSE(fa.empty()) << n;
        EXPECT_TRUE(fa == readFile(frameName(dir + "/b", n))) << "frame " << n;
    }
    EXPECT_FALSE(exists(frameName(dir + "/a", frames + 1)));
    PngImage first = readPng(frameName(dir + "/a", 1));
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 480);
    bool anyLit = false;
    for (uint8_t c : first.rgb) anyLit = anyLit || c != 0;
    EXPECT_TRUE(anyLit) << "the first frame shows the logo scene";
    // The settings store was not written.
    EXPECT_FALSE(exists(config + "/veltrane/registry.reg"));
}

TEST_F(RecordRun, TheSeedChangesWhatIsDrawn) {
    RunResult a = record({"--frames", "3", "--seed", "1", "--out", dir + "/a/%05d.png"});
    RunResult b = record({"--frames", "3", "--seed", "2", "--out", dir + "/b/%05d.png"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_FALSE(readFile(frameName(dir + "/a", 3)) == readFile(frameName(dir + "/b", 3)));
}

TEST_F(RecordRun, StartSkipsFramesWithoutChangingThem) {
    RunResult longer = record({"--frames", "14", "--out", dir + "/long/%05d.png"});
    ASSERT_EQ(longer.exitCode, 0) << longer.err;
    RunResult later = record({"--start", "9", "--frames", "5", "--out", dir + "/late/%05d.png"});
    ASSERT_EQ(later.exitCode, 0) << later.err;
    for (int n = 1; n <= 5; ++n) {
        std::string f = readFile(frameName(dir + "/late", n));
        ASSERT_FALSE(f.empty()) << n;
        EXPECT_TRUE(f == readFile(frameName(dir + "/long", 9 + n))) << "frame " << 9 + n;
    }
    EXPECT_FALSE(exists(frameName(dir + "/late", 6)));
    // --every writes the first frame of each group, numbered on from 1.
    RunResult sparse = record({"--frames", "14", "--every", "4", "--out", dir + "/sparse/%05d.png"});
    ASSERT_EQ(sparse.exitCode, 0) << sparse.err;
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(readFile(frameName(dir + "/sparse", n)) == readFile(frameName(dir + "/long", 1 + 4 * (n - 1))))
            << n;
    EXPECT_FALSE(exists(frameName(dir + "/sparse", 5)));
}

TEST_F(RecordRun, ModeOneRendersEightHundredBySixHundred) {
    RunResult run = record({"--frames", "1", "--mode", "1", "--out", dir + "/shot.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    PngImage image = readPng(dir + "/shot.png");
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 600);
}

TEST_F(RecordRun, Y4mStreamHoldsTheSameFramesAsThePngFiles) {
    // Every second frame of a 30 fps run: a 15 fps stream of 3 frames.
    RunResult video = record({"--frames", "5", "--every", "2", "--fps", "30", "--out", dir + "/clip.y4m"});
    ASSERT_EQ(video.exitCode, 0) << video.err;
    RunResult stills = record({"--frames", "5", "--every", "2", "--fps", "30", "--out", dir + "/png/%05d.png"});
    ASSERT_EQ(stills.exitCode, 0) << stills.err;
    std::string data = readFile(dir + "/clip.y4m");
    const std::string header = "YUV4MPEG2 W640 H480 F15:1 Ip A1:1 C420jpeg\n";
    const size_t frameBytes = 6 + 640 * 480 * 3 / 2;
    ASSERT_EQ(data.size(), header.size() + 3 * frameBytes);
    EXPECT_EQ(data.substr(0, header.size()), header);
    for (int f = 0; f < 3; ++f) {
        size_t at = header.size() + f * frameBytes;
        ASSERT_EQ(data.substr(at, 6), "FRAME\n") << f;
        PngImage image = readPng(frameName(dir + "/png", f + 1));
        ASSERT_TRUE(image.ok);
        int worst = 0;
        for (size_t i = 0; i < 640u * 480u; i += 97) {  // a spread of pixels
            const uint8_t* p = &image.rgb[i * 3];
            double luma = 16 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255;
            int diff = (int)std::lround(std::fabs(luma - (uint8_t)data[at + 6 + i]));
            worst = std::max(worst, diff);
        }
        EXPECT_LE(worst, 1) << "frame " << f;
    }
}

TEST_F(RecordRun, AFullDiskStopsWithCode2AndKeepsTheWholeFrames) {
    const std::string header = "YUV4MPEG2 W640 H480 F60:1 Ip A1:1 C420jpeg\n";
    const rlim_t frameBytes = 6 + 640 * 480 * 3 / 2;
    RunResult run = record({"--frames", "10", "--out", dir + "/clip.y4m"}, header.size() + 2 * frameBytes + 1000);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("clip.y4m"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir + "/clip.y4m").size(), header.size() + 2 * frameBytes);
}

TEST_F(RecordRun, BadOptionsAndUnwritableOutputFailWithCode2) {
    std::string file = dir + "/plain";
    std::ofstream(file) << "x";
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "0"},
        {"--frames"},
        {"--fps", "abc"},
        {"--mode", "3"},
        {"--delay", "12"},
        {"--time", "25:00:00"},
        {"--colour"},
        {"extra"},
        {"--out", dir + "/shot.png"},
        {"--out", dir + "/f/%s.png"},
        {"--frames", "2", "--out", file + "/%05d.png"},
        {"--frames", "2", "--out", file + "/clip.y4m"},
    };
    for (const auto& args : cases) {
        RunResult run = record(args);
        std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_EQ(run.err.rfind("veltrane-record: ", 0), 0u) << shown << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_TRUE(run.out.empty()) << shown;
    }
}

TEST_F(RecordRun, HelpAndVersion) {
    RunResult help = record({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--frames"), std::string::npos);
    EXPECT_NE(help.out.find("--out"), std::string::npos);
    RunResult version = record({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("veltrane-record ") + VELTRANE_VERSION + "\n");
}

// When each scene change should happen, worked out from the frame clock's
// arithmetic: the counter of frame k (from 1) reads round((k - 1) * 1e9 *
// den / num) at 1 GHz; readings are stored as 32-bit floats, and the timed
// scenes sum their differences in a 32-bit float.
struct Predictor {
    int64_t num, den;
    float secondsPerTick = (float)(1.0 / 1e9);
    float reading(int64_t frame) const {
        __int128 ns = ((__int128)(frame - 1) * 1000000000 * den + num / 2) / num;
        return (float)((double)(int64_t)ns * (double)secondsPerTick);
    }
    // The scene starts at the end of frame startFrame; returns the frame
    // whose sum first exceeds the limit.
    int64_t requestFrame(int64_t startFrame, float limit) const {
        float lastTime = reading(startFrame), elapsed = 0;
        for (int64_t m = startFrame + 1;; ++m) {
            float now = reading(m);
            elapsed += now - lastTime;
            lastTime = now;
            if (elapsed > limit) return m;
        }
    }
};

TEST_F(RecordRun, ScenesChangeAtTheFramesTheClockArithmeticGives) {
    // 9.5 frames a second and the shortest delay (10 s): the clock scene
    // hands over after 5 s, the pool and spark scenes after 10 s, none of
    // them on an exact frame boundary.
    Predictor clock{19, 2};
    const float delaySeconds = 10.0f;
    std::ostringstream expected;
    expected << "frame 1: scene 1\n";
    int64_t change = 321 + 60;  // the logo scene counts frames: asks in 321, the fade takes 61
    expected << "frame " << change << ": scene 2\n";
    const int order[] = {3, 2, 4, 2};
    for (int next : order) {
        float limit = next == 3 || next == 4 ? delaySeconds * 0.5f : delaySeconds;
        change = clock.requestFrame(change, limit) + 60;
        expected << "frame " << change << ": scene " << next << "\n";
    }
    RunResult run = record({"--log", "--fps", "19/2", "--delay", "0", "--frames", std::to_string(change + 3)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, expected.str());
}

}  // namespace
