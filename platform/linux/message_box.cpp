#include "platform/linux/dialog_box.h"
#include "platform/linux/sdl_window.h"
#include "platform/win32.h"

#include <SDL2/SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMaxLineChars = 60;   // in the font's mean character widths
constexpr int kMaxLines = 40;       // a box taller than a screen helps nobody
constexpr short kMargin = 10;       // dialog units
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kLineHeight = 8;    // one font height

bool displayNamed() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

int textWidth(TTF_Font* font, const std::string& text) {
    int w = 0, h = 0;
    if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Breaks at spaces to fit maxWidth pixels, inside a word only when the word
// alone is wider; keeps the text's own line breaks.
std::vector<std::string> wrapText(TTF_Font* font, const char* text, int maxWidth) {
    std::vector<std::string> lines;
    std::string paragraph;
    auto flushParagraph = [&] {
        std::string line;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t space = paragraph.find(' ', at);
            if (space == std::string::npos) space = paragraph.size();
            std::string word = paragraph.substr(at, space - at);
            std::string joined = line.empty() ? word : line + " " + word;
            if (textWidth(font, joined) <= maxWidth) {
                line = joined;
            } else {
                if (!line.empty()) lines.push_back(line);
                line.clear();
                while (textWidth(font, word) > maxWidth && word.size() > 1) {
                    size_t fits = 1;
                    while (fits < word.size() && textWidth(font, word.substr(0, fits + 1)) <= maxWidth) ++fits;
                    lines.push_back(word.substr(0, fits));
                    word.erase(0, fits);
                }
                line = word;
            }
            at = space + 1;
        }
        lines.push_back(line);
        paragraph.clear();
    };
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n')
            flushParagraph();
        else if (*c != '\r')
            paragraph += *c == '\t' ? ' ' : *c;
    }
    flushParagraph();
    if (lines.size() > static_cast<size_t>(kMaxLines)) {
        lines.resize(kMaxLines);
        lines.back() += " ...";
    }
    return lines;
}

short pixelsToUnits(int pixels, int base, int divisor) {
    return static_cast<short>(std::min(32000, (pixels * divisor + base - 1) / base));
}

INT_PTR CALLBACK messageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    // Escape ends a box with only OK as well, as on Windows.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    return FALSE;
}

// The box drawn by our own dialog manager, for displays where SDL's cannot
// show (an X server without core fonts). -1 when there is no screen for it.
INT_PTR ownMessageBox(const char* title, const char* body) {
    char why[256];
    if (!platformVideoStart(why, sizeof why)) return -1;
    if (TTF_Init() != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return -1;
    }
    INT_PTR result = -1;
    constexpr int pointSize = 9;
    if (TTF_Font* font = dialogOpenFont(pointSize)) {
        const DialogMetrics metrics = dialogFontMetrics(font);
        const std::vector<std::string> lines = wrapText(font, body, kMaxLineChars * metrics.baseX);
        int widest = 0;
        for (const std::string& line : lines) widest = std::max(widest, textWidth(font, line));
        TTF_CloseFont(font);

        const short textWidthUnits = pixelsToUnits(widest, metrics.baseX, 4);
        const short width = static_cast<short>(std::max<int>(textWidthUnits, kButtonWidth + 40) + 2 * kMargin);
        const short textHeight = static_cast<short>(kLineHeight * static_cast<int>(lines.size()));
        const short height = static_cast<short>(kMargin + textHeight + kMargin + kButtonHeight + kMargin / 2 + 2);
        std::vector<DialogItemTemplate> items;
        for (size_t i = 0; i < lines.size(); ++i)
            items.push_back({lines[i].c_str(), -1, "Static", WS_CHILD | WS_VISIBLE | SS_LEFT, kMargin,
                             static_cast<short>(kMargin + kLineHeight * static_cast<int>(i)), textWidthUnits,
                             kLineHeight});
        items.push_back({"OK", IDOK, "Button", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                         static_cast<short>((width - kButtonWidth) / 2),
                         static_cast<short>(kMargin + textHeight + kMargin), kButtonWidth, kButtonHeight});
        const DialogTemplate box = {0,     DS_CENTER | DS_MODALFRAME | WS_POPUP | WS_CAPTION,
                                    0,     0,
                                    width, height,
                                    title, pointSize,
                                    "DejaVu Sans", items.data(),
                                    static_cast<int>(items.size())};
        result = dialogRunModal(&box, messageBoxProc, 0, false);
    }
    TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
}

void writeToStandardError(const char* title, const char* body) {
    std::string line = std::string(title) + ": " + body + "\n";
    size_t done = 0;
    while (done < line.size()) {
        ssize_t written = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
}

}  // namespace

// Only the OK button exists, so the answer is always IDOK. SDL's own box
// comes first; where it cannot show (it needs the X server's core fonts) our
// dialog manager draws one. Only without a screen does the text go to
// standard error.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* title = caption != nullptr ? caption : "Error";
    const char* body = text != nullptr ? text : "";
    if (!platformHeadless() && displayNamed()) {
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
        if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
        if (SDL_ShowSimpleMessageBox(flags, title, body, platformSdlWindow(owner)) == 0) return IDOK;
        if (ownMessageBox(title, body) == IDOK) return IDOK;
    }
    writeToStandardError(title, body);
    return IDOK;
}
