// The shell against stand-ins for the window system, the graphics layer,
// the assets, the dialog, the settings and the director. The stand-ins keep
// a message queue with Win32's rules (WM_QUIT comes once the queue is
// empty) and log every call of interest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/saver.h"
#include "assets/assets.h"
#include "gfx/gfx.h"
#include "platform/crt.h"
#include "platform/debug_output.h"
#include "platform/displays.h"
#include "platform/frame_clock.h"
#include "platform/host_window.h"
#include "platform/win32.h"
#include "scenes/scene.h"
#include "settings/config_dialog.h"
#include "settings/settings.h"

namespace {

// An opaque value that is passed around and compared but never dereferenced.
HWND const fakeWindow = reinterpret_cast<HWND>(0x5A7E);
// Shows up as 0x1234 in the expected CreateWindowExA entries.
HINSTANCE const fakeInstance = reinterpret_cast<HINSTANCE>(0x1234);

struct Fake {
    std::vector<std::string> log;
    // Holds posted messages only. WM_QUIT is not stored here; it is made up from quitPosted once
    // this is empty.
    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
    // DispatchMessageA calls the window procedure through this copy.
    WNDCLASSEXA windowClass{};
    bool createFails = false;
    bool windowsDirectoryFails = false;
    UINT windowsDirectoryResult = 0;  // what a failing GetWindowsDirectoryA returns
    int frames = 0;                   // gfxSwap calls
    long passes = 0;                  // PeekMessageA calls
    // Called from inside gfxSwap, so whatever it posts is waiting when the loop next looks for
    // messages.
    std::function<void(int)> onSwap;  // gets the frame number
    // Taken at the moment gfxInit is called, because the flag is false again by the time a run
    // returns.
    bool runningAtGfxInit = false;
    HWND windowAtGfxInit = nullptr;
    std::vector<UINT> defaultHandled;
    std::string dialogCall;
    HWND dialogParent = nullptr;
    WNDCLASSEXA coverClass{};
    std::vector<DisplayRect> displays;  // none: the host cannot tell
    // Index into displays of the primary monitor.
    int primary = 0;
} fake;

void logCall(std::string entry) {
    fake.log.push_back(std::move(entry));
}

// Appends behind what is already waiting, always addressed to fakeWindow.
void post(UINT message, WPARAM wParam) {
    fake.queue.push_back(MSG{fakeWindow, message, wParam, 0, 0, {0, 0}});
}

}  // namespace

// --- Window system -------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    // The cover windows register a class of their own, which must not replace the one used for
    // dispatching.
    if (std::strcmp(windowClass->lpszClassName, "Veltrane") == 0) fake.windowClass = *windowClass;
    fake.coverClass = *windowClass;  // the last one: the cover windows' class when there are several monitors
    logCall("RegisterClassExA");
    return 1;
}

// The entry is logged before the failure check, so a failed attempt leaves one as well.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    char text[256];
    // The expected strings rely on the platform's %p, which prints a null pointer as (nil).
    std::snprintf(text, sizeof text, "CreateWindowExA(%#x,%s,%s,%#x,%d,%d,%d,%d,%p,%p,%p,%p)", exStyle, className,
                  windowName, style, x, y, width, height, static_cast<void*>(parent), static_cast<void*>(menu),
                  static_cast<void*>(instance), param);
    logCall(text);
    if (fake.createFails) return nullptr;
    // Covers get a non-null handle that differs from the saver's own window.
    return std::strcmp(className, "Veltrane") == 0 ? fakeWindow : reinterpret_cast<HWND>(0xB1AC);
}

BOOL ShowWindow(HWND, int showCommand) {
    logCall("ShowWindow(" + std::to_string(showCommand) + ")");
    return TRUE;
}
BOOL UpdateWindow(HWND) {
    logCall("UpdateWindow");
    return TRUE;
}
HWND SetFocus(HWND) {
    logCall("SetFocus");
    return nullptr;
}

// Only records the message. Unlike Win32 it does not destroy the window on WM_CLOSE, so the tests
// judge by what was handed over.
LRESULT DefWindowProcA(HWND, UINT message, WPARAM, LPARAM) {
    fake.defaultHandled.push_back(message);
    return 0;
}

