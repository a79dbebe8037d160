// Windows and the message queue: headless ones everywhere, and the saver's
// full-screen window over SDL when a display is there.
#include <gtest/gtest.h>

#include "platform/host_window.h"
#include "platform/displays.h"
#include "platform/linux/common_controls.h"
#include "platform/linux/sdl_window.h"
#include "platform/win32.h"
#include "tests/platform/support.h"
#include "tests/platform/x11_white.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Test procedures append what they receive to one shared record, and the tests compare that record
// with what they posted or pushed into SDL. Messages travel from the queue through the run loop to
// the procedure, while creation and destruction call the procedure directly, so those entries
// appear without a loop. The record and the flags that steer the procedure outlive a single test.
// The fixtures therefore clear the record before a test body runs, and many tests clear it again
// once set-up noise has passed.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> seen;
bool quitOnEscape = false;
bool failCreate = false;
std::string createdTitle;
LONG createdStyle = 0;

// Records first and decides afterwards, so a creation it refuses or a close it swallows still
// shows up in the record.
LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back({window, message, wParam, lParam});
    if (message == WM_CREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The creation data belongs to the caller and is good only during WM_CREATE, so the title
        // is copied into a string here.
        createdTitle = create->lpszName;
        createdStyle = create->style;
        // Answering -1 to WM_CREATE makes CreateWindowExA give up and return null.
        if (failCreate) return -1;
    }
    // As the saver does: Escape ends the run, close requests are ignored.
    if ((message == WM_KEYDOWN || message == WM_CHAR) && wParam == 27 && quitOnEscape) {
        PostQuitMessage(0);
        return 0;
    }
    // Stopping here keeps the request from DefWindowProcA, which would destroy the window.
    if (message == WM_CLOSE) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Passes everything on, WM_CLOSE included, so unlike recordingProc it lets a close request destroy
// its window.
LRESULT CALLBACK defaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back({window, message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

// Class names last for the whole process and a second registration of one is refused, so the
// fixtures can all call this and only the first call registers.
void registerClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = 48;
    // Without this style a second quick click would arrive as another plain WM_LBUTTONDOWN; the
    // mouse test relies on it.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = recordingProc;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    windowClass.lpszClassName = "Veltrane";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    // The same structure serves the second class: the brush and size carry over, and only the
    // procedure, style and name change.
    windowClass.lpfnWndProc = defaultProc;
    windowClass.style = 0;
    windowClass.lpszClassName = "Plain";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
}

HWND createSaverWindow() {
    return CreateWindowExA(WS_EX_APPWINDOW, "Veltrane", "Veltrane", WS_POPUP | WS_MAXIMIZE | WS_OVERLAPPEDWINDOW,
                           CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr, nullptr, nullptr);
}

// Drains the queue as the saver's run loop does, for at most passes passes.
void runLoop(int passes) {
    MSG message;
    for (int i = 0; i < passes; ++i) {
        // GetMessageA may wait when the queue is empty, so the peek guards it. An empty queue uses
        // up a pass instead of blocking the test.
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) continue;
        if (GetMessageA(&message, nullptr, 0, 0) == 0) return;
        // The character is posted as a message of its own and needs a later pass: one letter
        // pressed and released takes three, for WM_KEYDOWN, WM_CHAR and WM_KEYUP. Callers must
        // allow for that in their count.
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Copies the matching entries in the order they arrived, so a caller can check the sequence across
// several kinds. Name a kind once only, since a repeated one would copy its entries twice.
std::vector<Seen> seenOf(std::initializer_list<UINT> kinds) {
    std::vector<Seen> out;
    for (const Seen& s : seen)
        for (UINT kind : kinds)
            if (s.message == kind) out.push_back(s);
    return out;
}

class HeadlessWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClasses();
        platformSetHeadless(true);
        seen.clear();
        quitOnEscape = false;
        failCreate = false;
    }
    void TearDown() override {
        // Leave no quit request or message behind for the next test.
        MSG message;
        // A pending quit is taken out here too; left in place, it would end the next test's loop
        // early.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        // The headless switch is shared by the process, and the display tests need it off.
        platformSetHeadless(false);
    }
};

