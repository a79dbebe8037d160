// The configuration dialog: four sliders and the video mode, stored on OK.
#include "settings/config_dialog.h"

#include <cstdio>
#include <string>

#include "settings/settings.h"

// The control ids, from the template definition.
#define DIALOG_BEGIN(id, x, y, width, height, style, caption, pointSize, face)
// The macros expand to nothing in this pass, so the include leaves just the ids.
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

// In this second pass each DIALOG_CONTROL becomes one array element, in the order of the
// definition file.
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

// The third pass turns DIALOG_BEGIN into the dialog's header. It points at configItems and takes
// its element count, so the array has to be defined first.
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

// Adding or removing a control in the definition file stops the build here until this count is
// changed to match.
static_assert(sizeof configItems / sizeof configItems[0] == 23, "dialog 105 has 23 controls");

// The variable exists for its initialiser, which registers the template during static
// initialisation without a call from elsewhere.
[[maybe_unused]] const bool configTemplateRegistered = dialogRegisterTemplate(&configTemplate);

}  // namespace
#endif

namespace {

// Range and default are set through this list, but showing and reading name each slider, so a new
// one must be added there too.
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

}  // namespace

INT_PTR configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        for (int id : sliderIds) {
            SendDlgItemMessageA(dialog, id, TBM_SETTICFREQ, 1, 0);
            // The low word is the minimum and the high word the maximum: 0xA0000 means 0 to 10,
            // matching SETTINGS_POSITION_MAX.
            SendDlgItemMessageA(dialog, id, TBM_SETRANGE, 1, 0xA0000);
        }
        // The list index is used directly as VideoMode, so 640 x 480 has to be item 0 and 800 x
        // 600 item 1.
        SendDlgItemMessageA(dialog, IDC_VIDEOMODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("640 x 480"));
        SendDlgItemMessageA(dialog, IDC_VIDEOMODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("800 x 600"));
        // Loading comes before showing because the controls are filled from saverSettings. On a
        // first run it also creates the key with the defaults.
        settingsLoad();
        configShowSettings(dialog);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DEFAULTS:
            // Moves the controls only; nothing is stored until OK, so Cancel still discards the
            // defaults.
            configSetDefaults(dialog);
            return 0;
        case IDC_CANCEL:
            EndDialog(dialog, 0);
            return 1;
        case IDC_OK:
            // settingsSave writes what saverSettings holds, so the controls must be read first.
            configReadControls(dialog);
            // The person learns of a failed save before the dialog closes.
            if (!settingsSave()) {
                std::string text = "Your settings could not be saved.\n\n" + settingsSaveFailure();
                MessageBoxA(dialog, text.c_str(), "Settings not saved", MB_OK | MB_ICONWARNING);
            }
            // The dialog's result is 1 after OK even if the save failed, and 0 after Cancel.
            EndDialog(dialog, 1);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Position 5 and item 0 repeat the defaults in settingsLoad; a change to one belongs in both.
void configSetDefaults(HWND dialog)
{
    for (int id : sliderIds)
        setSlider(dialog, id, 5);
    SendDlgItemMessageA(dialog, IDC_VIDEOMODE, CB_SETCURSEL, 0, 0);
}

// Expects loaded settings: settingsLoad has already limited the positions to 0 to 10 and VideoMode
// to a valid list index.
void configShowSettings(HWND dialog)
{
    setSlider(dialog, IDC_DELAY, saverSettings.Delay);
    setSlider(dialog, IDC_WAVELENGTH, saverSettings.WaveLength);
    setSlider(dialog, IDC_FREQUENCY, saverSettings.WaveFrequency);
    setSlider(dialog, IDC_POOLSIZE, saverSettings.PoolSize);
    SendDlgItemMessageA(dialog, IDC_VIDEOMODE, CB_SETCURSEL, static_cast<WPARAM>(saverSettings.VideoMode), 0);
}

// Leaves delaySeconds alone; settingsLoad derives it from Delay at the next load.
void configReadControls(HWND dialog)
{
    // Sliders give 0 to 10 and are stored as given; the store maps 10.
    saverSettings.Delay = sliderPosition(dialog, IDC_DELAY);
    saverSettings.WaveLength = sliderPosition(dialog, IDC_WAVELENGTH);
    saverSettings.WaveFrequency = sliderPosition(dialog, IDC_FREQUENCY);
    saverSettings.PoolSize = sliderPosition(dialog, IDC_POOLSIZE);
    LRESULT mode = SendDlgItemMessageA(dialog, IDC_VIDEOMODE, CB_GETCURSEL, 0, 0);
    // With no selection CB_GETCURSEL answers CB_ERR, which is -1 and so takes the other branch.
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
