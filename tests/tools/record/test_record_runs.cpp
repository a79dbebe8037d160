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
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file. Two missing files
// therefore compare equal, so a comparison proves something once one side is known to have
// content.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Any failure of stat counts as absent. stat follows links, so a link whose target is gone is
// absent too.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Matches the pattern "%05d.png" that the tests hand to --out: folder /x and n = 12 give
// /x/00012.png. The recorder's numbering is expected to start at 1.
std::string frameName(const std::string& dir, int n) {
    char name[32];
    snprintf(name, sizeof name, "/%05d.png", n);
    return dir + name;
}

// exitCode stays -1 until a run has ended. After that it is the program's own code (0 to 255), or
// 1000 and more when a signal ended the process.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// ok is set once the whole file has been read and is 8-bit RGB. width and height can already be
// filled in when ok is false, so the tests assert ok before using the pixels.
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
    // No error handlers are given above, so libpng reports a damaged file by jumping back to here
    // from whichever call below met it. This branch then releases the structures and the file,
    // which the normal path does at its end.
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
    // No conversion is requested from libpng, so this describes the format the recorder really
    // stored, not one that the reader produced.
    bool rgb8 = png_get_bit_depth(png, info) == 8 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB;
    image.rgb.resize((size_t)image.width * image.height * 3);
    // Rows lie back to back without padding: at a width of 640, row 2 starts at byte 2 * 640 * 3 =
    // 3840.
    for (int y = 0; y < image.height; ++y) png_read_row(png, image.rgb.data() + (size_t)y * image.width * 3, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    image.ok = rgb8;
    return image;
}

#if VELTRANE_HAVE_LIBAV
// What ffprobe reads of the first video stream, decoding every frame.
std::map<std::string, std::string> probe(const std::string& input) {
    std::map<std::string, std::string> fields;
    // nw=1 leaves out the section lines, so each field comes as key=value. Error text is merged
    // into the same pipe, and timeout bounds a probe that hangs. A probe that fails shows up as
    // absent fields, which the callers then read as empty strings.
    std::string command = std::string("timeout 60 ") + VELTRANE_FFPROBE +
                          " -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" +
                          input + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return fields;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // Splits at the first '=': "r_frame_rate=20/1" becomes the key r_frame_rate with the value
        // 20/1. Lines without one are taken for error messages and gathered under "error", where
        // describe() makes them visible.
        size_t eq = text.find('=');
        if (eq == std::string::npos)
            fields["error"] += text;
        else
            fields[text.substr(0, eq)] = text.substr(eq + 1);
    }
    pclose(pipe);
    return fields;
}

// Turns all the fields, the collected error text included, into one line for a failure message.
std::string describe(const std::map<std::string, std::string>& fields) {
    std::string text;
    for (const auto& [key, value] : fields) text += key + "=" + value + " ";
    return text;
}
#endif