TEST_F(HeadlessWindowTest, WindowHasAQueueButNoScreen) {
    HWND window = createSaverWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(platformSdlWindow(window), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // No loop has run yet: WM_CREATE is delivered inside CreateWindowExA.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].message, UINT(WM_CREATE));
    EXPECT_EQ(createdTitle, "Veltrane");
    EXPECT_EQ(DWORD(createdStyle), DWORD(WS_POPUP | WS_MAXIMIZE | WS_OVERLAPPEDWINDOW));
    // The result tells whether the window was visible before the call, not whether the call
    // worked, so the first call gives FALSE.
    EXPECT_TRUE(ShowWindow(window, SW_SHOWNORMAL) == FALSE);
    EXPECT_TRUE(ShowWindow(window, SW_SHOWNORMAL) == TRUE);  // was visible
    EXPECT_TRUE(UpdateWindow(window));
    // SetFocus returns the previous holder of the focus: nobody at first, then this same window.
    EXPECT_EQ(SetFocus(window), nullptr);
    EXPECT_EQ(SetFocus(window), window);
    EXPECT_TRUE(DestroyWindow(window));
}

TEST_F(HeadlessWindowTest, PeekWithoutRemoveLeavesTheMessageForGet) {
    HWND window = createSaverWindow();
    ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 7, 8));
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, UINT(WM_USER + 1));
    // A second peek finds the message still there, which shows that the first one did not take it.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(message.lParam, 8);
    // Only the one posted message was queued, so once GetMessageA has taken it the queue is empty;
    // creating the window left nothing behind.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    seen.clear();
    EXPECT_EQ(DispatchMessageA(&message), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, UINT(WM_USER + 1));
    EXPECT_EQ(seen[0].wParam, 7u);
    DestroyWindow(window);
}

TEST_F(HeadlessWindowTest, QuitEndsGetMessageWithTheExitCodeAfterTheMessagesAhead) {
    HWND window = createSaverWindow();
    PostMessageA(window, WM_USER, 1, 0);
    PostQuitMessage(3);
    // Posted after the quit request, yet it comes out before it: the quit waits until the posted
    // messages are gone, so the order is 1, 2, then the quit with exit code 3.
    PostMessageA(window, WM_USER, 2, 0);
    MSG message{};
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.wParam, 2u);
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);
    // Retrieved once only; then nothing can arrive, and Get says so at once.
    DebugCapture debug;
    // The answer is -1 rather than FALSE, so a loop that tests only for nonzero would take it for
    // a message.
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), -1);
    EXPECT_TRUE(debug.contains("no message can arrive"));
    DestroyWindow(window);
}

// The saver's Escape: WM_KEYDOWN, then the WM_CHAR that TranslateMessage
// makes of it, both before the quit that the first one posted.
TEST_F(HeadlessWindowTest, EscapeReachesTheProcedureTwiceBeforeTheQuit) {
    HWND window = createSaverWindow();
    quitOnEscape = true;
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 1);
    // Posting does not call the procedure, so this drops only the records from creation and the
    // key is still to come.
    seen.clear();
    MSG message{};
    int passes = 0;
    // The first pass posts WM_CHAR while translating and the quit while dispatching. The second
    // delivers WM_CHAR, and the third GetMessageA returns FALSE. The count of ten stops the test
    // if the quit should fail to come.
    while (GetMessageA(&message, nullptr, 0, 0) == TRUE && passes++ < 10) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_EQ(message.wParam, 0u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(seen[1].message, UINT(WM_CHAR));
    EXPECT_EQ(seen[1].wParam, 27u);
    DestroyWindow(window);
}

