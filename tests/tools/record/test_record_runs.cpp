// Whole runs of veltrane-record: the saver itself, headless, on the virtual
// clock. Each run gets a fresh, empty settings folder.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    // interruptAfterMs > 0 sends SIGINT that long after the start.
    RunResult record(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0, int interruptAfterMs = 0) {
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
        if (interruptAfterMs > 0) {
            usleep((useconds_t)interruptAfterMs * 1000);
            kill(child, SIGINT);
        }
        int status = 0;
        waitpid(child, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);  // killed: not an exit code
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

TEST_F(RecordRun, AFrameNumberInAFolderNameMakesAFolderPerFrame) {
    RunResult run = record({"--frames", "2", "--out", dir + "/take%d/frame.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(readPng(dir + "/take1/frame.png").ok);
    EXPECT_TRUE(readPng(dir + "/take2/frame.png").ok);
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

TEST_F(RecordRun, AnInterruptedRunEndsWithWholeFrames) {
    const std::string header = "YUV4MPEG2 W640 H480 F60:1 Ip A1:1 C420jpeg\n";
    const size_t frameBytes = 6 + 640 * 480 * 3 / 2;
    RunResult run = record({"--frames", "1000000", "--out", dir + "/clip.y4m"}, 0, 1500);
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    size_t size = readFile(dir + "/clip.y4m").size();
    ASSERT_GT(size, header.size());
    EXPECT_EQ((size - header.size()) % frameBytes, 0u) << size;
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

TEST_F(RecordRun, StoredSettingsAreReadAndOptionsOverrideThemWithoutWritingTheStore) {
    const std::string folder = config + "/veltrane", file = folder + "/registry.reg";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string stored =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\r\n"
        "\"VideoMode\"=dword:00000001\r\n\"Delay\"=dword:00000002\r\n";
    std::ofstream(file, std::ios::binary) << stored;
    struct Case {
        std::vector<std::string> args;
        int width;
    } cases[] = {
        {{}, 800},                 // the stored mode
        {{"--mode", "0"}, 640},    // this run only
        {{"--delay", "7"}, 800},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string shot = dir + "/shot" + std::to_string(++n) + ".png";
        std::vector<std::string> args = {"--frames", "1", "--out", shot};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = record(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        PngImage image = readPng(shot);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.width, c.width) << n;
        EXPECT_EQ(readFile(file), stored) << "the store is left as it was";
    }
}

TEST_F(RecordRun, TheClockShowsTheVirtualTimeOfDay) {
    // Frame 420 belongs to the clock scene; its hands come from --time.
    auto shot = [&](const std::string& name, const std::string& time) {
        RunResult run = record({"--start", "419", "--frames", "1", "--time", time, "--out", dir + "/" + name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return readFile(dir + "/" + name);
    };
    std::string a = shot("a.png", "10:09:30"), b = shot("b.png", "10:09:30"), c = shot("c.png", "03:30:00");
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "the real time of day must not show";
    EXPECT_FALSE(a == c);
}

// When each scene change should happen, worked out frame by frame from the
// rules of the frame clock, the scenes' timers and the director's fades:
// - the counter of frame k (from 1) reads round((k - 1) * 1e9 * den / num)
//   at 1 GHz; clockSeconds is that times 1e-9 as a 32-bit float, and the
//   scenes store readings and sum their differences as 32-bit floats;
// - the logo scene asks for scene 2 from its 321st frame on; the clock scene
//   once its sum exceeds half the delay, alternating 3 and 4; pool and spark
//   once it exceeds the delay;
// - a request starts (or, during a fade-in, resumes) the fade-out; the step
//   with fadeFrame 60 switches, and the new scene starts in that frame.
std::string predictSceneLog(int64_t num, int64_t den, float delaySeconds, int64_t frames) {
    const float secondsPerTick = (float)(1.0 / 1e9);
    auto reading = [&](int64_t frame) {
        __int128 ns = ((__int128)(frame - 1) * 1000000000 * den + num / 2) / num;
        return (float)((double)(int64_t)ns * (double)secondsPerTick);
    };
    std::ostringstream log;
    int scene = 1, pending = 0, fadeState = 0, fadeFrame = 0, nextAfterClock = 3;
    int32_t logoFrames = 0;
    bool clockRequested = false;
    float elapsed = 0, lastTime = 0;
    log << "frame 1: scene 1\n";
    for (int64_t k = 1; k <= frames; ++k) {
        auto request = [&](int id) {
            pending = id;
            fadeState = 1;
        };
        if (scene == 1) {
            if (++logoFrames > 320) request(2);
        } else {
            float now = reading(k);
            elapsed += now - lastTime;
            lastTime = now;
            if (scene == 2 && elapsed > delaySeconds * 0.5f && !clockRequested) {
                request(nextAfterClock);
                nextAfterClock = nextAfterClock == 3 ? 4 : 3;
                clockRequested = true;
            } else if (scene == 3 && elapsed > delaySeconds) {
                request(2);
            } else if (scene == 4 && elapsed > delaySeconds) {
                request(2);
                elapsed = -1000;
            }
        }
        if (fadeState == 1) {
            if (++fadeFrame > 60) {
                scene = pending;
                lastTime = reading(k);
                elapsed = 0;
                if (scene == 2) clockRequested = false;
                fadeFrame = 0;
                fadeState = 2;
                log << "frame " << k << ": scene " << scene << "\n";
            }
        } else if (fadeState == 2) {
            if (++fadeFrame > 60) fadeFrame = 0, fadeState = 0;
        } else {
            fadeFrame = 0;
        }
    }
    return log.str();
}

TEST_F(RecordRun, ScenesChangeAtTheFramesTheClockArithmeticGives) {
    // The shortest delay (10 s). At 29.97 frames a second every change
    // waits for its fade-in to end; at 9.5 the clock scene's 5 s end during
    // the fade-in, which the fade-out then continues from where it stands.
    struct Case {
        int64_t num, den, frames;
    } cases[] = {{30000, 1001, 1650}, {19, 2, 1000}};
    for (const Case& c : cases) {
        std::string expected = predictSceneLog(c.num, c.den, 10.0f, c.frames);
        std::string order;
        for (size_t at = expected.find("scene "); at != std::string::npos; at = expected.find("scene ", at + 1))
            order += expected.substr(at + 6, 1) + " ";
        ASSERT_EQ(order.rfind("1 2 3 2 4 2 ", 0), 0u) << "the run covers the cycle: " << order;
        RunResult run = record({"--log", "--fps", std::to_string(c.num) + "/" + std::to_string(c.den), "--delay", "0",
                                "--frames", std::to_string(c.frames)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected) << c.num << "/" << c.den;
    }
}

}  // namespace

// The screen-size options. Frames of other sizes are compared with the
// mode's own frame after bringing them to its size.
namespace {

// Mean of the source pixels whose centres fall in each target pixel.
std::vector<double> averageDown(const PngImage& image, int rx, int ry, int rw, int rh, int width, int height) {
    std::vector<double> sums((size_t)width * height * 3, 0.0), counts((size_t)width * height, 0.0);
    for (int y = 0; y < rh; ++y) {
        const int ty = (int)((y + 0.5) * height / rh);
        for (int x = 0; x < rw; ++x) {
            const int tx = (int)((x + 0.5) * width / rw);
            const uint8_t* p = &image.rgb[((size_t)(ry + y) * image.width + rx + x) * 3];
            for (int c = 0; c < 3; ++c) sums[((size_t)ty * width + tx) * 3 + c] += p[c];
            counts[(size_t)ty * width + tx] += 1.0;
        }
    }
    for (size_t i = 0; i < sums.size(); ++i) sums[i] /= counts[i / 3];
    return sums;
}

// Share of the channels of a and b that differ by more than limit.
double shareOff(const std::vector<double>& a, const PngImage& b, double limit) {
    size_t off = 0;
    for (size_t i = 0; i < a.size(); ++i) off += std::fabs(a[i] - b.rgb[i]) > limit;
    return double(off) / double(a.size());
}

bool blackColumns(const PngImage& image, int from, int to) {
    for (int y = 0; y < image.height; ++y)
        for (int x = from; x < to; ++x)
            for (int c = 0; c < 3; ++c)
                if (image.rgb[((size_t)y * image.width + x) * 3 + c] != 0) return false;
    return true;
}

const std::vector<std::string> clockShot = {"--time", "10:09:30", "--start", "500", "--frames", "1"};
// Cheaper: the logo, well in view.
const std::vector<std::string> logoShot = {"--start", "299", "--frames", "1"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace

TEST_F(RecordRun, AtFourTimesTheModeTheClockHasTheSameComposition) {
    RunResult small = record(with(clockShot, {"--out", dir + "/small.png"}));
    ASSERT_EQ(small.exitCode, 0) << small.err;
    RunResult large = record(with(clockShot, {"--size", "2880x2160", "--out", dir + "/large.png"}));
    ASSERT_EQ(large.exitCode, 0) << large.err;
    PngImage a = readPng(dir + "/small.png"), b = readPng(dir + "/large.png");
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(b.width, 2880);
    ASSERT_EQ(b.height, 2160);
    // 4.5 pixels to one: the same picture has the same means, up to its
    // edges and the sampling of the textures.
    const std::vector<double> down = averageDown(b, 0, 0, 2880, 2160, 640, 480);
    EXPECT_LT(shareOff(down, a, 24.0), 0.01);
    EXPECT_LT(shareOff(down, a, 96.0), 0.001);
    // The picture is drawn, not scaled: scaled up 4.5 times, neighbours
    // would differ by at most a 4.5th of the largest step (57).
    size_t sharpSteps = 0;
    for (int y = 0; y < 2160; ++y)
        for (int x = 0; x + 1 < 2880; ++x) {
            const uint8_t* p = &b.rgb[((size_t)y * 2880 + x) * 3];
            sharpSteps += std::abs(int(p[1]) - int(p[4])) > 100;
        }
    EXPECT_GT(sharpSteps, 1000u) << "edges one pixel wide";
}

TEST_F(RecordRun, AWideScreenGetsBlackBarsAndTheModesSizeGivesTheModesFrame) {
    RunResult mode = record(with(logoShot, {"--out", dir + "/mode.png"}));
    ASSERT_EQ(mode.exitCode, 0) << mode.err;
    RunResult same = record(with(logoShot, {"--size", "640x480", "--native", "1", "--out", dir + "/same.png"}));
    ASSERT_EQ(same.exitCode, 0) << same.err;
    EXPECT_TRUE(readFile(dir + "/mode.png") == readFile(dir + "/same.png")) << "a window of the mode's size";

    for (const char* native : {"1", "0"}) {
        const std::string out = dir + "/wide" + native + ".png";
        RunResult wide = record(with(logoShot, {"--size", "1920x1080", "--native", native, "--out", out}));
        ASSERT_EQ(wide.exitCode, 0) << wide.err;
        PngImage image = readPng(out);
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.width, 1920);
        // The picture is 1440 wide in the middle: 240 columns of bars at each side.
        EXPECT_TRUE(blackColumns(image, 0, 240)) << native;
        EXPECT_TRUE(blackColumns(image, 1680, 1920)) << native;
        EXPECT_FALSE(blackColumns(image, 240, 1680)) << native;
    }
}

// Bilinear, pixel centres to pixel centres, edges clamped: what the saver's
// window shows with NativeResolution 0.
std::vector<double> bilinearUp(const PngImage& image, int width, int height) {
    std::vector<double> out((size_t)width * height * 3);
    for (int y = 0; y < height; ++y) {
        const double sy = std::clamp((y + 0.5) * image.height / height - 0.5, 0.0, image.height - 1.0);
        const int y0 = (int)sy, y1 = std::min(y0 + 1, image.height - 1);
        for (int x = 0; x < width; ++x) {
            const double sx = std::clamp((x + 0.5) * image.width / width - 0.5, 0.0, image.width - 1.0);
            const int x0 = (int)sx, x1 = std::min(x0 + 1, image.width - 1);
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int px, int py) { return (double)image.rgb[((size_t)py * image.width + px) * 3 + c]; };
                const double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * (sx - x0);
                const double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * (sx - x0);
                out[((size_t)y * width + x) * 3 + c] = top + (bottom - top) * (sy - y0);
            }
        }
    }
    return out;
}

TEST_F(RecordRun, NativeZeroShowsTheModesFrameScaledUp) {
    RunResult mode = record(with(logoShot, {"--out", dir + "/mode.png"}));
    ASSERT_EQ(mode.exitCode, 0) << mode.err;
    RunResult scaled = record(with(logoShot, {"--size", "1280x960", "--native", "0", "--out", dir + "/scaled.png"}));
    ASSERT_EQ(scaled.exitCode, 0) << scaled.err;
    RunResult sharp = record(with(logoShot, {"--size", "1280x960", "--native", "1", "--out", dir + "/sharp.png"}));
    ASSERT_EQ(sharp.exitCode, 0) << sharp.err;
    PngImage small = readPng(dir + "/mode.png"), a = readPng(dir + "/scaled.png"), b = readPng(dir + "/sharp.png");
    ASSERT_TRUE(small.ok && a.ok && b.ok);
    ASSERT_EQ(a.width, 1280);
    const std::vector<double> expected = bilinearUp(small, 1280, 960);
    EXPECT_LT(shareOff(expected, a, 3.0), 0.001) << "the mode's frame, scaled up";
    EXPECT_GT(shareOff(expected, b, 3.0), 0.01) << "drawn at the screen's size instead";
}