// Looks without removing, as PM_NOREMOVE asks; GetMessageA takes the message off afterwards. Each
// call counts as one pass of the run loop.
BOOL PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags) {
    // Turns a loop that would hang the test run into an abort with a message.
    if (++fake.passes > 100000) {
        std::fprintf(stderr, "the run loop does not end\n");
        std::abort();
    }
    EXPECT_EQ(removeFlags, static_cast<UINT>(PM_NOREMOVE));
    // Queued messages go ahead of WM_QUIT even when the quit was posted first, so whatever stands
    // behind an Escape is still dispatched.
    if (!fake.queue.empty()) {
        *message = fake.queue.front();
        return TRUE;
    }
    // Peeking leaves the quit pending; GetMessageA clears it.
    if (fake.quitPosted) {
        *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(fake.quitCode), 0, 0, {0, 0}};
        return TRUE;
    }
    return FALSE;
}

// Returns FALSE for WM_QUIT alone, as in Win32, where that result ends a message loop.
BOOL GetMessageA(MSG* message, HWND, UINT, UINT) {
    if (!fake.queue.empty()) {
        *message = fake.queue.front();
        fake.queue.pop_front();
        return TRUE;
    }
    // The real call would wait here for good. The test fails instead, and WM_QUIT is still
    // delivered so that the run ends.
    EXPECT_TRUE(fake.quitPosted) << "GetMessageA would block";
    fake.quitPosted = false;
    *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(fake.quitCode), 0, 0, {0, 0}};
    logCall("WM_QUIT");
    return FALSE;
}

BOOL TranslateMessage(const MSG* message) {
    // Key presses that have a character post it ahead of what follows.
    if (message->message == WM_KEYDOWN && (message->wParam == VK_ESCAPE || message->wParam == 'A')) {
        // The Escape character has the same value as its key code, 27. The A key without Shift
        // types a small a.
        const WPARAM character = message->wParam == 'A' ? 'a' : message->wParam;
        // Goes to the front, so it is the very next message. This is why a single Escape reaches
        // the window procedure twice, as WM_KEYDOWN and then as WM_CHAR.
        fake.queue.push_front(MSG{message->hwnd, WM_CHAR, character, 0, 0, {0, 0}});
    }
    return TRUE;
}

// Needs the "Veltrane" class to be registered first. The entry is written before the call, so
// everything the procedure does follows it in the log: "dispatch 256,27" is WM_KEYDOWN with
// Escape.
LRESULT DispatchMessageA(const MSG* message) {
    logCall("dispatch " + std::to_string(message->message) + "," + std::to_string(message->wParam));
    return fake.windowClass.lpfnWndProc(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND, UINT message, WPARAM wParam, LPARAM) {
    post(message, wParam);
    return TRUE;
}

// Sets a flag and queues nothing. A second call before WM_QUIT is fetched merely overwrites the
// exit code.
void PostQuitMessage(int exitCode) {
    logCall("PostQuitMessage(" + std::to_string(exitCode) + ")");
    fake.quitPosted = true;
    fake.quitCode = exitCode;
}

// Returns at once and logs whether there was an owner instead of its handle. The death tests match
// this format, for example "MessageBoxA(none,Fatal Error,...,0)".
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    logCall(std::string("MessageBoxA(") + (owner ? "owner" : "none") + "," + caption + "," + text + "," +
            std::to_string(type) + ")");
    return IDOK;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    EXPECT_EQ(instance, fakeInstance);
    EXPECT_EQ(name, IDI_APPLICATION);
    return nullptr;
}

HGDIOBJ GetStockObject(int object) {
    EXPECT_TRUE(object == DKGRAY_BRUSH || object == BLACK_BRUSH) << object;
    // Two made-up handles tell the brushes apart: 0xB1 is the dark gray one and 0xB4 the black
    // one.
    return reinterpret_cast<HGDIOBJ>(object == BLACK_BRUSH ? 0xB4 : 0xB1);
}

// Never writes more than max entries. The primary index is set even when no display is reported.
int platformDisplays(DisplayRect* out, int max, int* primary) {
    const int count = std::min(static_cast<int>(fake.displays.size()), max);
    for (int i = 0; i < count; ++i) out[i] = fake.displays[i];
    *primary = fake.primary;
    return count;
}