TEST_F(HeadlessWindowTest, FiltersSelectByWindowAndMessageRange) {
    HWND first = createSaverWindow();
    HWND second = createSaverWindow();
    ASSERT_NE(first, second);
    PostMessageA(first, WM_USER, 1, 0);
    PostMessageA(second, WM_USER + 5, 2, 0);
    PostMessageA(nullptr, WM_USER + 9, 3, 0);  // a message for the thread
    MSG message{};
    // A range of 0 to 0 means no message filter, so only the window decides, and the older message
    // for the other window is passed over.
    ASSERT_TRUE(PeekMessageA(&message, second, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.wParam, 2u);
    // Of the offsets 0, 5 and 9 from WM_USER, only 9 lies between 6 and 10, so the thread's
    // message is found behind two others.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 6, WM_USER + 10, PM_NOREMOVE));
    EXPECT_EQ(message.wParam, 3u);
    // The handle value -1 selects messages that belong to no window, which is why hwnd comes back
    // null.
    ASSERT_TRUE(PeekMessageA(&message, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_USER + 6, WM_USER + 10, PM_NOREMOVE));
    // Destroying a window drops what was queued for it.
    DestroyWindow(first);
    // The message with 1 was the oldest, but it went with its window, so 2 is now at the front.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 2u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(second);
}

TEST_F(HeadlessWindowTest, DestroyedHandlesAreRefused) {
    HWND window = createSaverWindow();
    seen.clear();
    EXPECT_TRUE(DestroyWindow(window));
    // Destruction calls the procedure directly and sends exactly one message, so no loop is needed
    // before checking.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, UINT(WM_DESTROY));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_EQ(SetFocus(window), nullptr);
    // Built by hand, because the queue would not accept a post for a dead handle. It stands for a
    // message fetched before its window went away, and dispatching it must not reach the
    // procedure.
    MSG message{};
    message.hwnd = window;
    message.message = WM_USER;
    seen.clear();
    EXPECT_EQ(DispatchMessageA(&message), 0);
    EXPECT_TRUE(seen.empty());
    // The slot is used again, under a handle of its own.
    HWND next = createSaverWindow();
    EXPECT_NE(next, window);
    // Checked again while the new window lives, since the old handle must not reach its successor.
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    DestroyWindow(next);
}

TEST_F(HeadlessWindowTest, DefaultCloseDestroysTheWindow) {
    HWND window = CreateWindowExA(0, "Plain", "plain", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_CLOSE, 0, 0);
    // One pass is enough: WM_CLOSE goes to DefWindowProcA, which destroys the window and so sends
    // WM_DESTROY within the same dispatch.
    runLoop(3);
    std::vector<Seen> lifecycle = seenOf({WM_CLOSE, WM_DESTROY});
    ASSERT_EQ(lifecycle.size(), 2u);
    EXPECT_EQ(lifecycle[1].message, UINT(WM_DESTROY));
    // A refused post shows that the handle is dead, not merely that WM_DESTROY was sent.
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}

TEST_F(HeadlessWindowTest, CreationFailsWithoutAClassOrWhenTheProcedureRefuses) {
    DebugCapture debug;
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(debug.contains("NoSuchClass"));
    failCreate = true;
    EXPECT_EQ(createSaverWindow(), nullptr);
    // A window whose procedure refuses WM_CREATE is still taken down with one WM_DESTROY, so a
    // procedure can see that message after a failed creation.
    EXPECT_EQ(seenOf({WM_DESTROY}).size(), 1u);
    failCreate = false;
    // A class without a window procedure is refused, as is a null description.
    WNDCLASSEXA bad{};
    bad.lpszClassName = "NoProcedure";
    EXPECT_EQ(RegisterClassExA(&bad), 0);
    EXPECT_EQ(RegisterClassExA(nullptr), 0);
    WNDCLASSEXA again{};
    again.lpfnWndProc = defaultProc;
    again.lpszClassName = "VELTRANE";  // class names ignore case
    EXPECT_EQ(RegisterClassExA(&again), 0);
}

TEST_F(HeadlessWindowTest, FullQueueRefusesPostsAndSaysSo) {
    HWND window = createSaverWindow();
    DebugCapture debug;
    int accepted = 0;
    // Nothing is removed during this loop, so the accepted posts are the first ones. Each carries
    // its own number in wParam, which the loop below uses to check order and completeness.
    for (int i = 0; i < 5000; ++i) accepted += PostMessageA(window, WM_USER, WPARAM(i), 0) ? 1 : 0;
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 5000);
    EXPECT_TRUE(debug.contains("message queue full"));
    // Nothing is lost before the point where the queue filled up.
    MSG message{};
    for (int i = 0; i < accepted; ++i) {
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(message.wParam, WPARAM(i));
    }
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    // Being full is not a lasting state: once drained, the queue takes posts again.
    EXPECT_TRUE(PostMessageA(window, WM_USER, 0, 0));
    DestroyWindow(window);
}

