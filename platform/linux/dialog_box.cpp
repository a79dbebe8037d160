// DialogBoxParamA: a modal dialog in its own SDL window.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>

#include "platform/linux/desktop_scale.h"
#include "platform/linux/dialog_box.h"
#include "platform/linux/dialog_manager.h"
#include "platform/linux/dialog_render.h"
#include "platform/linux/sdl_window.h"

namespace {

const char* const kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};
constexpr Uint32 kFirstRepeatMs = 400;
constexpr Uint32 kRepeatMs = 100;

// The format takes an int and then, optionally, a string; a format without %s leaves detail
// unused, which printf allows. Text beyond 319 characters is cut.
void debugLine(const char* format, int number, const char* detail)
{
    char line[320];
    std::snprintf(line, sizeof line, format, number, detail ? detail : "");
    OutputDebugStringA(line);
}

}  // namespace

// Needs SDL video and TTF_Init first, since the size depends on the display's DPI. The first path
// that opens wins; null means none did, and TTF_GetError then speaks of the last one tried. The
// caller closes the font.
TTF_Font* dialogOpenFont(int pointSize)
{
    const unsigned dpi = static_cast<unsigned>(desktopDpi() + 0.5f);
    for (const char* path : kFontPaths) {
        TTF_Font* font = TTF_OpenFontDPI(path, pointSize, dpi, dpi);
        if (font)
            return font;
    }
    return nullptr;
}

// Base units as Windows takes them from the dialog font: the mean width of
// the 52 letters, rounded, and the font's height.
DialogMetrics dialogFontMetrics(TTF_Font* font)
{
    DialogMetrics m;
    int w = 0, h = 0;
    // Adding 26, half of 52, rounds to nearest: a width of 340 gives 366 / 52 = 7, where plain
    // division would give 6.
    if (TTF_SizeUTF8(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h) == 0 && w > 0)
        m.baseX = (w + 26) / 52;
    m.fontHeight = TTF_FontHeight(font);
    if (m.fontHeight <= 0)
        m.fontHeight = h > 0 ? h : 13;
    m.baseY = m.fontHeight;
    return m;
}

namespace {

// Keys outside the table give 0, which handleEvent takes as nothing to forward. Printable text
// arrives separately as SDL_TEXTINPUT, so a space can reach the dialog both as VK_SPACE and as a
// character.
int virtualKey(SDL_Keycode key)
{
    switch (key) {
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_F4: return VK_F4;
    default: return 0;
    }
}

void handleEvent(Dialog* d, const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN: {
        int vk = virtualKey(e.key.keysym.sym);
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        // No system menu, so Alt+F4 does not close the dialog.
        if (vk && !(alt && vk == VK_F4))
            dialogKeyDown(d, vk, (e.key.keysym.mod & KMOD_SHIFT) != 0, alt);
        break;
    }
    case SDL_KEYUP: {
        int vk = virtualKey(e.key.keysym.sym);
        if (vk)
            dialogKeyUp(d, vk);
        break;
    }
    case SDL_TEXTINPUT:
        // The text is UTF-8 and only printable ASCII passes. Both bytes of an accented letter fail
        // the range test, whether char is signed or not.
        for (const char* c = e.text.text; *c; ++c) {
            if (*c >= 0x20 && *c < 0x7F)
                dialogChar(d, *c);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT)
            dialogMouseDown(d, e.button.x, e.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
            dialogMouseUp(d, e.button.x, e.button.y);
        break;
    case SDL_MOUSEMOTION:
        dialogMouseMove(d, e.motion.x, e.motion.y);
        break;
    case SDL_WINDOWEVENT:
        // Once focus is gone, the release of a held key or button may never arrive here, so
        // whatever is in progress is cancelled. Every window event also asks for a repaint, which
        // covers exposure.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            dialogCancelMode(d);
        // A close request does nothing: the dialog has no close box.
        d->dirty = true;
        break;
    default:
        break;  // SDL_QUIT comes only from a close request, see above
    }
}

}  // namespace

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC dialogProc, LPARAM initParam)
{
    uintptr_t name = reinterpret_cast<uintptr_t>(templateName);
    // A resource number travels in the pointer's low 16 bits, so 101 passes, while null or the
    // address of a real string is refused.
    if (name == 0 || name > 0xFFFF) {
        OutputDebugStringA("DialogBoxParamA: dialogs are found by number only\n");
        return -1;
    }
    const DialogTemplate* t = dialogFindTemplate(static_cast<int>(name));
    if (!t) {
        debugLine("DialogBoxParamA: there is no dialog %d\n", static_cast<int>(name), nullptr);
        return -1;
    }
    if (!dialogProc) {
        debugLine("DialogBoxParamA: dialog %d has no dialog procedure\n", t->resourceId, nullptr);
        return -1;
    }
    return dialogRunModal(t, dialogProc, initParam, true);
}