void InitCommonControls(void) {
    logCall("InitCommonControls");
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM param) {
    const bool asExpected = instance == fakeInstance && templateName == MAKEINTRESOURCEA(IDD_CONFIG) &&
                            dialogProc == configDialogProc && param == 0;
    // Recorded apart from the check above, because the owner differs from case to case.
    fake.dialogParent = parent;
    // A wrong argument changes the entry, so tests that count "DialogBoxParamA" fail too.
    logCall(asExpected ? "DialogBoxParamA" : "DialogBoxParamA with unexpected arguments");
    return IDOK;
}

INT_PTR configDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    logCall("GetWindowsDirectoryA(" + std::to_string(size) + ")");
    if (fake.windowsDirectoryFails) {
        // Code that used the buffer after a failure would pick up these x characters in place of a
        // folder.
        std::memset(buffer, 'x', size);  // not terminated, as after a failure
        return fake.windowsDirectoryResult;
    }
    std::strcpy(buffer, "/win");
    // The length without the terminator, which is what Win32 returns on success.
    return 4;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    logCall("QueryPerformanceFrequency");
    frequency->QuadPart = 1000;
    return TRUE;
}
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    // The counter stands still, so no log depends on how fast the test machine is.
    count->QuadPart = 0;
    return TRUE;
}
// A fixed tick count, so the seed can be checked: the start-up log expects crtSrand(4242).
DWORD GetTickCount(void) {
    return 4242;
}
// Turns up in the debug message when the window cannot be created.
const char* hostWindowFailure() { return "the X display \":9999\" does not answer"; }

void logDebugText(const char* text) {
    logCall(std::string("debug ") + text);
}
// Debug output reaches the recorder through the host layer's hook.
struct DebugOutputRecorder {
    // Installed once before any test runs. The hook is not part of Fake, so SetUp leaves it in
    // place.
    DebugOutputRecorder() { debugOutputSetHook(logDebugText); }
} debugOutputRecorder;

// --- The other parts -------------------------------------------------------

void crtSrand(unsigned int seed) {
    logCall("crtSrand(" + std::to_string(seed) + ")");
}
void settingsLoad() {
    logCall("settingsLoad");
}
bool gfxInit() {
    fake.runningAtGfxInit = saverRunning;
    fake.windowAtGfxInit = saverWindow;
    logCall("gfxInit");
    return true;
}
void gfxShutdown() {
    logCall("gfxShutdown");
}
void gfxClear() {
    logCall("gfxClear");
}
void gfxSwap() {
    logCall("gfxSwap");
    // Counted before the callback, so the first frame is number 1.
    ++fake.frames;
    if (fake.onSwap) fake.onSwap(fake.frames);
}
void assetsLoad() {
    logCall("assetsLoad");
}
void directorInit() {
    logCall("directorInit");
}
void sceneSelect(int32_t id) {
    logCall("sceneSelect(" + std::to_string(id) + ")");
}
void sceneStep() {
    logCall("sceneStep");
}
void sceneStopCurrent() {
    logCall("sceneStopCurrent");
}

namespace {

class Saver : public ::testing::Test {
protected:
    // Tests that loop over cases call this themselves to start each one clean. It drops onSwap
    // too, so escapeAfter has to come after it. The two saver variables are globals of the program
    // and would otherwise carry over from the previous test.
    void SetUp() override {
        fake = Fake{};
        saverRunning = false;
        saverWindow = nullptr;
    }