TEST_F(HeadlessWindowTest, MessageBoxWithoutADisplayWritesOneLine) {
    StderrCapture capture;
    // With nobody to press a button, the call returns at once as if OK had been chosen.
    EXPECT_EQ(MessageBoxA(nullptr, "Invalid index 1, maximum is 0", "Fatal Error", MB_OK), IDOK);
    EXPECT_EQ(capture.finish(), "Fatal Error: Invalid index 1, maximum is 0\n");
}

TEST(ResourcesTest, NoIconsStockBrushesAndCommonControls) {
    EXPECT_EQ(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    HGDIOBJ dark = GetStockObject(DKGRAY_BRUSH);
    EXPECT_NE(dark, nullptr);
    EXPECT_NE(dark, GetStockObject(BLACK_BRUSH));
    // Asking twice gives the same handle: stock objects are shared, not made for each caller.
    EXPECT_EQ(dark, GetStockObject(DKGRAY_BRUSH));
    // Indexes outside the stock table, below or above, give null.
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(1000), nullptr);
    InitCommonControls();
    EXPECT_TRUE(commonControlsInitialized());
}

TEST(MessageBoxTest, WithoutDisplayVariablesWritesOneLine) {
    const char* display = std::getenv("DISPLAY");
    // Copied because the pointer from getenv may no longer be good once the environment changes.
    std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    StderrCapture capture;
    // A null caption falls back to "Error" and a null text to an empty one, which leaves "Error: "
    // and the line end.
    MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
    EXPECT_EQ(capture.finish(), "Error: \n");
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
}

// Sets or unsets environment variables for one test and restores them.
class EnvironmentOverride {
public:
    // A null value unsets the variable. The old state is noted before the change, so this may be
    // called more than once for the same name.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Goes backwards so that the oldest state is written last. If DISPLAY was ":0" and was set to
    // ":1" and then ":2", the saved values are ":0" and ":1"; undoing puts back ":1" first and
    // ends at ":0".
    ~EnvironmentOverride() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name;
        // Tells a variable that was unset from one that was set but empty; both have an empty
        // value here.
        bool had;
        std::string value;
    };
    std::vector<Saved> saved;
};

// In the three variable fields null means unset. The reason is compared in full, and wayland
// stands last with a default so that most rows can leave it out.
struct NoScreenCase {
    const char* name;
    const char* display;
    const char* driver;
    const char* reason;
    const char* wayland = nullptr;
};

// No display, or only a driver that draws nowhere: no window, nothing on the
// debug output, and the reason names what was tried.
TEST(SdlWindowTest, NoScreenMeansNoWindowAndAReason) {
    // A driver asked for by name decides the reason even when a display is also named: the
    // offscreen and x11 rows both give ":9876", yet their reasons speak of the driver.
    const NoScreenCase cases[] = {
        {"unanswered display", ":9876", nullptr, "the X display \":9876\" does not answer"},
        {"no display", nullptr, nullptr, "there is no display (WAYLAND_DISPLAY and DISPLAY are not set)"},
        {"unanswered Wayland display", nullptr, nullptr,
         "the Wayland display \"veltrane-test-none\" does not answer", "veltrane-test-none"},
        {"offscreen asked for", ":9876", "offscreen", "SDL_VIDEODRIVER=offscreen draws on no screen"},
        {"dummy asked for", nullptr, "dummy", "SDL_VIDEODRIVER=dummy draws on no screen"},
        {"x11 asked for", ":9876", "x11", "the video driver SDL_VIDEODRIVER=x11 could not start"},
    };
    registerClasses();
    platformSetHeadless(false);
    for (const NoScreenCase& c : cases) {
        // Made anew for each row, so its destructor restores the environment before the next row
        // sets its own.
        EnvironmentOverride environment;
        environment.set("DISPLAY", c.display);
        environment.set("WAYLAND_DISPLAY", c.wayland);
        environment.set("SDL_VIDEODRIVER", c.driver);
        DebugCapture debug;
        EXPECT_EQ(createSaverWindow(), nullptr) << c.name;
        EXPECT_STREQ(hostWindowFailure(), c.reason) << c.name;
        EXPECT_EQ(debug.all(), "") << c.name;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << c.name;
    }
}

class DisplayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // Skipping in SetUp leaves out the test body, but TearDown still runs, with both pointers
        // null.
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no DISPLAY";
        registerClasses();
        platformSetHeadless(false);
        seen.clear();
        quitOnEscape = false;
        window = createSaverWindow();
        ASSERT_NE(window, nullptr);
        // Borrowed from the host layer, which destroys it along with the window; the tests must
        // not destroy it themselves.
        sdl = platformSdlWindow(window);
        ASSERT_NE(sdl, nullptr);
        ShowWindow(window, SW_SHOWDEFAULT);
        UpdateWindow(window);
        SetFocus(window);
        // Let the window manager's own events for the new window pass.
        runLoop(50);
        seen.clear();
    }
    void TearDown() override {
        // Null after a skip, after a failed creation, or when the test has destroyed the window
        // itself.
        if (window != nullptr) DestroyWindow(window);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Pushes a press and then a release. The window ID ties the events to the window under test.
    void pushKey(SDL_Keycode key, SDL_Scancode scancode) {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event event{};
            event.type = type;
            event.key.windowID = SDL_GetWindowID(sdl);
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key;
            event.key.keysym.scancode = scancode;
            // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
            // negative number on error, so only 1 will do.
            ASSERT_EQ(SDL_PushEvent(&event), 1);
        }
    }
    void pushWindowEvent(Uint8 kind) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(sdl);
        event.window.event = kind;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    HWND window = nullptr;
    SDL_Window* sdl = nullptr;
};

TEST_F(DisplayWindowTest, SaverWindowIsBorderlessFullScreenWithoutAPointer) {
    Uint32 flags = SDL_GetWindowFlags(sdl);
    // This flag is made of more than one bit and shares one with plain full screen, so the masked
    // value is compared whole; a test for nonzero would accept either mode.
    EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    EXPECT_NE(flags & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Veltrane");
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    DestroyWindow(window);
    // Keeps TearDown from destroying the same window twice.
    window = nullptr;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);  // the last window gave SDL back
}

TEST_F(DisplayWindowTest, KeysAndCloseRequestsReachTheWindowProcedure) {
    pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    pushKey(SDLK_a, SDL_SCANCODE_A);
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    runLoop(20);
    std::vector<Seen> got = seenOf({WM_KEYDOWN, WM_CHAR, WM_CLOSE});
    ASSERT_EQ(got.size(), 5u);
    const UINT kinds[] = {WM_KEYDOWN, WM_CHAR, WM_KEYDOWN, WM_CHAR, WM_CLOSE};
    // WM_KEYDOWN carries the virtual key, which is 'A' whether or not Shift is held, while WM_CHAR
    // carries the character typed, 'a'. Each character must also come before the next key's
    // WM_KEYDOWN.
    const WPARAM values[] = {27, 27, 'A', 'a', 0};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].message, kinds[i]) << i;
        EXPECT_EQ(got[i].wParam, values[i]) << i;
        EXPECT_EQ(got[i].window, window);
    }
    // Releases are delivered too, one for each key, but make no characters.
    EXPECT_EQ(seenOf({WM_KEYUP}).size(), 2u);
    // The procedure swallowed the close request: the window is still there.
    EXPECT_EQ(platformSdlWindow(window), sdl);
}

TEST_F(DisplayWindowTest, ProgramQuitRequestIsACloseRequestNotAnEnd) {
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    runLoop(10);
    EXPECT_EQ(seenOf({WM_CLOSE}).size(), 1u);
    EXPECT_EQ(platformSdlWindow(window), sdl);
    MSG message{};
    // Other messages may be waiting on a real display, so only WM_QUIT counts. The message is
    // looked at only when the peek has filled it.
    bool quitting = PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message == WM_QUIT;
    EXPECT_FALSE(quitting);
}