// Returns the dialog's own result, or -1 when it could not be opened or lost its events.
// reportNoDisplay silences only the missing display; later failures are always reported.
INT_PTR dialogRunModal(const DialogTemplate* t, DLGPROC dialogProc, LPARAM initParam, bool reportNoDisplay)
{
    // Keep SIGINT and SIGTERM fatal: SDL would turn them into SDL_QUIT,
    // which this dialog ignores.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    char why[256];
    // Video must be up before dialogOpenFont, which asks SDL for the display's DPI.
    if (!platformVideoStart(why, sizeof why)) {
        if (reportNoDisplay)
            debugLine("DialogBoxParamA: no display for dialog %d (%s)\n", t->resourceId, why);
        return -1;
    }
    if (TTF_Init() != 0) {
        debugLine("DialogBoxParamA: no font renderer for dialog %d (%s)\n", t->resourceId, TTF_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return -1;
    }
    INT_PTR result = -1;
    SDL_Window* window = nullptr;
    DialogPainter painter;
    Dialog* dialog = nullptr;
    TTF_Font* font = dialogOpenFont(t->pointSize > 0 ? t->pointSize : 8);
    if (!font) {
        debugLine("DialogBoxParamA: no DejaVu Sans font for dialog %d (%s)\n", t->resourceId, TTF_GetError());
    } else {
        DialogMetrics metrics = dialogFontMetrics(font);
        // A dialog unit is a quarter of baseX across and an eighth of baseY down: 200 units at
        // baseX 7 make 350 pixels.
        int width = dialogUnitsToPixels(t->width, metrics.baseX, 4);
        int height = dialogUnitsToPixels(t->height, metrics.baseY, 8);
        int x = (t->style & DS_CENTER) ? static_cast<int>(SDL_WINDOWPOS_CENTERED)
                                       : dialogUnitsToPixels(t->x, metrics.baseX, 4);
        int y = (t->style & DS_CENTER) ? static_cast<int>(SDL_WINDOWPOS_CENTERED)
                                       : dialogUnitsToPixels(t->y, metrics.baseY, 8);
        window = SDL_CreateWindow(t->caption ? t->caption : "", x, y, width, height, SDL_WINDOW_HIDDEN);
        if (window)
            painter.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!window || !painter.renderer) {
            debugLine("DialogBoxParamA: cannot open a window for dialog %d (%s)\n", t->resourceId, SDL_GetError());
        } else {
            painter.font = font;
            // WM_INITDIALOG runs before the window shows.
            dialog = dialogCreate(t, dialogProc, initParam, metrics);
        }
    }
    if (dialog) {
        // A procedure may end the dialog while it is being created. The window then never shows
        // and the loop is skipped, but the result is still returned.
        if (!dialog->ended) {
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
            SDL_StartTextInput();
        }
        bool repeating = false;
        Uint32 nextRepeat = 0;
        while (!dialog->ended) {
            // Painting comes before the wait; otherwise a change made by the last event would stay
            // unseen until the next one.
            if (dialog->dirty) {
                dialogPaint(painter, *dialog);
                SDL_RenderPresent(painter.renderer);
                dialog->dirty = false;
            }
            SDL_Event event;
            if (dialogWantsRepeat(dialog)) {
                // Held beside a trackbar's thumb: page on, first after a
                // pause, then steadily, as Windows does.
                Uint32 now = SDL_GetTicks();
                if (!repeating) {
                    repeating = true;
                    nextRepeat = now + kFirstRepeatMs;
                }
                // The unsigned difference is read as signed, so an overdue repeat is negative: due
                // at 1000, now 1010, gives -10 and no wait. An event that arrives in time is
                // handled below and leaves nextRepeat alone, so mouse motion does not postpone the
                // repeat.
                int wait = static_cast<int>(nextRepeat - now);
                if (wait <= 0 || !SDL_WaitEventTimeout(&event, wait)) {
                    // The wait can also end without an event before the time is up; the loop then
                    // simply waits again.
                    if (SDL_GetTicks() >= nextRepeat) {
                        dialogRepeat(dialog);
                        // Counted from now rather than from the missed time, so slow painting does
                        // not pile up repeats.
                        nextRepeat = SDL_GetTicks() + kRepeatMs;
                    }
                    // No event was filled in, so handleEvent must be skipped. The next pass paints
                    // and asks again whether to repeat.
                    continue;
                }
            } else {
                // The next hold starts over with the long first pause.
                repeating = false;
                if (!SDL_WaitEvent(&event)) {
                    debugLine("DialogBoxParamA: dialog %d lost its events (%s)\n", t->resourceId,
                              SDL_GetError());
                    dialog->result = -1;
                    break;
                }
            }
            handleEvent(dialog, event);
        }
        // Read before dialogDestroy, which ends the dialog's life.
        result = dialog->result;
        SDL_StopTextInput();
        dialogDestroy(dialog);
    }
    // Reached by success and by failures after TTF_Init alike, hence the null tests. The order
    // matters: the painter lets go while its renderer and font still exist, the renderer goes
    // before its window, and the font before TTF_Quit.
    dialogPainterRelease(painter);
    if (painter.renderer)
        SDL_DestroyRenderer(painter.renderer);
    if (window)
        SDL_DestroyWindow(window);
    if (font)
        TTF_CloseFont(font);
    TTF_Quit();
    // The video subsystem stays up: shutting it down unloads the X libraries
    // while they still hold their allocations, which leak checkers then
    // cannot attribute, and the process ends after its dialog anyway.
    return result;
}