    // Runs the whole program with these arguments, the program name being added here, and returns
    // its exit code.
    int run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "veltrane");
        // Members keep the strings alive after this returns, because argumentList goes on pointing
        // at them.
        storage_ = arguments;
        pointers_.clear();
        for (auto& a : storage_) pointers_.push_back(a.data());
        pointers_.push_back(nullptr);
        // The count has eight bits, so a test can pass at most 127 arguments, the program name
        // included.
        argumentList.count = static_cast<int8_t>(storage_.size());
        argumentList.strings = pointers_.data();
        char noCommandLine[] = "";
        // The command line stays empty; the switches reach the saver through argumentList.
        return saverMain(fakeInstance, nullptr, noCommandLine, SW_SHOWDEFAULT);
    }

    // Escape after the given frame.
    void escapeAfter(int frame) {
        // The frame number is captured by value since the callback outlives this call. The Escape
        // is posted while that frame is being swapped and handled before another is drawn, so
        // exactly that many frames appear.
        fake.onSwap = [frame](int n) {
            if (n == frame) post(WM_KEYDOWN, VK_ESCAPE);
        };
    }

    // Gives the log's size when the entry is absent, so comparing with the size tests for
    // presence, and a missing entry ranks behind all others. Passing from finds a later
    // occurrence.
    size_t indexOf(const std::string& entry, size_t from = 0) const {
        for (size_t i = from; i < fake.log.size(); ++i)
            if (fake.log[i] == entry) return i;
        return fake.log.size();
    }
    int count(const std::string& entry) const {
        int n = 0;
        for (const auto& e : fake.log) n += e == entry;
        return n;
    }
    // Matches the start of the entry only, because the rest holds the window's arguments.
    bool windowCreated() const {
        for (const auto& e : fake.log)
            if (e.rfind("CreateWindowExA", 0) == 0) return true;
        return false;
    }

    // The log without the frames' own calls.
    std::vector<std::string> withoutFrames() const {
        std::vector<std::string> out;
        for (const auto& e : fake.log)
            if (e != "gfxClear" && e != "sceneStep" && e != "gfxSwap") out.push_back(e);
        return out;
    }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

struct SwitchCase {
    std::vector<std::string> arguments;
    int exitCode;
    bool dialog;
    bool saver;
};

// The first character is free and case does not matter: "xs" runs the saver and "sc" opens the
// dialog, while "s" has no second character and starts nothing. Only a saver run exits with 0.
TEST_F(Saver, TheSecondCharacterOfTheFirstArgumentPicksWhatRuns) {
    const SwitchCase cases[] = {
        {{"/s"}, 0, false, true},
        {{"-S"}, 0, false, true},
        {{"xs"}, 0, false, true},
        {{"/s", "extra"}, 0, false, true},
        {{"/c"}, 1, true, false},
        {{"/C"}, 1, true, false},
        {{"/c:1234"}, 1, true, false},
        {{"/p", "1234"}, 1, false, false},
        {{"/a"}, 1, false, false},
        {{"s"}, 1, false, false},
        {{""}, 1, false, false},
        {{"sc"}, 1, true, false},
    };
    for (const SwitchCase& c : cases) {
        SetUp();
        // Harmless for the cases that draw nothing, since the callback is then never reached.
        escapeAfter(3);
        const std::string name = c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : "");
        EXPECT_EQ(run(c.arguments), c.exitCode) << name;
        EXPECT_EQ(count("DialogBoxParamA"), c.dialog ? 1 : 0) << name;
        EXPECT_EQ(windowCreated(), c.saver) << name;
        EXPECT_EQ(count("settingsLoad"), c.saver ? 1 : 0) << name;
        EXPECT_EQ(fake.frames, c.saver ? 3 : 0) << name;
        EXPECT_EQ(count("DialogBoxParamA with unexpected arguments"), 0) << name;
    }
}

