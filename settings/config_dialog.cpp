// The configuration dialog: four sliders and the video mode, stored on OK.
#include "settings/config_dialog.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "settings/settings.h"

// The control ids, from the template definition.
#define DIALOG_BEGIN(id, x, y, width, height, style, caption, pointSize, face)
#define DIALOG_CONTROL(text, id, className, style, x, y, width, height)
#define DIALOG_END()
#include "settings/dialog105.def"
#undef DIALOG_BEGIN
#undef DIALOG_CONTROL
#undef DIALOG_END

#ifndef _WIN32
// On Linux the resource is this table, registered with the dialog manager.
#include "platform/linux/dialog_template.h"

namespace {

// One row per DIALOG_CONTROL line of the definition; the other macros expand to nothing here. The
// same definition is read again further down for other data, so a control changed there changes
// everywhere.
const DialogItemTemplate configItems[] = {
#define DIALOG_BEGIN(id, x, y, width, height, style, caption, pointSize, face)
#define DIALOG_CONTROL(text, id, className, style, x, y, width, height) \
    {text, id, className, static_cast<DWORD>(style), x, y, width, height},
#define DIALOG_END()
#include "settings/dialog105.def"
#undef DIALOG_BEGIN
#undef DIALOG_CONTROL
#undef DIALOG_END
};

// This pass takes only the dialog's own line and turns it into the template object. It points at
// configItems and counts its rows with sizeof, so the array has to be defined first.
#define DIALOG_BEGIN(id, x, y, width, height, style, caption, pointSize, face)                           \
    const DialogTemplate configTemplate = {id,      static_cast<DWORD>(style), x, y, width, height, caption, \
                                           pointSize, face, configItems,                                  \
                                           static_cast<int>(sizeof configItems / sizeof configItems[0])};
#define DIALOG_CONTROL(text, id, className, style, x, y, width, height)
#define DIALOG_END()
#include "settings/dialog105.def"
#undef DIALOG_BEGIN
#undef DIALOG_CONTROL
#undef DIALOG_END

// Adding or removing a control in the definition stops the build here until the count is changed
// to match.
static_assert(sizeof configItems / sizeof configItems[0] == 23, "dialog 105 has 23 controls");

// Initialised for its side effect: the template is registered during static initialisation, before
// main runs. Nothing reads the bool, hence maybe_unused.
[[maybe_unused]] const bool configTemplateRegistered = dialogRegisterTemplate(&configTemplate);

}  // namespace
#endif

namespace {

// The sliders that share a range, tick spacing and default. configShowSettings and
// configReadControls pair each slider with its own setting, so a new slider has to be added there
// too.
const int sliderIds[] = {IDC_DELAY, IDC_WAVELENGTH, IDC_FREQUENCY, IDC_POOLSIZE};

void setSlider(HWND dialog, int id, int32_t position)
{
    // The 1 asks the trackbar to redraw at the new position.
    SendDlgItemMessageA(dialog, id, TBM_SETPOS, 1, static_cast<LPARAM>(position));
}

int32_t sliderPosition(HWND dialog, int id)
{
    return static_cast<int32_t>(SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0));
}

#ifdef _WIN32
// The template's rectangles (dialog units), in the order its controls are
// made, for laying it out again at a monitor's new scale.
struct ConfigRect {
    int x, y, width, height;
};
// configFollowDpi matches these rows to the dialog's child windows purely by position, so the
// order must stay the order in which the controls are created.
const ConfigRect configRects[] = {
#define DIALOG_BEGIN(id, x, y, width, height, style, caption, pointSize, face)
#define DIALOG_CONTROL(text, id, className, style, x, y, width, height) {x, y, width, height},
#define DIALOG_END()
#include "settings/dialog105.def"
#undef DIALOG_BEGIN
#undef DIALOG_CONTROL
#undef DIALOG_END
};
// Width and height are those of the client area in dialog units; configFollowDpi adds the border
// and caption itself.
#define DIALOG_BEGIN(id, x, y, width, height, style, caption, pointSize, face) \
    const ConfigRect configFrame = {x, y, width, height};                      \
    const int configPointSize = pointSize;                                     \
    const char* const configFace = face;
#define DIALOG_CONTROL(text, id, className, style, x, y, width, height)
#define DIALOG_END()
#include "settings/dialog105.def"
#undef DIALOG_BEGIN
#undef DIALOG_CONTROL
#undef DIALOG_END

HFONT configFont = nullptr;  // ours once the scale changed; the first is the dialog manager's

