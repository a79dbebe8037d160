// Draws a dialog of the Linux dialog manager in the classic Windows look.
#pragma once

#include <string>

#include "platform/linux/dialog_manager.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

struct DialogTextEntry {
    std::string text;
    unsigned color = 0;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    unsigned lastUse = 0;
};

// Renderer, font and the textures of the texts drawn lately, so that a
// repaint only draws.
struct DialogPainter {
    SDL_Renderer* renderer = nullptr;
    TTF_Font* font = nullptr;
    DialogTextEntry texts[48];
    unsigned clock = 0;
};

void dialogPaint(DialogPainter& painter, const Dialog& dialog);
// Destroys the cached textures (not the renderer or the font).
void dialogPainterRelease(DialogPainter& painter);