TEST_F(Saver, StartsUpInOrderAndDrawsOneFramePerPass) {
    escapeAfter(2);
    ASSERT_EQ(run({"/s"}), 0);

    // The two dispatch groups at the end come from one Escape: 256 is the key and 258 the
    // character that TranslateMessage put in front. No frame stands between them, because the
    // first stop already clears the running flag.
    const std::vector<std::string> expected = {
        "QueryPerformanceFrequency",
        "InitCommonControls",
        "settingsLoad",
        "RegisterClassExA",
        "CreateWindowExA(0x40000,Veltrane,Veltrane,0x81cf0000,-2147483648,-2147483648,640,480,(nil),(nil),0x1234,"
        "(nil))",
        "ShowWindow(10)",
        "UpdateWindow",
        "SetFocus",
        "GetWindowsDirectoryA(260)",
        "gfxInit",
        "crtSrand(4242)",
        "assetsLoad",
        "directorInit",
        "sceneSelect(1)",
        "QueryPerformanceFrequency",  // the clock restarts before the first frame
        "gfxClear", "sceneStep", "gfxSwap",
        "gfxClear", "sceneStep", "gfxSwap",
        "dispatch 256,27", "gfxShutdown", "sceneStopCurrent", "PostQuitMessage(0)",
        "dispatch 258,27", "gfxShutdown", "sceneStopCurrent", "PostQuitMessage(0)",
        "WM_QUIT",
    };
    EXPECT_EQ(fake.log, expected);
    // The graphics layer must find the window and the running flag already set when it starts.
    EXPECT_TRUE(fake.runningAtGfxInit);
    EXPECT_EQ(fake.windowAtGfxInit, fakeWindow);
    EXPECT_STREQ(dataDirectory, "/win");

    const WNDCLASSEXA& wc = fake.windowClass;
    EXPECT_EQ(wc.cbSize, sizeof(WNDCLASSEXA));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS));
    EXPECT_EQ(wc.lpfnWndProc, &saverWindowProc);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    EXPECT_EQ(wc.hInstance, fakeInstance);
    EXPECT_EQ(wc.hCursor, nullptr);
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(0xB1));
    EXPECT_EQ(wc.lpszMenuName, nullptr);
    EXPECT_STREQ(wc.lpszClassName, "Veltrane");
    EXPECT_EQ(wc.hIconSm, wc.hIcon);
}

TEST_F(Saver, EscapeArrivingTwiceStopsTwiceHarmlesslyAndNoFrameFollowsTheStop) {
    // More messages queue up behind the Escape; the loop still turns for
    // them before it reaches WM_QUIT.
    fake.onSwap = [](int n) {
        if (n == 5) {
            post(WM_KEYDOWN, VK_ESCAPE);
            post(WM_MOUSEMOVE, 0);
            post(WM_KEYUP, VK_ESCAPE);
            post(WM_MOUSEMOVE, 0);
        }
    };
    EXPECT_EQ(run({"/s"}), 0);

    EXPECT_EQ(fake.frames, 5);
    // The key and its character stop the saver once each; the key release does not.
    EXPECT_EQ(count("gfxShutdown"), 2);
    EXPECT_EQ(count("sceneStopCurrent"), 2);
    EXPECT_EQ(count("PostQuitMessage(0)"), 2);
    EXPECT_FALSE(saverRunning);
    const size_t stop = indexOf("gfxShutdown");
    // Without a stop in the log the loop below would check nothing and pass.
    ASSERT_LT(stop, fake.log.size());
    for (size_t i = stop; i < fake.log.size(); ++i) {
        EXPECT_NE(fake.log[i], "gfxClear") << "frame drawn after the stop, at " << i;
        EXPECT_NE(fake.log[i], "sceneStep") << "frame drawn after the stop, at " << i;
    }
    EXPECT_EQ(fake.log.back(), "WM_QUIT");
    // Six passes are the five frames and WM_QUIT; the other five are the four posted messages and
    // the WM_CHAR that the Escape adds.
    EXPECT_GE(fake.passes, 6 + 5) << "every queued message gets its pass";
}

TEST_F(Saver, CloseRequestsMouseAndOtherKeysDoNotEndTheSaver) {
    fake.onSwap = [](int n) {
        if (n == 2) {
            post(WM_CLOSE, 0);
            post(WM_MOUSEMOVE, 0);
            post(WM_LBUTTONDOWN, 0);
            post(WM_KEYDOWN, 'A');
            // Alt+F4 arrives like this. Under Win32 the default handling turns it into WM_CLOSE,
            // which the saver swallows as well.
            post(WM_SYSKEYDOWN, VK_F4);
        }
        // The 18 frames after the other messages show that none of them ended the run.
        if (n == 20) post(WM_KEYDOWN, VK_ESCAPE);
    };
    EXPECT_EQ(run({"/s"}), 0);

    EXPECT_EQ(fake.frames, 20);
    EXPECT_EQ(count("gfxShutdown"), 2) << "only the Escape stops";
    // The close request is swallowed, never handed to the default handling
    // (which would destroy the window); keys never are either.
    EXPECT_EQ(fake.defaultHandled, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_SYSKEYDOWN}));
}

struct ProcCase {
    UINT message;
    WPARAM wParam;
    bool stops;
    bool toDefault;
};

