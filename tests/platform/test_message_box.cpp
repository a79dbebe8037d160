// MessageBoxA on real X servers of our own: one without core fonts (a new
// machine; SDL's box cannot show there and ours does) and one with them
// (SDL's box).
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "tests/platform/support.h"

#include <SDL2/SDL.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An Xvfb of this test alone; DISPLAY points at it while it lives. Its
// number comes from the process id, so that tests running side by side
// never start servers of the same number. It never resets: a server that
// resets when its last client leaves (SDL's failed box, the probe's tools)
// refuses the clients that come meanwhile.
class PrivateXServer {
public:
    explicit PrivateXServer(bool coreFonts) {
        const char* old = std::getenv("DISPLAY");
        hadDisplay = old != nullptr;
        savedDisplay = old != nullptr ? old : "";
        // Two servers started at once with the same number can both believe
        // they have it; tests running side by side have nearby process ids.
        const int base = 1000 + static_cast<int>(getpid() % 20000) * 2;
        for (int number = base; number < base + 40 && display.empty(); ++number) start(number, coreFonts);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    }
    ~PrivateXServer() {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        if (numberPipe >= 0) close(numberPipe);
        if (hadDisplay)
            setenv("DISPLAY", savedDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    bool running() const { return !display.empty(); }
    // For failure messages: whether the server still runs.
    std::string state() const {
        int status = 0;
        if (server <= 0) return "not started";
        const pid_t ended = waitpid(server, &status, WNOHANG);
        if (ended == 0) return "server " + display + " running";
        if (ended < 0) return "server " + display + " gone";
        return "server " + display + (WIFSIGNALED(status) ? " killed by signal " + std::to_string(WTERMSIG(status))
                                                          : " ended with " + std::to_string(WEXITSTATUS(status)));
    }

private:
    // The server writes its number to the pipe once it accepts clients, or
    // ends when the number is taken.
    void start(int number, bool coreFonts) {
        int channel[2];
        if (pipe(channel) != 0) return;
        const std::string name = ":" + std::to_string(number);
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            const std::string fd = std::to_string(channel[1]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            if (coreFonts)
                execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            else
                execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp", "-noreset", "-fp", "built-ins", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(channel[1]);
        char written[32] = {};
        const ssize_t got = child > 0 ? read(channel[0], written, sizeof written - 1) : -1;
        if (got > 0 && std::atoi(written) == number) {
            server = child;
            display = name;
            // The server may write its number again later, and a write into
            // a closed pipe ends it.
            numberPipe = channel[0];
            return;
        }
        close(channel[0]);
        if (child > 0) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
    }

    pid_t server = -1;
    int numberPipe = -1;
    std::string display;
    bool hadDisplay = false;
    std::string savedDisplay;
};

struct Seen {
    bool found = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::string type;
    bool gone = false;
};

// A probe of its own process that waits for the box named title to show,
// then answers it (`answer` is a shell command with $w, $x, $y, $W and $H)
// until it is gone, reading where it is before every answer: a box answered
// before it shows, or read before it has settled, would be clicked beside.
// It notes where the box was last and what kind of window it is. A box
// still there after ten seconds of answers is closed with Escape, so that
// the test fails instead of waiting for ever.
//
// The probe is started before the box and read after it, with no thread of
// ours running meanwhile: SDL shows its box from a forked child, which
// would deadlock on an allocator lock another thread held at the fork.
FILE* startAnswering(const std::string& title, const std::string& answer) {
    const std::string script =
        "for i in $(seq 100); do "
        "w=$(xwininfo -root -tree 2>/dev/null | awk '/\"" + title + "\"/ {print $1; exit}'); "
        "[ -n \"$w\" ] && xwininfo -id \"$w\" 2>/dev/null | grep -q IsViewable && break; sleep 0.1; done; "
        "[ -n \"$w\" ] || exit 1; sleep 0.3; "
        "t=$(xprop -id \"$w\" _NET_WM_WINDOW_TYPE 2>/dev/null | sed 's/.*= //'); where=''; "
        "for i in $(seq 50); do "
        "info=$(xwininfo -id \"$w\" 2>/dev/null) || { echo \"$where $t\"; echo gone; exit 0; }; "
        "x=$(echo \"$info\" | awk '/Absolute upper-left X/ {print $4}'); "
        "y=$(echo \"$info\" | awk '/Absolute upper-left Y/ {print $4}'); "
        "W=$(echo \"$info\" | awk '/Width:/ {print $2}'); H=$(echo \"$info\" | awk '/Height:/ {print $2}'); "
        "where=\"$x $y $W $H\"; " +
        answer + " >/dev/null 2>&1; sleep 0.2; done; "
        "echo \"$where $t\"; echo 'still there'; xdotool key --window \"$w\" Escape >/dev/null 2>&1";
    return popen(script.c_str(), "r");
}

Seen finishAnswering(FILE* probe) {
    Seen seen;
    if (probe == nullptr) return seen;
    char line[512];
    if (std::fgets(line, sizeof line, probe) != nullptr) {
        std::istringstream fields(line);
        seen.found = static_cast<bool>(fields >> seen.x >> seen.y >> seen.width >> seen.height);
        std::getline(fields, seen.type);
        seen.type.erase(0, seen.type.find_first_not_of(' '));
    }
    if (std::fgets(line, sizeof line, probe) != nullptr) seen.gone = std::string(line) == "gone\n";
    pclose(probe);
    return seen;
}

// SDL's video subsystem stays up after a dialog, bound to its X server; a
// second server in the same process would not be used.
bool canStartAServer(std::string& why) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        why = "the video subsystem is up already (run this test alone)";
        return false;
    }
    why = "needs Xvfb, xdotool, xwininfo and xprop";
    return std::system("command -v Xvfb && command -v xdotool && command -v xwininfo && command -v xprop >/dev/null") == 0;
}

struct AnswerCase {
    const char* name;
    const char* answer;
};

class OwnMessageBoxTest : public ::testing::TestWithParam<AnswerCase> {};

// The box's one line of text is 8 of its 49 dialog units of height; the OK
// button's middle lies 35 units down.
TEST_P(OwnMessageBoxTest, ShowsCentredOnAServerWithoutCoreFontsAndEnds) {
    std::string why;
    if (!canStartAServer(why)) GTEST_SKIP() << why;
    PrivateXServer server(false);
    ASSERT_TRUE(server.running());
    FILE* probe = startAnswering("Veltrane own box", GetParam().answer);
    StderrCapture capture;
    const int result = MessageBoxA(nullptr, "Invalid index 1, maximum is 0", "Veltrane own box", MB_OK);
    const std::string written = capture.finish();
    const Seen seen = finishAnswering(probe);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(written, "") << server.state();
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.gone);
    EXPECT_EQ(seen.type, "_NET_WM_WINDOW_TYPE_NORMAL");  // an SDL window of ours, not SDL's box
    EXPECT_NEAR(seen.x + seen.width / 2, 512, 1);
    EXPECT_NEAR(seen.y + seen.height / 2, 384, 1);
    EXPECT_GT(seen.width, seen.height);
}

