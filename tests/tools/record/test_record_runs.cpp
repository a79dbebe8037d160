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
    // interruptAfterMs > 0 sends SIGINT that long after the start.
    RunResult record(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0, int interruptAfterMs = 0) {
        RunResult run;
        std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
        pid_t child = fork();
        if (child == 0) {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            if (!dataDir.empty()) setenv("VELTRANE_DATA_DIR", dataDir.c_str(), 1);
            if (timeLimitSeconds > 0) alarm(timeLimitSeconds);  // kept across exec: a hang ends the run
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
    std::string dataDir;           // VELTRANE_DATA_DIR for the runs, when set
    unsigned timeLimitSeconds = 0;  // SIGALRM ends a run that takes longer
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

// A pipe in place of an image and an 8-byte mesh: each is one report, and the
// run goes on with the other files.
TEST_F(RecordRun, APipeAndAShortMeshInTheDataFolderAreReportedAndTheRunGoesOn) {
    dataDir = dir + "/data";
    ASSERT_EQ(mkdir(dataDir.c_str(), 0700), 0);
    for (const char* name : {"veltrane.tga", "clock.pcx", "hand.pcx", "flare.tga", "clockf.msh", "hand.msh", "geo.msh"}) {
        const std::string target = std::string(VELTRANE_DATA_BUILD_DIR) + "/" + name;
        ASSERT_EQ(symlink(target.c_str(), (dataDir + "/" + name).c_str()), 0) << target;
    }
    ASSERT_EQ(mkfifo((dataDir + "/kessorin.pcx").c_str(), 0600), 0);
    std::ofstream(dataDir + "/clk.msh", std::ios::binary) << std::string("\0\0\0\0\0\0\x10\0", 8);
    timeLimitSeconds = 60;
    RunResult run = record({"--frames", "3", "--out", dir + "/f/%05d.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(exists(frameName(dir + "/f", 3)));
    const std::string expected = "Couldn't read image file: " + dataDir +
                                 "/kessorin.pcx\n  It is not a regular file (a pipe, a socket or a device).\n"
                                 "Mesh file ends early, only its whole triangles are kept: " +
                                 dataDir + "/clk.msh\n";
    EXPECT_EQ(run.err, expected);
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