using DialogDpiBehavior = BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS, DIALOG_DPI_CHANGE_BEHAVIORS);
using ControlDpiBehavior = BOOL(WINAPI*)(HWND, DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS, DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS);
using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// Windows 10 1703 and later would scale the dialog themselves; one layout
// everywhere: the template's, done here.
void configTakeDpiScaling(HWND dialog)
{
    HMODULE user = GetModuleHandleA("user32.dll");
    // Looked up at run time because older Windows lacks these functions, and a direct import would
    // keep the program from loading there. A null result simply skips the call.
    auto dialogBehavior = reinterpret_cast<DialogDpiBehavior>(
        reinterpret_cast<void*>(GetProcAddress(user, "SetDialogDpiChangeBehavior")));
    auto controlBehavior = reinterpret_cast<ControlDpiBehavior>(
        reinterpret_cast<void*>(GetProcAddress(user, "SetDialogControlDpiChangeBehavior")));
    if (dialogBehavior != nullptr) dialogBehavior(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
    if (controlBehavior == nullptr) return;
    const auto both = static_cast<DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS>(DCDC_DISABLE_FONT_UPDATE | DCDC_DISABLE_RELAYOUT);
    // The setting belongs to each control separately, so this has to run once the children exist,
    // as they do at WM_INITDIALOG.
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT))
        controlBehavior(control, both, both);
}

// The template laid out again at dpi: its font at that scale, every control
// at its dialog units in that font's units, the window at Windows' place.
void configFollowDpi(HWND dialog, UINT dpi, const RECT* suggested)
{
    // A dpi of 0 would ask for a font of height 0, which Windows reads as its default size.
    if (dpi == 0) return;
    // A negative height asks for the character height without internal leading, which is what a
    // point size means. With 72 points to the inch, 8 points give -11 at 96 dpi and -16 at 144.
    HFONT font = CreateFontA(-MulDiv(configPointSize, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, configFace);
    if (font == nullptr) return;
    // The dialog manager's base units: the average width of the letters and
    // the font's height.
    HDC dc = GetDC(dialog);
    // Text is measured with the font selected in the DC. The previous one goes back before the
    // release, so the new font is in no DC if it has to be deleted below.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    SIZE letters{};
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const bool measured = GetTextMetricsA(dc, &metrics) && GetTextExtentPoint32A(dc, alphabet, 52, &letters);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    // Without usable measurements nothing has been moved yet: the current layout and configFont
    // stay as they are, and only the new font is dropped.
    if (!measured || metrics.tmHeight <= 0) {
        DeleteObject(font);
        return;
    }
    // Dividing the width of 52 letters by 26 gives twice the average; adding 1 before halving
    // rounds it. A width of 338 gives 13, then 14 / 2 = 7 for an average of 6.5.
    const int unitX = (letters.cx / 26 + 1) / 2, unitY = metrics.tmHeight;
    int i = 0;
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr && i < static_cast<int>(std::size(configRects));
         control = GetWindow(control, GW_HWNDNEXT), ++i) {
        const ConfigRect& r = configRects[i];
        // A dialog unit is a quarter of unitX across and an eighth of unitY down: x = 10 with
        // unitX = 6 lands at pixel 15. SWP_NOZORDER matters, since the null second argument would
        // otherwise raise each control to the top and upset both this walk and the tab order.
        SetWindowPos(control, nullptr, MulDiv(r.x, unitX, 4), MulDiv(r.y, unitY, 8), MulDiv(r.width, unitX, 4),
                     MulDiv(r.height, unitY, 8), SWP_NOZORDER | SWP_NOACTIVATE);
        // The control uses the font without owning it, so the font must outlive the control.
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    RECT frame{0, 0, MulDiv(configFrame.width, unitX, 4), MulDiv(configFrame.height, unitY, 8)};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE));
    const DWORD extended = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE));
    auto adjust = reinterpret_cast<AdjustForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "AdjustWindowRectExForDpi")));
    // Grows the client rectangle to the whole window, with borders at the given dpi where the
    // system can do that, otherwise at its general scale.
    if (adjust == nullptr || !adjust(&frame, style, FALSE, extended, dpi)) AdjustWindowRectEx(&frame, style, FALSE, extended);
    RECT place{};
    if (suggested != nullptr) {
        // Only the position of the suggested rectangle is used; the size comes from the template.
        // Without a suggestion the dialog stays where it is.
        place = *suggested;
    } else {
        GetWindowRect(dialog, &place);
    }
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(dialog, nullptr, place.left, place.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Where the frame is drawn at another scale than the one asked for
    // (Wine), the client area still gets the template's size.
    RECT client{};
    GetClientRect(dialog, &client);
    const int wantWidth = MulDiv(configFrame.width, unitX, 4), wantHeight = MulDiv(configFrame.height, unitY, 8);
    // The client rectangle starts at 0, 0, so right and bottom are its size. If 310 pixels are
    // wanted and 300 came out, the window grows by 10.
    if (client.right != wantWidth || client.bottom != wantHeight) {
        width += wantWidth - client.right;
        height += wantHeight - client.bottom;
        SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
    InvalidateRect(dialog, nullptr, TRUE);
    // The old font is deleted only now, after the controls have been given the new one.
    if (configFont != nullptr) DeleteObject(configFont);
    configFont = font;
}
#endif

}  // namespace

