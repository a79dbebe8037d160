// The modal loop behind DialogBoxParamA, for boxes built at run time.
#pragma once

#include "platform/linux/dialog_manager.h"
#include "platform/win32.h"

typedef struct _TTF_Font TTF_Font;

// Runs the dialog in its own SDL window until it ends; -1 when it cannot be
// shown. Without a display the debug line is left out when reportNoDisplay
// is false (the caller says it in its own way).
INT_PTR dialogRunModal(const DialogTemplate* dialogTemplate, DLGPROC dialogProc, LPARAM initParam,
                       bool reportNoDisplay);

// The dialog font (DejaVu Sans) at the desktop's scale (desktop_scale.h); null when it
// is not installed. Needs SDL's video subsystem and TTF_Init.
TTF_Font* dialogOpenFont(int pointSize);
// The dialog base units of that font.
DialogMetrics dialogFontMetrics(TTF_Font* font);