// The test is on wParam alone, so even WM_CLOSE or WM_DESTROY stops the saver when it carries 27.
// With another value these five are swallowed, while every other message in the table goes to the
// default handling even with 27.
TEST_F(Saver, WindowProcedureStopsOnEscapeInItsFiveMessagesOnly) {
    const ProcCase cases[] = {
        {WM_KEYDOWN, 27, true, false},   {WM_CHAR, 27, true, false},     {WM_CLOSE, 27, true, false},
        {WM_DESTROY, 27, true, false},   {WM_QUIT, 27, true, false},     {WM_KEYDOWN, 'Q', false, false},
        {WM_CHAR, 'q', false, false},    {WM_CLOSE, 0, false, false},    {WM_DESTROY, 0, false, false},
        {WM_KEYUP, 27, false, true},     {WM_SYSKEYDOWN, 27, false, true}, {WM_MOUSEMOVE, 27, false, true},
        {WM_PAINT, 0, false, true},
    };
    for (const ProcCase& c : cases) {
        SetUp();
        // SetUp clears the flag, so it is raised here to make a stop visible.
        saverRunning = true;
        EXPECT_EQ(saverWindowProc(fakeWindow, c.message, c.wParam, 0), 0);
        const std::string name = std::to_string(c.message) + "," + std::to_string(c.wParam);
        EXPECT_EQ(saverRunning, !c.stops) << name;
        EXPECT_EQ(count("gfxShutdown"), c.stops ? 1 : 0) << name;
        EXPECT_EQ(count("PostQuitMessage(0)"), c.stops ? 1 : 0) << name;
        EXPECT_EQ(fake.defaultHandled.size(), c.toDefault ? 1u : 0u) << name;
    }
}

TEST_F(Saver, FrameDrawsOnlyWhileRunning) {
    // SetUp has left the saver stopped, so this call must do nothing at all.
    saverFrame();
    EXPECT_TRUE(fake.log.empty());
    saverRunning = true;
    saverFrame();
    EXPECT_EQ(fake.log, (std::vector<std::string>{"gfxClear", "sceneStep", "gfxSwap"}));
}

TEST_F(Saver, WindowThatCannotBeCreatedEndsWithOneSaysWhyAndStartsNothing) {
    fake.createFails = true;
    EXPECT_EQ(run({"/s"}), 1);
    std::vector<std::string> said;
    for (const std::string& entry : fake.log)
        if (entry.rfind("debug ", 0) == 0) said.push_back(entry);
    // Comparing the whole list also shows that the reason is given just once. Its middle part is
    // the text from hostWindowFailure.
    EXPECT_EQ(said, (std::vector<std::string>{
                        "debug Veltrane cannot show the saver: the X display \":9999\" does not answer.\n"}));
    EXPECT_EQ(count("gfxInit"), 0);
    EXPECT_EQ(count("ShowWindow(10)"), 0);
    EXPECT_EQ(fake.frames, 0);
    // The message loop is not even entered.
    EXPECT_EQ(fake.passes, 0);
}

TEST_F(Saver, DialogResultIsIgnoredAndTheExitCodeIsOne) {
    EXPECT_EQ(run({"/c"}), 1);
    // The dialog returned IDOK, yet the exit code is 1, and neither the settings nor a window were
    // touched on the way.
    EXPECT_EQ(withoutFrames(),
              (std::vector<std::string>{"QueryPerformanceFrequency", "InitCommonControls", "DialogBoxParamA"}));
}

TEST_F(Saver, MissingWindowsDirectoryFallsBackToTheCurrentFolder) {
    // 0 is a plain failure; 260 and 400 report that the buffer is too small. A success in 260
    // bytes can return 259 at most, because the terminator is not counted, so 260 already has to
    // be treated as a failure.
    for (UINT result : {0u, 260u, 400u}) {
        SetUp();
        fake.windowsDirectoryFails = true;
        fake.windowsDirectoryResult = result;
        escapeAfter(1);
        EXPECT_EQ(run({"/s"}), 0);
        EXPECT_STREQ(dataDirectory, ".") << result;
        EXPECT_LT(indexOf("debug saverStart: no Windows directory, reading the data files from the current folder\n"),
                  fake.log.size());
    }
}

