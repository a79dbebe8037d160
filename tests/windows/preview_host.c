/* Plays the Screen Saver Settings page for Veltrane.scr: a window of ours
 * whose handle goes to the saver on its command line.
 *
 *   veltrane-preview-host preview <saver> <frame file> destroy|close
 *     A window with a 152 x 112 client area starts "<saver> /p <handle>",
 *     finds the saver's child among its own children, checks that it fills
 *     the client area and that the saver keeps running, waits for the frame
 *     file (VELTRANE_PREVIEW_FRAME, set by the caller), then destroys itself
 *     or closes the child; the saver must end with 0.
 *   veltrane-preview-host dialog <saver> colon|space
 *     Starts "<saver> /c:<handle>" (or "/c <handle>"): while the dialog is
 *     open it must be owned by our window and our window disabled; after
 *     Cancel our window is enabled again.
 *
 * One "ok ..." or "FAIL ..." line per check; exit code 0 when all pass. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static int failures = 0;

static void check(int passed, const char* what) {
    printf("%s %s\n", passed ? "ok" : "FAIL", what);
    if (!passed) ++failures;
    fflush(stdout);
}

/* Handles our window's messages while waiting; the saver's child window
 * sends its parent messages too. */
static void pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    MSG message;
    do {
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

static HWND makeHost(int clientWidth, int clientHeight) {
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszClassName = "VeltranePreviewHost";
    RegisterClassA(&windowClass);
    RECT frame = {0, 0, clientWidth, clientHeight};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    AdjustWindowRect(&frame, style, FALSE);
    HWND host = CreateWindowA("VeltranePreviewHost", "Veltrane preview host", style, 40, 40, frame.right - frame.left,
                              frame.bottom - frame.top, NULL, NULL, windowClass.hInstance, NULL);
    pump(200);
    return host;
}

static int startSaver(const char* saver, const char* arguments, PROCESS_INFORMATION* process) {
    char commandLine[2048];
    snprintf(commandLine, sizeof commandLine, "\"%s\" %s", saver, arguments);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    memset(process, 0, sizeof *process);
    printf("starting %s\n", commandLine);
    return CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, process) != 0;
}

/* Waits for the process while handling messages; its exit code, or -1
 * when it is still running after that long. */
static long waitForExit(PROCESS_INFORMATION* process, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(process->hProcess, 0) == WAIT_TIMEOUT) {
        if (GetTickCount() - start > milliseconds) return -1;
        pump(50);
    }
    DWORD code = 0;
    GetExitCodeProcess(process->hProcess, &code);
    return (long)code;
}

struct ChildSearch {
    DWORD processId;
    HWND found;
};

static BOOL CALLBACK findChild(HWND window, LPARAM data) {
    struct ChildSearch* search = (struct ChildSearch*)data;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId) return TRUE;
    search->found = window;
    return FALSE;
}

static int preview(const char* saver, const char* frameFile, const char* how) {
    HWND host = makeHost(152, 112);
    check(host != NULL, "the host window is open");
    if (host == NULL) return 1;
    char arguments[64];
    snprintf(arguments, sizeof arguments, "/p %lu", (unsigned long)(ULONG_PTR)host);
    PROCESS_INFORMATION process;
    if (!startSaver(saver, arguments, &process)) {
        check(0, "the saver starts");
        return 1;
    }
    struct ChildSearch search = {process.dwProcessId, NULL};
    const DWORD start = GetTickCount();
    while (search.found == NULL && GetTickCount() - start < 60000 &&
           WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        pump(100);
        EnumChildWindows(host, findChild, (LPARAM)&search);
    }
    check(search.found != NULL, "the saver's child window is among the host's children");
    if (search.found != NULL) {
        RECT client;
        GetClientRect(search.found, &client);
        printf("child client area %ldx%ld\n", client.right - client.left, client.bottom - client.top);
        check(client.right - client.left == 152 && client.bottom - client.top == 112,
              "the child fills the host's 152 x 112 client area");
        check((GetWindowLongA(search.found, GWL_STYLE) & WS_CHILD) != 0 && GetParent(search.found) == host,
              "it is a child window of the host");
        const DWORD waited = GetTickCount();
        while (GetFileAttributesA(frameFile) == INVALID_FILE_ATTRIBUTES && GetTickCount() - waited < 30000 &&
               WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            pump(100);
        check(GetFileAttributesA(frameFile) != INVALID_FILE_ATTRIBUTES, "the saver wrote a frame of the preview");
        pump(500);
        check(WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT, "the saver runs while the host is open");
        RECT moved;
        GetWindowRect(search.found, &moved);
        POINT corner = {0, 0};
        ClientToScreen(host, &corner);
        check(moved.left == corner.x && moved.top == corner.y, "the child stays at the host's client corner");
    }
    if (strcmp(how, "close") == 0 && search.found != NULL) {
        PostMessageA(search.found, WM_CLOSE, 0, 0);
    } else {
        DestroyWindow(host);
    }
    const long code = waitForExit(&process, 15000);
    printf("saver exit code %ld\n", code);
    check(code == 0, strcmp(how, "close") == 0 ? "closing the child ends the saver with 0"
                                                : "destroying the host ends the saver with 0");
    if (code < 0) TerminateProcess(process.hProcess, 3);
    return failures == 0 ? 0 : 1;
}

static int dialog(const char* saver, const char* form) {
    HWND host = makeHost(400, 300);
    check(host != NULL, "the host window is open");
    if (host == NULL) return 1;
    check(IsWindowEnabled(host), "the host is enabled before the dialog");
    char arguments[64];
    snprintf(arguments, sizeof arguments, strcmp(form, "space") == 0 ? "/c %lu" : "/c:%lu",
             (unsigned long)(ULONG_PTR)host);
    PROCESS_INFORMATION process;
    if (!startSaver(saver, arguments, &process)) {
        check(0, "the saver starts");
        return 1;
    }
    HWND box = NULL;
    const DWORD start = GetTickCount();
    while (box == NULL && GetTickCount() - start < 60000 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        pump(100);
        box = FindWindowA(NULL, "Configuration - Veltrane 1.0");
    }
    check(box != NULL, "the dialog opens");
    if (box != NULL) {
        pump(300);
        check(GetWindow(box, GW_OWNER) == host, "the dialog is owned by the host");
        check(!IsWindowEnabled(host), "the host is disabled while the dialog is open");
        HWND cancel = FindWindowExA(box, NULL, "Button", "Cancel");
        check(cancel != NULL, "the dialog has a Cancel button");
        if (cancel != NULL)
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(cancel), BN_CLICKED), (LPARAM)cancel);
    }
    const long code = waitForExit(&process, 15000);
    printf("saver exit code %ld\n", code);
    check(code == 1, "Cancel ends the dialog with exit code 1");
    if (code < 0) TerminateProcess(process.hProcess, 3);
    pump(200);
    check(IsWindowEnabled(host), "the host is enabled again after the dialog");
    DestroyWindow(host);
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "preview") == 0) return preview(argv[2], argv[3], argv[4]);
    if (argc == 4 && strcmp(argv[1], "dialog") == 0) return dialog(argv[2], argv[3]);
    fprintf(stderr, "usage: %s preview <saver> <frame file> destroy|close | dialog <saver> colon|space\n", argv[0]);
    return 2;
}