TEST_F(DisplayWindowTest, MouseMovesAndClicksCarryClientCoordinates) {
    Uint32 id = SDL_GetWindowID(sdl);
    for (int i = 0; i < 3; ++i) {
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.windowID = id;
        // The three moves go to (10,20), (11,21) and (12,22), so the merged one can be told by its
        // position.
        move.motion.x = 10 + i;
        move.motion.y = 20 + i;
        ASSERT_EQ(SDL_PushEvent(&move), 1);
    }
    // SDL counts the clicks itself: a press with a count of 2 is what has to become the double
    // click.
    for (Uint8 clicks : {Uint8(1), Uint8(2)}) {
        SDL_Event click{};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.windowID = id;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.state = SDL_PRESSED;
        click.button.clicks = clicks;
        click.button.x = 33;
        click.button.y = 44;
        ASSERT_EQ(SDL_PushEvent(&click), 1);
    }
    runLoop(20);
    // Moves not yet handled become one, at the last position.
    std::vector<Seen> moves = seenOf({WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(12, 22));
    std::vector<Seen> clicks = seenOf({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].message, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(clicks[1].message, UINT(WM_LBUTTONDBLCLK));  // the class asked for double clicks
    EXPECT_EQ(clicks[1].lParam, MAKELPARAM(33, 44));
}

// Runs on SDL's timer thread, where pushing an event is allowed. The window ID travels inside the
// pointer value itself, so there is no memory to keep alive or free. Returning 0 makes the timer
// fire only once.
Uint32 pushF2Later(Uint32, void* param) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = static_cast<Uint32>(reinterpret_cast<uintptr_t>(param));
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = SDLK_F2;
    event.key.keysym.scancode = SDL_SCANCODE_F2;
    SDL_PushEvent(&event);
    return 0;
}

TEST_F(DisplayWindowTest, GetMessageWaitsForInputWhenTheQueueIsEmpty) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    MSG message{};
    // A key press already waiting would let GetMessageA return at once, and the wait would go
    // untested.
    ASSERT_FALSE(PeekMessageA(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    // The key arrives from another thread while GetMessageA waits.
    SDL_TimerID timer = SDL_AddTimer(100, pushF2Later, reinterpret_cast<void*>(uintptr_t(SDL_GetWindowID(sdl))));
    ASSERT_NE(timer, 0);
    // The filter lets GetMessageA wait past whatever else the display sends, until the key comes.
    EXPECT_EQ(GetMessageA(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN), TRUE);
    EXPECT_EQ(message.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(message.wParam, WPARAM(0x71));  // VK_F2
    EXPECT_EQ(message.hwnd, window);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
}

TEST_F(DisplayWindowTest, KeysWithLeftAltAreSystemKeys) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(sdl);
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = SDLK_x;
    event.key.keysym.scancode = SDL_SCANCODE_X;
    event.key.keysym.mod = KMOD_LALT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // Changing the same structure is fine, because SDL copied it when it was first pushed.
    event.key.keysym.mod = KMOD_RALT;  // AltGr: an ordinary key
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    runLoop(10);
    std::vector<Seen> keys = seenOf({WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR, WM_SYSCHAR});
    // Two presses without releases, each with its character: the left Alt pair comes as system
    // messages, the right Alt pair as ordinary ones.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].message, UINT(WM_SYSKEYDOWN));
    EXPECT_EQ(keys[0].wParam, WPARAM('X'));
    EXPECT_NE(keys[0].lParam & (LPARAM(1) << 29), 0);  // the Alt context bit
    EXPECT_EQ(keys[1].message, UINT(WM_SYSCHAR));
    EXPECT_EQ(keys[1].wParam, WPARAM('x'));
    EXPECT_EQ(keys[2].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(keys[3].message, UINT(WM_CHAR));
}

TEST_F(DisplayWindowTest, DisplaysListTheScreenTheSaverWindowCovers) {
    DisplayRect displays[4];
    int primary = -1;
    ASSERT_GE(platformDisplays(displays, 4, &primary), 1);
    EXPECT_EQ(primary, 0);
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    // Holds because the saver's window fills the desktop, so its size is that of the first
    // display.
    EXPECT_EQ(displays[0].w, width);
    EXPECT_EQ(displays[0].h, height);
    platformSetHeadless(true);
    // Headless mode reports no displays even while a real window is open.
    EXPECT_EQ(platformDisplays(displays, 4, &primary), 0);
    platformSetHeadless(false);
}

// A window of the black stock brush hides what was on the screen: over a
// white window, a shot of the screen is black all over.
TEST_F(DisplayWindowTest, BlackBrushWindowCoversTheScreenInBlack) {
    // The shell gives a nonzero result if either tool is missing. Asked before anything is
    // changed, so that a skip leaves only the fixture's own window to clean up.
    if (std::system("command -v import >/dev/null && command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "needs ImageMagick";
    DestroyWindow(window);
    window = nullptr;
    // The class stays registered for the whole process, so repeating this test in one run must not
    // register it again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = defaultProc;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = "VeltraneBlackTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        registered = true;
    }
    DisplayRect display[1];
    int primary = 0;
    ASSERT_EQ(platformDisplays(display, 1, &primary), 1);
    // Destroying the saver's window above shut SDL video down, and the white window needs it
    // before the cover exists. SDL counts these requests, so the test keeps video alive until its
    // own call to quit.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);  // given back below, as the host layer does
    // A loaded X server may refuse a window for a moment; the test is not about that.
    SDL_Window* white = nullptr;
    for (int attempt = 0; attempt < 5 && white == nullptr; ++attempt) {
        if (attempt > 0) SDL_Delay(200);
        white = testWhiteWindow(display[0].x, display[0].y, display[0].w, display[0].h);
    }
    ASSERT_NE(white, nullptr) << SDL_GetError();
    SDL_ShowWindow(white);
    // Gives the white window time to get onto the screen before the cover goes over it; otherwise
    // a black shot would prove little.
    for (int i = 0; i < 10; ++i) {
        SDL_PumpEvents();
        SDL_Delay(20);
    }
    HWND cover = CreateWindowExA(0, "VeltraneBlackTest", "Veltrane", WS_POPUP | WS_MAXIMIZE, display[0].x, display[0].y,
                                 display[0].w, display[0].h, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(cover, nullptr);
    ShowWindow(cover, SW_SHOW);
    for (int i = 0; i < 20; ++i) {  // the mapping and its exposure come as events
        runLoop(50);
        SDL_Delay(20);
    }
    // Other tests' windows may come and go on a shared display: a few shots,
    // the cover raised before each; a black one is the cover's alone.
    const std::string shot = ::testing::TempDir() + "/black-cover.png";
    // Writes the brightest value in the shot to a text file: 0 if every pixel is black, 1 if
    // anything is fully bright. The second step runs only if the shot was taken.
    const std::string command = "import -window root " + shot + " 2>/dev/null && convert " + shot +
                                " -format '%[fx:maxima]' info: > " + shot + ".txt";
    double brightest = -1.0;
    for (int attempt = 0; attempt < 5 && brightest != 0.0; ++attempt) {
        ShowWindow(cover, SW_SHOW);
        runLoop(50);
        SDL_Delay(50);
        // Reset for each attempt, so a failed shot counts as no reading: -1 is neither black nor a
        // value left from the attempt before.
        brightest = -1.0;
        if (std::system(command.c_str()) != 0) continue;
        std::FILE* result = std::fopen((shot + ".txt").c_str(), "r");
        if (result == nullptr) continue;
        if (std::fscanf(result, "%lf", &brightest) != 1) brightest = -1.0;
        std::fclose(result);
    }
    // The cover goes through the host layer, but the white window is the test's own and is
    // destroyed directly, before the test gives up its hold on SDL video.
    DestroyWindow(cover);
    SDL_DestroyWindow(white);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(brightest, 0.0) << "no shot of the screen was black";
}

}  // namespace