// Start-up must not depend on anything the first run left behind. SetUp clears the counters in
// between, so 6 frames are expected and not 10.
TEST_F(Saver, SaverCanRunAgainInTheSameProcess) {
    escapeAfter(4);
    EXPECT_EQ(run({"/s"}), 0);
    SetUp();
    escapeAfter(6);
    EXPECT_EQ(run({"/s"}), 0);
    EXPECT_EQ(fake.frames, 6);
    EXPECT_EQ(count("sceneSelect(1)"), 1);
}

TEST_F(Saver, EveryOtherMonitorGetsABlackWindowThatEndsTheSaverOnEscapeToo) {
    // Each entry is x, y, width, height. The primary sits in the middle of the list, with one
    // neighbor at negative x and one at negative y, so neither position nor sign can be taken for
    // granted.
    fake.displays = {{-1280, 100, 1280, 1024}, {0, 0, 1920, 1080}, {1920, -200, 1080, 1920}};
    fake.primary = 1;
    escapeAfter(2);
    ASSERT_EQ(run({"/s"}), 0);
    std::vector<std::string> windows;
    for (const auto& e : fake.log)
        if (e.rfind("CreateWindowExA", 0) == 0) windows.push_back(e);
    // The saver's window covers the primary monitor and is created first; the covers follow in
    // list order, leaving the primary out.
    const std::vector<std::string> expected = {
        "CreateWindowExA(0x40000,Veltrane,Veltrane,0x81cf0000,0,0,1920,1080,(nil),(nil),0x1234,(nil))",
        "CreateWindowExA(0x88,VeltraneBlack,Veltrane,0x81000000,-1280,100,1280,1024,(nil),(nil),0x1234,(nil))",
        "CreateWindowExA(0x88,VeltraneBlack,Veltrane,0x81000000,1920,-200,1080,1920,(nil),(nil),0x1234,(nil))",
    };
    EXPECT_EQ(windows, expected);
    EXPECT_STREQ(fake.coverClass.lpszClassName, "VeltraneBlack");
    EXPECT_EQ(fake.coverClass.hbrBackground, reinterpret_cast<HBRUSH>(0xB4));
    // Sharing the procedure is what lets an Escape on a cover end the saver.
    EXPECT_EQ(fake.coverClass.lpfnWndProc, &saverWindowProc);
    // The covers are shown before the saver's own window takes the focus.
    EXPECT_LT(indexOf("ShowWindow(5)"), indexOf("ShowWindow(10)"));
    // The search starts behind the first match. If only one cover were shown it would return the
    // log's size and the comparison would fail.
    EXPECT_LT(indexOf("ShowWindow(5)", indexOf("ShowWindow(5)") + 1), indexOf("ShowWindow(10)"));
    EXPECT_LT(indexOf("ShowWindow(10)"), indexOf("SetFocus"));
    EXPECT_EQ(fake.frames, 2);
}

TEST_F(Saver, OneMonitorGivesOneWindowOverIt) {
    fake.displays = {{0, 0, 1280, 800}};
    escapeAfter(1);
    ASSERT_EQ(run({"/s"}), 0);
    // The entry directly after the class registration, so no other window is created first.
    EXPECT_EQ(indexOf("CreateWindowExA(0x40000,Veltrane,Veltrane,0x81cf0000,0,0,1280,800,(nil),(nil),0x1234,(nil))"),
              indexOf("RegisterClassExA") + 1);
    EXPECT_EQ(count("ShowWindow(5)"), 0);
}

struct OwnerCase {
    std::string name;
    std::vector<std::string> arguments;
    uintptr_t owner;
};