// Gives each test its own temporary folder, which holds the settings folder, the outputs and the
// captured streams. record() starts the recorder directly and can limit or signal it; shell() runs
// it inside a bash script for pipes and job control. Both capture into the same two files, so a
// later run overwrites them, but each RunResult keeps its own copy. dataDir and timeLimitSeconds
// are read by record() alone and must be set before it is called.
class RecordRun : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array,
        // and the folder's name is read back from it.
        char pattern[] = "/tmp/veltrane-record-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        config = dir + "/config";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    }
    void TearDown() override {
        // rm deletes links themselves and not their targets, so the built data files that a test
        // links into its folder stay in place.
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // fileSizeLimit > 0 makes writes beyond it fail, as on a full disk.
    // interruptAfterMs > 0 sends the signal that long after the start.
    // A run still going after two minutes is killed, and fails the test.
    RunResult record(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0, int interruptAfterMs = 0,
                     int interruptSignal = SIGINT) {
        RunResult run;
        std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
        // Everything up to execv happens in the child alone, so the environment, the stream
        // redirection and the file size limit do not reach the test process or later runs.
        pid_t child = fork();
        if (child == 0) {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            if (!dataDir.empty()) setenv("VELTRANE_DATA_DIR", dataDir.c_str(), 1);
            if (timeLimitSeconds > 0) alarm(timeLimitSeconds);  // kept across exec: a hang ends the run
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            // 111 means the streams could not be redirected and 112 below that the recorder could
            // not be started; both differ from the codes the tests expect of the recorder. _exit
            // skips the exit handlers and the buffered output that the child inherited from the
            // test process.
            if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(111);
            if (fileSizeLimit) {
                // An ignored signal stays ignored across exec. Without this, the first write
                // beyond the limit would kill the recorder; with it, the write returns an error
                // that the recorder has to handle.
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit;
                // Read first so that the hard limit goes back unchanged and just the soft one is
                // lowered. The limit applies to every file the run writes, the captured streams
                // included, so it must leave room for the messages.
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = fileSizeLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // The pointers borrow from args, which stays alive until execv replaces the process.
            // execv needs the program's name first and a null pointer last.
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(VELTRANE_RECORD_PATH));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(VELTRANE_RECORD_PATH, argv.data());
            _exit(112);
        }
        // The delay counts from the fork and so includes the program's start. The tests pair it
        // with 1000000 frames, so that the signal meets a run still in progress.
        if (interruptAfterMs > 0) {
            usleep((useconds_t)interruptAfterMs * 1000);
            kill(child, interruptSignal);
        }
        int status = 0;
        // waitpid with WNOHANG returns 0 while the child is alive, so this polls about every 10
        // ms, and 12000 rounds make the two minutes. After the kill, a blocking waitpid collects
        // the child, and status then reports SIGKILL.
        for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; waited += 10) {
            if (waited >= 120000) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "the recorder did not end within two minutes";
                break;
            }
            usleep(10000);
        }
        // Exit codes end at 255, so the ranges cannot overlap: SIGKILL gives 1009 and an expired
        // alarm 1014. A recorder that catches the signal and exits by itself shows its own code
        // instead, such as the 130 the interruption tests expect.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);  // killed: not an exit code
        // Read after the child has been collected, so the captured text is complete.
        run.out = readFile(outPath);
        run.err = readFile(errPath);
        return run;
    }

    // A bash script with $RECORD naming the recorder, in the same settings
    // folder; its standard output and error are returned.
    RunResult shell(const std::string& script) {
        RunResult run;
        std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
        // The script is passed in single quotes, which keep the outer shell from expanding
        // $RECORD, $! or $?; bash expands them. For the same reason a script must not contain a
        // single quote and uses double quotes inside.
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" + config + "' RECORD='" +
                              VELTRANE_RECORD_PATH + "' timeout 120 bash -c '" + script + "' >'" + outPath +
                              "' 2>'" + errPath + "'";
        int status = system(command.c_str());
        // This is the status of the script as a whole. A script that outlasts the 120 seconds
        // gives 124, timeout's own code. Tests that need the recorder's code from inside a
        // pipeline echo it and read it from out.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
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
    // Each run is a new process, and whole PNG files are compared, so the encoder's output has to
    // repeat as well as the pixels.
    RunResult a = record({"--frames", std::to_string(frames), "--out", dir + "/a/%05d.png"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    RunResult b = record({"--frames", std::to_string(frames), "--out", dir + "/b/%05d.png"});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    for (int n = 1; n <= frames; ++n) {
        std::string fa = readFile(frameName(dir + "/a", n));
        // Without this, a frame missing from both folders would count as identical.
        ASSERT_FALSE(fa.empty()) << n;
        EXPECT_TRUE(fa == readFile(frameName(dir + "/b", n))) << "frame " << n;
    }
    // Shows that the run stopped at exactly 12 files.
    EXPECT_FALSE(exists(frameName(dir + "/a", frames + 1)));
    PngImage first = readPng(frameName(dir + "/a", 1));
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 480);
    bool anyLit = false;
    // One nonzero channel anywhere is enough; this rules out a run that writes identical but black
    // frames.
    for (uint8_t c : first.rgb) anyLit = anyLit || c != 0;
    EXPECT_TRUE(anyLit) << "the first frame shows the logo scene";
    // The settings store was not written.
    EXPECT_FALSE(exists(config + "/veltrane/registry.reg"));
}

TEST_F(RecordRun, TheSeedChangesWhatIsDrawn) {
    RunResult a = record({"--frames", "3", "--seed", "1", "--out", dir + "/a/%05d.png"});
    RunResult b = record({"--frames", "3", "--seed", "2", "--out", dir + "/b/%05d.png"});
    // Both runs must succeed before the comparison, because a file that one of them failed to
    // write would also count as a difference.
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_FALSE(readFile(frameName(dir + "/a", 3)) == readFile(frameName(dir + "/b", 3)));
}

TEST_F(RecordRun, StartSkipsFramesWithoutChangingThem) {
    RunResult longer = record({"--frames", "14", "--out", dir + "/long/%05d.png"});
    ASSERT_EQ(longer.exitCode, 0) << longer.err;
    RunResult later = record({"--start", "9", "--frames", "5", "--out", dir + "/late/%05d.png"});
    ASSERT_EQ(later.exitCode, 0) << later.err;
    // --start 9 passes over frames 1 to 9, so file n of the later run is frame 9 + n: file 1 is
    // frame 10, and file 5 is frame 14, the last one of the longer run.
    for (int n = 1; n <= 5; ++n) {
        std::string f = readFile(frameName(dir + "/late", n));
        ASSERT_FALSE(f.empty()) << n;
        EXPECT_TRUE(f == readFile(frameName(dir + "/long", 9 + n))) << "frame " << 9 + n;
    }
    EXPECT_FALSE(exists(frameName(dir + "/late", 6)));
    // --every writes the first frame of each group, numbered on from 1.
    RunResult sparse = record({"--frames", "14", "--every", "4", "--out", dir + "/sparse/%05d.png"});
    ASSERT_EQ(sparse.exitCode, 0) << sparse.err;
    // 14 frames in groups of 4 begin at frames 1, 5, 9 and 13. The last group has just two frames
    // and still yields its first, so there are four files and no fifth.
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(readFile(frameName(dir + "/sparse", n)) == readFile(frameName(dir + "/long", 1 + 4 * (n - 1))))
            << n;
    EXPECT_FALSE(exists(frameName(dir + "/sparse", 5)));
}

TEST_F(RecordRun, ModeOneRendersEightHundredBySixHundred) {
    // A single frame may go to a name without a number in it. The default mode's size is 640x480,
    // so the size checked here comes from --mode.
    RunResult run = record({"--frames", "1", "--mode", "1", "--out", dir + "/shot.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    PngImage image = readPng(dir + "/shot.png");
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 600);
}

TEST_F(RecordRun, AFrameNumberInAFolderNameMakesAFolderPerFrame) {
    // %d without a width gives take1 and take2, unpadded. Neither folder exists beforehand, so the
    // recorder has to create both.
    RunResult run = record({"--frames", "2", "--out", dir + "/take%d/frame.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(readPng(dir + "/take1/frame.png").ok);
    EXPECT_TRUE(readPng(dir + "/take2/frame.png").ok);
}

TEST_F(RecordRun, Y4mStreamHoldsTheSameFramesAsThePngFiles) {
    // Every second frame of a 30 fps run: a 15 fps stream of 3 frames.
    RunResult video = record({"--frames", "5", "--every", "2", "--fps", "30", "--out", dir + "/clip.y4m"});
    ASSERT_EQ(video.exitCode, 0) << video.err;
    // The same options with PNG output serve as the reference: both runs write frames 1, 3 and 5.
    RunResult stills = record({"--frames", "5", "--every", "2", "--fps", "30", "--out", dir + "/png/%05d.png"});
    ASSERT_EQ(stills.exitCode, 0) << stills.err;
    std::string data = readFile(dir + "/clip.y4m");
    const std::string header = "YUV4MPEG2 W640 H480 F15:1 Ip A1:1 C420jpeg\n";
    // 6 bytes for "FRAME\n", then 307200 bytes of luma and two chroma planes of a quarter of that
    // each: 6 + 460800 = 460806 bytes for one frame.
    const size_t frameBytes = 6 + 640 * 480 * 3 / 2;
    // The exact size also keeps the indexing below inside the data, hence an assertion that ends
    // the test.
    ASSERT_EQ(data.size(), header.size() + 3 * frameBytes);
    EXPECT_EQ(data.substr(0, header.size()), header);
    for (int f = 0; f < 3; ++f) {
        size_t at = header.size() + f * frameBytes;
        ASSERT_EQ(data.substr(at, 6), "FRAME\n") << f;
        PngImage image = readPng(frameName(dir + "/png", f + 1));
        ASSERT_TRUE(image.ok);
        int worst = 0;
        // 97 has no common factor with the width of 640, so the samples drift across the columns
        // instead of staying in a few: 3168 pixels for each frame.
        for (size_t i = 0; i < 640u * 480u; i += 97) {  // a spread of pixels
            const uint8_t* p = &image.rgb[i * 3];
            // Luma in the limited range: the three weights add up to 219, so black gives 16 and
            // white 235. Chroma is not compared here.
            double luma = 16 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255;
            // The bytes come from a std::string, whose char may be signed; without the cast a luma
            // of 200 could read as -56.
            int diff = (int)std::lround(std::fabs(luma - (uint8_t)data[at + 6 + i]));
            worst = std::max(worst, diff);
        }
        EXPECT_LE(worst, 1) << "frame " << f;
    }
}

TEST_F(RecordRun, AFullDiskStopsWithCode2AndKeepsTheWholeFrames) {
    const std::string header = "YUV4MPEG2 W640 H480 F60:1 Ip A1:1 C420jpeg\n";
    const rlim_t frameBytes = 6 + 640 * 480 * 3 / 2;
    // The limit leaves room for the header, two frames and 1000 bytes of the third: 43 + 921612 +
    // 1000 = 922655. The file must end at 921655, so the started third frame has to be taken off
    // again.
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
    // The remainder below would also be 0 for a file with the header and no frame. It also keeps
    // the unsigned subtraction from wrapping on a shorter file.
    ASSERT_GT(size, header.size());
    EXPECT_EQ((size - header.size()) % frameBytes, 0u) << size;
}

// A pipe in place of an image and an 8-byte mesh: each is one report, the
// run goes on with the other files and ends with code 3.
TEST_F(RecordRun, APipeAndAShortMeshInTheDataFolderAreReportedAndTheRunGoesOn) {
    // Must be set before record(), which hands it to the child as VELTRANE_DATA_DIR.
    dataDir = dir + "/data";
    ASSERT_EQ(mkdir(dataDir.c_str(), 0700), 0);
    // Seven data files are links to the built ones. The remaining two, kessorin.pcx and clk.msh,
    // are made unreadable below in different ways.
    for (const char* name : {"veltrane.tga", "clock.pcx", "hand.pcx", "flare.tga", "clockf.msh", "hand.msh", "geo.msh"}) {
        const std::string target = std::string(VELTRANE_DATA_BUILD_DIR) + "/" + name;
        ASSERT_EQ(symlink(target.c_str(), (dataDir + "/" + name).c_str()), 0) << target;
    }
    ASSERT_EQ(mkfifo((dataDir + "/kessorin.pcx").c_str(), 0600), 0);
    // The length is passed explicitly because the literal starts with a zero byte and would
    // otherwise become an empty string. The temporary stream closes at the end of the statement,
    // so the file is complete before the run.
    std::ofstream(dataDir + "/clk.msh", std::ios::binary) << std::string("\0\0\0\0\x10\0\0\0", 8);
    // Opening a pipe that has no writer can block forever. Should the recorder do that, the alarm
    // ends it after 60 seconds and the exit code becomes 1014.
    timeLimitSeconds = 60;
    RunResult run = record({"--frames", "3", "--out", dir + "/f/%05d.png"});
    ASSERT_EQ(run.exitCode, 3) << run.err;
    EXPECT_TRUE(exists(frameName(dir + "/f", 3)));
    const std::string expected = "Couldn't read image file: " + dataDir +
                                 "/kessorin.pcx\n  It is not a regular file (a pipe, a socket or a device).\n"
                                 "Mesh file ends early, only its whole triangles are kept: " +
                                 dataDir + "/clk.msh\n"
                                 "veltrane-record: 2 data files could not be read; the frames lack them\n";
    // The whole of standard error is compared, so the order of the reports, their number and the
    // total of 2 all matter, and any further line fails the test.
    EXPECT_EQ(run.err, expected);
}

// No data at all: each of the nine files is named once, the frames are still
// written, and the code says they are not the saver's pictures.
TEST_F(RecordRun, AnEmptyDataFolderNamesEveryFileAndEndsWithCode3) {
    dataDir = dir + "/data";
    ASSERT_EQ(mkdir(dataDir.c_str(), 0700), 0);
    timeLimitSeconds = 60;
    RunResult run = record({"--frames", "2", "--out", dir + "/f/%05d.png"});
    ASSERT_EQ(run.exitCode, 3) << run.err;
    EXPECT_TRUE(exists(frameName(dir + "/f", 2)));
    for (const char* name : {"kessorin.pcx", "clock.pcx", "hand.pcx", "veltrane.tga", "flare.tga", "hand.msh",
                             "clk.msh", "geo.msh", "clockf.msh"}) {
        // The text begins at "file: ", so the words ahead of it in the report are left unchecked
        // and one pattern serves images and meshes alike.
        const std::string line = "file: " + dataDir + "/" + name + "\n  The file is missing.\n";
        const size_t at = run.err.find(line);
        EXPECT_NE(at, std::string::npos) << name << ": " << run.err;
        // Looks for a second report after the first. If there was no first one, at + 1 wraps round
        // to 0 and the search fails again, so a missing report is not also counted as a double
        // one.
        EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << name << " named twice: " << run.err;
    }
    EXPECT_NE(run.err.find("veltrane-record: 9 data files could not be read"), std::string::npos) << run.err;
}

TEST_F(RecordRun, BadOptionsAndUnwritableOutputFailWithCode2) {
    // A regular file that the cases below use as if it were a folder, and a folder whose name
    // looks like a video file: both make the output impossible to create.
    std::string file = dir + "/plain";
    std::ofstream(file) << "x";
    std::string folder = dir + "/folder.mp4";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // First come bad, missing and unknown options and a stray argument, then outputs. shot.png is
    // refused here without --frames, though a run of one frame may use such a name. The last two
    // put a frame number into the name of a stream, which is one file for all frames.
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
        {"--frames", "2", "--out", file + "/clip.mp4"},
        {"--frames", "2", "--out", folder},
        {"--frames", "2", "--out", dir + "/frames%05d.y4m"},
        {"--frames", "2", "--out", dir + "/frames%05d.mp4"},
    };
    for (const auto& args : cases) {
        RunResult run = record(args);
        std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_EQ(run.exitCode, 2) << shown;
        // rfind with position 0 can match at the very start alone, so this is a test for a prefix.
        EXPECT_EQ(run.err.rfind("veltrane-record: ", 0), 0u) << shown << ": " << run.err;
        // The first newline must be the last character. An empty text would pass this, as npos
        // equals 0 - 1 wrapped round, but the prefix check above already fails for it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_TRUE(run.out.empty()) << shown;
    }
}

// The hashes are sha256sum's of the frame's RGB bytes as the PNG file holds
// them; the scene log moves to standard error, out of their way.
TEST_F(RecordRun, HashLinesAreTheSha256OfTheFramesWritten) {
    RunResult run = record({"--start", "2", "--frames", "5", "--every", "2", "--hash", "--log", "--size", "800x600",
                            "--out", dir + "/f/%05d.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The run starts writing at frame 3, yet the log names frame 1: frames passed over by --start
    // are still logged.
    EXPECT_NE(run.err.find("frame 1: scene 1\n"), std::string::npos) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> numbers;
    while (std::getline(lines, line)) {
        char number[16], size[16], rgb[65], alpha[65];
        // The field widths keep each buffer one byte larger than its text, and the set in brackets
        // accepts lower-case hex digits alone. All four conversions must succeed, so a line of
        // another form stops the test.
        ASSERT_EQ(sscanf(line.c_str(), "frame %15s %15s rgb %64[0-9a-f] alpha %64[0-9a-f]", number, size, rgb, alpha), 4)
            << line;
        EXPECT_STREQ(size, "800x600");
        EXPECT_EQ(strlen(alpha), 64u);
        numbers.push_back(number);
        // PNG files are numbered by count and not by frame: the line for frame 5 is the second one
        // and belongs to 00002.png.
        PngImage image = readPng(frameName(dir + "/f", (int)numbers.size()));
        ASSERT_TRUE(image.ok) << line;
        std::string bytes = dir + "/rgb";
        // Writes the decoded pixels without any header, as those are the bytes the hash is taken
        // over. The temporary stream is closed before sha256sum opens the file.
        std::ofstream(bytes, std::ios::binary).write((const char*)image.rgb.data(), (std::streamsize)image.rgb.size());
        // This run overwrites the captured output file, which does no harm because lines holds a
        // copy of the recorder's output. sha256sum prints the 64 digits first, then the name of
        // its input.
        RunResult sum = shell("sha256sum < " + bytes);
        EXPECT_EQ(sum.out.substr(0, 64), rgb) << line;
    }
    // --start 2 with --frames 5 covers frames 3 to 7, and every second one of them is written.
    EXPECT_EQ(numbers, (std::vector<std::string>{"3", "5", "7"}));
    // Hash lines and the stream would both go to standard output, so the two together are refused.
    RunResult both = record({"--hash", "--frames", "1", "--out", "-"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find("--hash"), std::string::npos) << both.err;
}

TEST_F(RecordRun, HelpAndVersion) {
    RunResult help = record({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--frames"), std::string::npos);
    EXPECT_NE(help.out.find("--out"), std::string::npos);
    RunResult version = record({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The whole output is compared, so a script can rely on one line with the name and the
    // version.
    EXPECT_EQ(version.out, std::string("veltrane-record ") + VELTRANE_VERSION + "\n");
}

TEST_F(RecordRun, StoredSettingsAreReadAndOptionsOverrideThemWithoutWritingTheStore) {
    const std::string folder = config + "/veltrane", file = folder + "/registry.reg";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Mode 1 is the 800x600 mode, so the width of a frame tells whether the stored value was used.
    // The same string is compared with the file after each run, byte for byte.
    const std::string stored =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kessorin\\Veltrane]\r\n"
        "\"VideoMode\"=dword:00000001\r\n\"Delay\"=dword:00000002\r\n";
    std::ofstream(file, std::ios::binary) << stored;
    // The third case overrides another setting than the mode; the stored mode must still apply,
    // which the width of 800 shows.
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
        // The case's options follow the common ones; an empty list leaves the run to the stored
        // settings.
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
        // --start 419 with one frame writes frame 420. By the arithmetic of predictSceneLog() the
        // clock scene begins on frame 381, so this is 39 frames into it.
        RunResult run = record({"--start", "419", "--frames", "1", "--time", time, "--out", dir + "/" + name});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return readFile(dir + "/" + name);
    };
    std::string a = shot("a.png", "10:09:30"), b = shot("b.png", "10:09:30"), c = shot("c.png", "03:30:00");
    // Guards the comparison below, since two runs that wrote nothing would also be equal.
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
    // Kept as a 32-bit float on purpose: 1e-9 is not exact in it, and a more precise constant
    // could move a change near a threshold by a frame.
    const float secondsPerTick = (float)(1.0 / 1e9);
    auto reading = [&](int64_t frame) {
        // Adding num / 2 before the division rounds to the nearest nanosecond. Frame 1 reads 0; at
        // 30000/1001, frame 2 reads 33366667 (from 33366666.67). The 128-bit product cannot
        // overflow at large frame numbers or denominators.
        __int128 ns = ((__int128)(frame - 1) * 1000000000 * den + num / 2) / num;
        // The product is formed in double and narrowed once at the end; narrowing earlier would
        // round differently.
        return (float)((double)(int64_t)ns * (double)secondsPerTick);
    };
    std::ostringstream log;
    int scene = 1, pending = 0, fadeState = 0, fadeFrame = 0, nextAfterClock = 3;
    int32_t logoFrames = 0;
    bool clockRequested = false;
    float elapsed = 0, lastTime = 0;
    log << "frame 1: scene 1\n";
    for (int64_t k = 1; k <= frames; ++k) {
        // fadeFrame is left as it is, and that is what lets a request during a fade-in carry on
        // from the present darkness. From 0 a fade-out takes 61 steps; from 20 it takes 41.
        auto request = [&](int id) {
            pending = id;
            fadeState = 1;
        };
        if (scene == 1) {
            // Counts frames and not time, so the first change is the same at every rate: frame 321
            // asks and makes the first fade step, and the 61st step on frame 381 switches. The
            // request repeats on each frame in between without effect.
            if (++logoFrames > 320) request(2);
        } else {
            float now = reading(k);
            elapsed += now - lastTime;
            lastTime = now;
            // clockRequested limits each visit to one request. Without it, every further frame of
            // the fade-out would flip nextAfterClock and change the pending scene.
            if (scene == 2 && elapsed > delaySeconds * 0.5f && !clockRequested) {
                request(nextAfterClock);
                nextAfterClock = nextAfterClock == 3 ? 4 : 3;
                clockRequested = true;
            } else if (scene == 3 && elapsed > delaySeconds) {
                request(2);
            } else if (scene == 4 && elapsed > delaySeconds) {
                request(2);
                // Puts the sum so far below the delay that scene 4 does not ask again before the
                // switch resets it. Scene 3 repeats its request on every frame instead, which
                // changes nothing as the target is the same.
                elapsed = -1000;
            }
        }
        // The fade moves on after the scene's own step, so a request made in frame k already gets
        // its first fade step in frame k.
        if (fadeState == 1) {
            if (++fadeFrame > 60) {
                scene = pending;
                // The new scene measures from the frame in which it starts, so its first addition,
                // one frame later, is a single frame's time.
                lastTime = reading(k);
                elapsed = 0;
                if (scene == 2) clockRequested = false;
                fadeFrame = 0;
                fadeState = 2;
                log << "frame " << k << ": scene " << scene << "\n";
            }
        } else if (fadeState == 2) {
            // The fade-in also takes 61 steps: a scene that starts on frame 381 is fully shown
            // from frame 442.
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
        // At 19/2 the clock scene starts on frame 381. Its sum first exceeds 5 s on frame 429 (48
        // / 9.5 = 5.05), when the fade-in stands at 47, so 14 steps suffice and the next scene
        // starts on frame 442. At 29.97 the 5 s take about 150 frames, long after the fade-in.
        std::string expected = predictSceneLog(c.num, c.den, 10.0f, c.frames);
        // Collects the digit after each "scene " of the prediction itself. The check below makes
        // sure that the run is long enough to visit both scene 3 and scene 4; a run that ended
        // earlier would compare less than intended.
        std::string order;
        for (size_t at = expected.find("scene "); at != std::string::npos; at = expected.find("scene ", at + 1))
            order += expected.substr(at + 6, 1) + " ";
        ASSERT_EQ(order.rfind("1 2 3 2 4 2 ", 0), 0u) << "the run covers the cycle: " << order;
        // --delay 0 stands for the 10 seconds given to the prediction. There is no --out, so the
        // log is on standard output and can be compared as a whole.
        RunResult run = record({"--log", "--fps", std::to_string(c.num) + "/" + std::to_string(c.den), "--delay", "0",
                                "--frames", std::to_string(c.frames)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected) << c.num << "/" << c.den;
    }
}

TEST_F(RecordRun, StandardOutputCarriesTheStreamThroughAPipe) {
    // The scene log moves to standard error, out of the stream's way.
    RunResult run = shell("\"$RECORD\" --log --frames 7 --fps 30 --out - | " + std::string(VELTRANE_FFPROBE) +
                          " -v error -count_frames -show_entries stream=width,height,r_frame_rate,nb_read_frames"
                          " -of default=nw=1 -i -; echo \"recorder ${PIPESTATUS[0]}\"");
    // The last line is the recorder's own exit code, from PIPESTATUS[0]; the script's code would
    // be that of echo.
    EXPECT_EQ(run.out, "width=640\nheight=480\nr_frame_rate=30/1\nnb_read_frames=7\nrecorder 0\n");
    // ffprobe's messages land in the same file, so this also shows that it had nothing to complain
    // about.
    EXPECT_EQ(run.err, "frame 1: scene 1\n");
    // A reader that leaves early is a failed write, told in one line.
    RunResult cut = shell("\"$RECORD\" --frames 100 --out - | head -c 1000 >/dev/null; echo ${PIPESTATUS[0]}");
    // One frame is 460806 bytes, so the recorder is still writing when head leaves after 1000. The
    // 2 shows that it handled the failed write; a death by SIGPIPE would read 141.
    EXPECT_EQ(cut.out, "2\n");
    EXPECT_EQ(cut.err.rfind("veltrane-record: cannot write 'standard output'", 0), 0u) << cut.err;
    EXPECT_EQ(cut.err.find('\n'), cut.err.size() - 1) << "one line: " << cut.err;
    // Not into a terminal, though (script gives the run one).
    RunResult terminal = shell("script -qec \"$RECORD --frames 1 --out -\" /dev/null </dev/null");
    // script runs the command on a terminal of its own and, with -e, passes on its exit code. Both
    // streams of the recorder go to that terminal, which is why the message is looked for in out.
    EXPECT_EQ(terminal.exitCode, 2);
    EXPECT_NE(terminal.out.find("standard output, which is a terminal"), std::string::npos) << terminal.out;
    EXPECT_EQ(terminal.out.find("YUV4MPEG2"), std::string::npos);
}

TEST_F(RecordRun, AFifoIsOpenedOnceAndReadToTheEnd) {
    std::string fifo = dir + "/pipe.y4m";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string command = std::string("timeout 60 ") + VELTRANE_FFPROBE +
                          " -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + fifo + "'";
    // The reader has to be started first and in the background: opening a named pipe waits for the
    // other side, so neither could go on alone. If the recorder opened and closed the pipe once
    // before writing, the reader could take that for the end.
    FILE* reader = popen(command.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    RunResult run = record({"--frames", "9", "--out", fifo});
    char line[64] = "";
    if (!fgets(line, sizeof line, reader)) line[0] = 0;
    // pclose waits for the reader and returns its status, so 0 means that ffprobe read to the end
    // within its 60 seconds.
    EXPECT_EQ(pclose(reader), 0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_STREQ(line, "9\n");
}

// A stall ends the run with its true cause: a frame that takes too long to
// draw (here a stopped process, with no output at all), or a reader that
// stopped taking the frames.
TEST_F(RecordRun, TheWatchdogSaysWhyTheRunStalled) {
    // Set in the test process because shell() passes its environment on. It is removed straight
    // after the two runs, so that later tests run without it.
    setenv("VELTRANE_RECORD_WATCHDOG", "2", 1);
    // The recorder stands still for 3 seconds, longer than the limit of 2. It cannot report
    // anything while stopped, so the message comes after SIGCONT, and wait then yields its exit
    // code.
    RunResult drawing = shell("\"$RECORD\" --frames 10000000 & sleep 1; kill -STOP $!; sleep 3; kill -CONT $!; "
                              "wait $!; echo $?");
    // The reader opens the pipe and holds it for 8 seconds without reading. The open descriptor
    // matters: once the pipe is full the recorder's writes wait, whereas with no reader left they
    // would fail with a different message.
    RunResult reading = shell("cd \"" + dir + "\" && mkfifo f.y4m && { { exec 3<f.y4m; sleep 8; } & "
                              "\"$RECORD\" --frames 10000000 --out f.y4m; echo $?; }");
    unsetenv("VELTRANE_RECORD_WATCHDOG");
    EXPECT_EQ(drawing.out, "2\n");
    EXPECT_EQ(drawing.err, "veltrane-record: a frame took over 2 seconds to draw\n");
    EXPECT_EQ(reading.out, "2\n");
    EXPECT_EQ(reading.err, "veltrane-record: no frame written for 2 seconds; the output is not being read\n");
}

#if VELTRANE_HAVE_LIBAV

TEST_F(RecordRun, Mp4IsH264OfTheFramesWrittenAtTheirRate) {
    // Every third frame of a 60 fps run: 30 frames at 20 a second.
    RunResult run = record({"--frames", "90", "--every", "3", "--out", dir + "/clip.mp4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    // 90 frames with every third written make 30, and the default of 60 frames a second divided by
    // 3 gives the rate of 20/1.
    auto fields = probe(dir + "/clip.mp4");
    EXPECT_EQ(fields["codec_name"], "h264") << describe(fields);
    EXPECT_EQ(fields["pix_fmt"], "yuv420p");
    EXPECT_EQ(fields["width"], "640");
    EXPECT_EQ(fields["height"], "480");
    EXPECT_EQ(fields["r_frame_rate"], "20/1");
    EXPECT_EQ(fields["nb_read_frames"], "30");

    // Frame 21 of the video is rendered frame 61: upright and in its colours.
    RunResult still = record({"--start", "60", "--frames", "1", "--out", dir + "/shot.png"});
    ASSERT_EQ(still.exitCode, 0) << still.err;
    PngImage expected = readPng(dir + "/shot.png");
    ASSERT_TRUE(expected.ok);
    // select counts from 0, so n = 20 is the 21st frame of the video, and 1 + 20 * 3 = 61 is the
    // frame that --start 60 writes.
    std::string decode = std::string("timeout 60 ") + VELTRANE_FFMPEG + " -v error -i '" + dir +
                         "/clip.mp4' -vf 'select=eq(n\\,20)' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
    FILE* pipe = popen(decode.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<uint8_t> decoded(expected.rgb.size());
    // A decode that fails or stops early gives fewer bytes than the 640 * 480 * 3 of the reference
    // and fails the assertion that follows.
    size_t got = fread(decoded.data(), 1, decoded.size(), pipe);
    pclose(pipe);
    ASSERT_EQ(got, decoded.size());
    // Both sums are divided by the number of channels. The mean brightness has to exceed 10, as
    // two black pictures would otherwise agree perfectly; the allowed difference of 3 leaves room
    // for lossy coding.
    double difference = 0, lit = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        difference += std::abs((int)decoded[i] - (int)expected.rgb[i]);
        lit += expected.rgb[i];
    }
    EXPECT_GT(lit / (double)decoded.size(), 10) << "the frame shows something";
    EXPECT_LT(difference / (double)decoded.size(), 3) << "mean difference per channel";
}

TEST_F(RecordRun, GifHoldsEveryFrameWritten) {
    RunResult run = record({"--frames", "24", "--every", "2", "--out", dir + "/loop.gif"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto fields = probe(dir + "/loop.gif");
    EXPECT_EQ(fields["codec_name"], "gif") << describe(fields);
    EXPECT_EQ(fields["width"], "640");
    // 24 frames with every second one written.
    EXPECT_EQ(fields["nb_read_frames"], "12");
}

TEST_F(RecordRun, TerminatingAVideoRunLeavesAFileThatPlays) {
    RunResult run = record({"--frames", "1000000", "--out", dir + "/clip.mp4"}, 0, 1500, SIGTERM);
    // SIGTERM is expected to end a run in the same way as SIGINT, with the recorder's own exit
    // code and not as a killed process.
    EXPECT_EQ(run.exitCode, 130);
    long done = 0;
    // The count comes from the recorder's message and is then held against the video. Without
    // --every each rendered frame is also written, so the two must agree.
    ASSERT_EQ(sscanf(run.err.c_str(), "veltrane-record: interrupted after %ld of", &done), 1) << run.err;
    ASSERT_GT(done, 0);
    auto fields = probe(dir + "/clip.mp4");
    EXPECT_EQ(fields["codec_name"], "h264") << describe(fields);
    EXPECT_EQ(fields["nb_read_frames"], std::to_string(done)) << "every frame rendered is in the file";
}

TEST_F(RecordRun, AFullDiskEndsAVideoWithCode2AndOneLine) {
    for (const char* name : {"clip.mp4", "loop.gif"}) {
        // 60000 bytes is far less than 200 frames need, so the write fails in the middle of the
        // video.
        RunResult run = record({"--frames", "200", "--out", dir + "/" + name}, 60000);
        EXPECT_EQ(run.exitCode, 2) << name;
        EXPECT_EQ(run.err.rfind(std::string("veltrane-record: cannot write '") + dir + "/" + name + "'", 0), 0u)
            << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_FALSE(exists(dir + "/" + name)) << "nothing half written at the path";
        EXPECT_FALSE(exists(dir + "/" + name + ".part"));
    }
}

// A video is written beside its path and renamed into place when complete:
// a clip already there survives a killed run, a full disk and a failed
// start; only a finished run replaces it.
TEST_F(RecordRun, AClipAlreadyThereSurvivesEveryFailedRun) {
    for (const char* name : {"clip.mp4", "loop.gif"}) {
        const std::string path = dir + "/" + name, part = path + ".part";
        // The first clip has 4 frames and the last run makes 6, so the frame count at the end
        // tells which of them is at the path.
        ASSERT_EQ(record({"--frames", "4", "--out", path}).exitCode, 0);
        const std::string clip = readFile(path);
        ASSERT_FALSE(clip.empty());

        // SIGKILL cannot be caught, so the recorder gets no chance to tidy up and its part file
        // remains. The next run therefore starts with an old part file in its way.
        RunResult killed = record({"--frames", "1000000", "--out", path}, 0, 1500, SIGKILL);
        EXPECT_EQ(killed.exitCode, 1000 + SIGKILL);
        EXPECT_EQ(readFile(path), clip) << name << " killed";
        EXPECT_TRUE(exists(part)) << "the killed run was writing beside it";

        RunResult full = record({"--frames", "200", "--out", path}, 60000);
        EXPECT_EQ(full.exitCode, 2);
        EXPECT_EQ(readFile(path), clip) << name << " on a full disk";
        EXPECT_FALSE(exists(part)) << "a failed run removes its part file";

        // The same path as before: the finished run has to replace the old clip and leave no part
        // file.
        RunResult done = record({"--frames", "6", "--out", path});
        ASSERT_EQ(done.exitCode, 0) << done.err;
        EXPECT_FALSE(exists(part));
        EXPECT_EQ(probe(path)["nb_read_frames"], "6") << name;
    }
}

#else

TEST_F(RecordRun, VideoFilesAreRefusedByABuildWithoutFfmpeg) {
    for (const char* name : {"clip.mp4", "loop.gif"}) {
        // The folder "new" does not exist, so the check at the end shows that the refusal comes
        // before any folder is created.
        RunResult run = record({"--frames", "2", "--out", dir + "/new/" + name});
        EXPECT_EQ(run.exitCode, 2) << name;
        EXPECT_NE(run.err.find("not supported in this build"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_FALSE(exists(dir + "/new")) << "nothing is made";
    }
}

#endif

}  // namespace

// The screen-size options. Frames of other sizes are compared with the
// mode's own frame after bringing them to its size.
namespace {

// Mean of the source pixels whose centres fall in each target pixel.
std::vector<double> averageDown(const PngImage& image, int rx, int ry, int rw, int rh, int width, int height) {
    // rx, ry, rw and rh select the part of the image to bring down to width by height. That part
    // must be at least as large as the target both ways; otherwise some target pixel would get no
    // source pixel and a count of 0.
    std::vector<double> sums((size_t)width * height * 3, 0.0), counts((size_t)width * height, 0.0);
    for (int y = 0; y < rh; ++y) {
        // The centre of the source row decides where it goes. From 2160 to 480 rows, row 3 lands
        // at 0.78 and counts for row 0, while row 4 lands at exactly 1.0 and counts for row 1, so
        // target rows take 4 and 5 source rows in turn.
        const int ty = (int)((y + 0.5) * height / rh);
        for (int x = 0; x < rw; ++x) {
            const int tx = (int)((x + 0.5) * width / rw);
            const uint8_t* p = &image.rgb[((size_t)(ry + y) * image.width + rx + x) * 3];
            for (int c = 0; c < 3; ++c) sums[((size_t)ty * width + tx) * 3 + c] += p[c];
            counts[(size_t)ty * width + tx] += 1.0;
        }
    }
    // sums holds three channels for each entry of counts, hence i / 3.
    for (size_t i = 0; i < sums.size(); ++i) sums[i] /= counts[i / 3];
    return sums;
}

// Share of the channels of a and b that differ by more than limit.
double shareOff(const std::vector<double>& a, const PngImage& b, double limit) {
    // The comparison adds 1 or 0. A difference of exactly limit is not counted, and both pictures
    // must have the same size.
    size_t off = 0;
    for (size_t i = 0; i < a.size(); ++i) off += std::fabs(a[i] - b.rgb[i]) > limit;
    return double(off) / double(a.size());
}

// The range includes from and excludes to: 0 and 240 check columns 0 to 239 over the full height.
bool blackColumns(const PngImage& image, int from, int to) {
    for (int y = 0; y < image.height; ++y)
        for (int x = from; x < to; ++x)
            for (int c = 0; c < 3; ++c)
                if (image.rgb[((size_t)y * image.width + x) * 3 + c] != 0) return false;
    return true;
}

// Writes frame 501, well after the clock scene's fade-in, which ends on frame 442. The fixed time
// puts the hands in the same place in both runs being compared.
const std::vector<std::string> clockShot = {"--time", "10:09:30", "--start", "500", "--frames", "1"};
// Cheaper: the logo, well in view.
const std::vector<std::string> logoShot = {"--start", "299", "--frames", "1"};

// args is taken by value, so the shared option lists stay unchanged for the next test.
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
    // Of the 921600 channels, fewer than 9216 may be off by more than 24 and fewer than 921 by
    // more than 96: small differences along edges pass, a shifted or missing part does not.
    EXPECT_LT(shareOff(down, a, 24.0), 0.01);
    EXPECT_LT(shareOff(down, a, 96.0), 0.001);
    // The picture is drawn, not scaled: scaled up 4.5 times, neighbours
    // would differ by at most a 4.5th of the largest step (57).
    size_t sharpSteps = 0;
    for (int y = 0; y < 2160; ++y)
        for (int x = 0; x + 1 < 2880; ++x) {
            // p[1] and p[4] are the green values of a pixel and of its right neighbour, which is
            // why x stops one short of the last column.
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
        // The middle must have something in it, or a frame that is black all over would pass the
        // two checks of the bars.
        EXPECT_FALSE(blackColumns(image, 240, 1680)) << native;
    }
}

// Bilinear, pixel centres to pixel centres, edges clamped: what the saver's
// window shows with NativeResolution 0.
std::vector<double> bilinearUp(const PngImage& image, int width, int height) {
    std::vector<double> out((size_t)width * height * 3);
    for (int y = 0; y < height; ++y) {
        // Takes the centre of a target row into source rows, where centres lie at half positions.
        // At twice the size, row 0 gives -0.25 and is clamped to 0, and row 1 gives 0.25, a mix of
        // three quarters of source row 0 and one quarter of row 1.
        const double sy = std::clamp((y + 0.5) * image.height / height - 0.5, 0.0, image.height - 1.0);
        // At the last row y1 equals y0, so the blend stays within the image.
        const int y0 = (int)sy, y1 = std::min(y0 + 1, image.height - 1);
        for (int x = 0; x < width; ++x) {
            const double sx = std::clamp((x + 0.5) * image.width / width - 0.5, 0.0, image.width - 1.0);
            const int x0 = (int)sx, x1 = std::min(x0 + 1, image.width - 1);
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int px, int py) { return (double)image.rgb[((size_t)py * image.width + px) * 3 + c]; };
                // Blends along x in both source rows first, then between the two results along y.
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
    // 1280x960 is exactly twice the mode's size with the same proportions, so there are no bars
    // and bilinearUp() can be compared over the whole frame.
    RunResult scaled = record(with(logoShot, {"--size", "1280x960", "--native", "0", "--out", dir + "/scaled.png"}));
    ASSERT_EQ(scaled.exitCode, 0) << scaled.err;
    RunResult sharp = record(with(logoShot, {"--size", "1280x960", "--native", "1", "--out", dir + "/sharp.png"}));
    ASSERT_EQ(sharp.exitCode, 0) << sharp.err;
    PngImage small = readPng(dir + "/mode.png"), a = readPng(dir + "/scaled.png"), b = readPng(dir + "/sharp.png");
    ASSERT_TRUE(small.ok && a.ok && b.ok);
    ASSERT_EQ(a.width, 1280);
    const std::vector<double> expected = bilinearUp(small, 1280, 960);
    EXPECT_LT(shareOff(expected, a, 3.0), 0.001) << "the mode's frame, scaled up";
    // The counterpart of the check above: if --native made no difference, this frame would match
    // the enlarged one as well.
    EXPECT_GT(shareOff(expected, b, 3.0), 0.01) << "drawn at the screen's size instead";
}