INSTANTIATE_TEST_SUITE_P(Answers, OwnMessageBoxTest,
                         ::testing::Values(AnswerCase{"Enter", "xdotool key --window \"$w\" Return"},
                                           AnswerCase{"Space", "xdotool key --window \"$w\" space"},
                                           AnswerCase{"ClickOnOk",
                                                      "xdotool mousemove $((x + W / 2)) $((y + H * 35 / 49)) "
                                                      "click 1"}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(SdlMessageBoxTest, ShowsOnAServerWithCoreFonts) {
    std::string why;
    if (!canStartAServer(why)) GTEST_SKIP() << why;
    PrivateXServer server(true);
    ASSERT_TRUE(server.running());
    FILE* probe = startAnswering("Veltrane SDL box", "xdotool key --window \"$w\" Return");
    StderrCapture capture;
    const int result = MessageBoxA(nullptr, "Shown by SDL", "Veltrane SDL box", MB_OK | MB_ICONERROR);
    const std::string written = capture.finish();
    const Seen seen = finishAnswering(probe);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(written, "");
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.gone);
    // SDL's box is a dialog window; without the core fonts (package
    // xfonts-base) ours would show instead.
    EXPECT_EQ(seen.type, "_NET_WM_WINDOW_TYPE_DIALOG");
}

}  // namespace