// The handle is decimal and must be a number to its last character, so "12ab" gives none, and
// neither does a value that is too large. The next argument counts only after a bare two-character
// switch: "/c 5678" gives 5678, but "/config 77" gives 0.
TEST_F(Saver, TheDialogIsOwnedByTheWindowGivenWithTheSwitch) {
    const OwnerCase cases[] = {
        {"alone", {"/c"}, 0},
        {"after a colon", {"/c:1234"}, 1234},
        {"as the next argument", {"/c", "5678"}, 5678},
        {"upper case", {"/C:42"}, 42},
        {"not a number", {"/c:12ab"}, 0},
        {"empty after the colon", {"/c:"}, 0},
        {"too large", {"/c:99999999999999999999999"}, 0},
        {"next argument after a longer switch is not a handle", {"/config", "77"}, 0},
    };
    for (const OwnerCase& c : cases) {
        SetUp();
        EXPECT_EQ(run(c.arguments), 1) << c.name;
        EXPECT_EQ(count("DialogBoxParamA"), 1) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(fake.dialogParent), c.owner) << c.name;
        // Asked again after the run; the fixture still holds the arguments at this point.
        EXPECT_EQ(saverSwitchHandle(), c.owner) << c.name;
    }
}

// The fatal path ends the process; the child prints its log on the way out.
void printLogAtExit() {
    std::string all = "log:";
    for (const auto& e : fake.log) all += " [" + e + "]";
    // Goes to stderr because that is the stream EXPECT_EXIT matches. The closing "end" lets a
    // pattern show that nothing was logged later.
    std::fprintf(stderr, "%s end\n", all.c_str());
}

// The count is passed apart from the strings, and the function runs inside the death test's child
// process.
int runForDeath(int count, std::vector<std::string> arguments) {
    std::atexit(printLogAtExit);
    // Static, so the strings stay in place for as long as argumentList points at them.
    static std::vector<std::string> storage;
    static std::vector<char*> pointers;
    storage = std::move(arguments);
    for (auto& a : storage) pointers.push_back(a.data());
    argumentList.count = static_cast<int8_t>(count);
    argumentList.strings = pointers.data();
    char noCommandLine[] = "";
    return saverMain(fakeInstance, nullptr, noCommandLine, SW_SHOWDEFAULT);
}

using SaverDeathTest = Saver;

// The largest valid index is the count less one, so a program name alone gives "maximum is 0". The
// box comes first, then the stop, then the exit.
TEST_F(SaverDeathTest, NoArgumentShowsTheFatalBoxStopsAndExitsWithOne) {
    EXPECT_EXIT(runForDeath(1, {"veltrane"}), ::testing::ExitedWithCode(1),
                "log: \\[QueryPerformanceFrequency\\] \\[InitCommonControls\\] "
                "\\[MessageBoxA\\(none,Fatal Error,Invalid index 1, maximum is 0,0\\)\\] "
                "\\[gfxShutdown\\] \\[sceneStopCurrent\\] end");
}

TEST_F(SaverDeathTest, NoArgumentsAtAllGiveAMaximumOfMinusOne) {
    EXPECT_EXIT(runForDeath(0, {}), ::testing::ExitedWithCode(1),
                "\\[MessageBoxA\\(none,Fatal Error,Invalid index 1, maximum is -1,0\\)\\] \\[gfxShutdown\\]");
}

void askBeyondTheCount() {
    std::atexit(printLogAtExit);
    // Writable arrays, because argv entries are char pointers and not const.
    static char a0[] = "veltrane", a1[] = "/s";
    static char* strings[] = {a0, a1, nullptr};
    argumentList = {2, strings};
    // A code other than 1 keeps a failed lookup of a valid index from passing as the fatal exit.
    if (std::strcmp(argumentAt(1), "/s") != 0) std::exit(3);
    // Larger than the eight-bit count can hold. Narrowed to that type it would turn into -56, so
    // the 200 in the message shows that the index keeps its full width.
    argumentAt(200);
}

void failWithLongText() {
    std::atexit(printLogAtExit);
    const std::string longText(5000, 'z');
    fatalError("%s", longText.c_str());
}

TEST_F(SaverDeathTest, ArgumentBeyondTheCountIsFatal) {
    EXPECT_EXIT(askBeyondTheCount(), ::testing::ExitedWithCode(1),
                "Fatal Error,Invalid index 200, maximum is 1,0");
}

TEST_F(SaverDeathTest, LongFatalMessageIsCutToTheBuffer) {
    // 2047 characters and a terminator make 2048 bytes. The pattern has fixed text on both sides
    // of the run, so neither a longer nor a shorter cut would match.
    EXPECT_EXIT(failWithLongText(), ::testing::ExitedWithCode(1), "Fatal Error,z{2047},0\\)");
}

}  // namespace