INT_PTR configDialogProc(HWND dialog, UINT message, WPARAM wParam, [[maybe_unused]] LPARAM lParam)
{
    switch (message) {
#ifdef _WIN32
    case WM_DPICHANGED:
        // The low word of wParam is the new dpi, and lParam points to the window rectangle Windows
        // suggests.
        configFollowDpi(dialog, LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 1;
    case WM_NCDESTROY:  // the controls are gone: their font can go
        if (configFont != nullptr) DeleteObject(configFont);
        // Cleared so that a dialog opened later does not delete the same font again.
        configFont = nullptr;
        return 0;
#endif
    case WM_INITDIALOG:
#ifdef _WIN32
        configTakeDpiScaling(dialog);
#endif
        for (int id : sliderIds) {
            SendDlgItemMessageA(dialog, id, TBM_SETTICFREQ, 1, 0);
            // The range is packed as minimum in the low word and maximum in the high word: 0xA0000
            // is 0 to 10, the same end as SETTINGS_POSITION_MAX.
            SendDlgItemMessageA(dialog, id, TBM_SETRANGE, 1, 0xA0000);
        }
        // The list index is stored directly as VideoMode, so 640 x 480 must stay item 0 and 800 x
        // 600 item 1.
        SendDlgItemMessageA(dialog, IDC_VIDEOMODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("640 x 480"));
        SendDlgItemMessageA(dialog, IDC_VIDEOMODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("800 x 600"));
        // Fills saverSettings before the controls are set from it. When the key cannot be opened,
        // this also tries to create it with the defaults.
        settingsLoad();
        configShowSettings(dialog);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DEFAULTS:
            // Changes the controls only; saverSettings and the registry are untouched until OK, so
            // Cancel still discards it.
            configSetDefaults(dialog);
            return 0;
        case IDC_CANCEL:
            EndDialog(dialog, 0);
            return 1;
        case IDC_OK:
            // settingsSave writes from saverSettings, so the controls have to be read first.
            configReadControls(dialog);
            // The person learns of a failed save before the dialog closes.
            if (!settingsSave()) {
                std::string text = "Your settings could not be saved.\n\n" + settingsSaveFailure();
                MessageBoxA(dialog, text.c_str(), "Settings not saved", MB_OK | MB_ICONWARNING);
            }
            // The result 1 means OK was pressed, even when the save failed.
            EndDialog(dialog, 1);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Position 5 and the first video mode repeat the defaults in settingsLoad, so the two must be
// changed together. For the delay, position 5 means 35 seconds.
void configSetDefaults(HWND dialog)
{
    for (int id : sliderIds)
        setSlider(dialog, id, 5);
    SendDlgItemMessageA(dialog, IDC_VIDEOMODE, CB_SETCURSEL, 0, 0);
}

// Expects settingsLoad to have run: its clamping keeps every position within the sliders' range
// and VideoMode a valid list index.
void configShowSettings(HWND dialog)
{
    setSlider(dialog, IDC_DELAY, saverSettings.Delay);
    setSlider(dialog, IDC_WAVELENGTH, saverSettings.WaveLength);
    setSlider(dialog, IDC_FREQUENCY, saverSettings.WaveFrequency);
    setSlider(dialog, IDC_POOLSIZE, saverSettings.PoolSize);
    SendDlgItemMessageA(dialog, IDC_VIDEOMODE, CB_SETCURSEL, static_cast<WPARAM>(saverSettings.VideoMode), 0);
}

// Updates the five stored settings in memory only. delaySeconds is not recomputed here;
// settingsLoad derives it from Delay.
void configReadControls(HWND dialog)
{
    // Sliders give 0 to 10 and are stored as given; the store maps 10.
    saverSettings.Delay = sliderPosition(dialog, IDC_DELAY);
    saverSettings.WaveLength = sliderPosition(dialog, IDC_WAVELENGTH);
    saverSettings.WaveFrequency = sliderPosition(dialog, IDC_FREQUENCY);
    saverSettings.PoolSize = sliderPosition(dialog, IDC_POOLSIZE);
    // Gives CB_ERR, which is -1, when no item is selected; that must not reach VideoMode.
    LRESULT mode = SendDlgItemMessageA(dialog, IDC_VIDEOMODE, CB_GETCURSEL, 0, 0);
    if (mode == 0 || mode == 1) {
        saverSettings.VideoMode = static_cast<int32_t>(mode);
    } else {
        // No item chosen (the text was edited away): keep the mode the dialog
        // showed, which must be one the graphics layer knows.
        int32_t kept = saverSettings.VideoMode == 1 ? 1 : 0;
        char line[96];
        std::snprintf(line, sizeof line, "configReadControls: no video mode chosen, keeping %d\n",
                      static_cast<int>(kept));
        OutputDebugStringA(line);
        saverSettings.VideoMode = kept;
    }
}
