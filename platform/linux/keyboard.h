// How SDL's keys become the Windows virtual-key codes and typed characters.
#pragma once

#include <SDL2/SDL_keyboard.h>

// The virtual-key code of a key (letters 'A'..'Z', digits '0'..'9', VK_*),
// or 0 for a key Windows has no code for.
int keyboardVirtualKey(SDL_Keycode key, SDL_Scancode scancode);

// The character TranslateMessage makes of a key, as on a US keyboard layout,
// or 0 when the key types none.
int keyboardCharacter(int virtualKey, bool shift, bool capsLock, bool control);
