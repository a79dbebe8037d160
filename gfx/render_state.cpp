// The render state and its setters: plain stores, no device traffic, kept
// apart from the device so projection and batching need nothing else.
#include "gfx/gfx.h"

RenderState renderState = {};

void gfxSetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    renderState.red = r;
    renderState.green = g;
    renderState.blue = b;
    renderState.alpha = a;
}

void gfxSetViewDistance(float distance) { renderState.viewDistance = distance; }
void gfxSetShiftX(float shift) { renderState.shiftX = shift; }
void gfxSetShiftY(float shift) { renderState.shiftY = shift; }
void gfxSetRotationX(float degrees) { renderState.rotationX = degrees; }
void gfxSetRotationY(float degrees) { renderState.rotationY = degrees; }
void gfxSetRotationZ(float degrees) { renderState.rotationZ = degrees; }
