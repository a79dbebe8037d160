// Keys to virtual-key codes and the characters TranslateMessage makes.
#include <gtest/gtest.h>

#include "platform/linux/keyboard.h"
#include "platform/win32.h"

namespace {

TEST(KeyboardTest, KeysGetTheirWindowsCodes) {
    // The key code follows the keyboard layout and the scancode the key's place, so a case gives
    // both.
    struct Case {
        SDL_Keycode key;
        SDL_Scancode scancode;
        int virtualKey;
    };
    // Keys that Windows doesn't tell apart here share a code: both Enter keys give VK_RETURN, and
    // left or right modifiers give the general one. Function keys run on from VK_F1, 0x70, so F12
    // is 0x70 + 11 = 0x7B. A key without a code gives 0.
    const Case cases[] = {
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
        {SDLK_a, SDL_SCANCODE_A, 'A'},
        {SDLK_z, SDL_SCANCODE_Z, 'Z'},
        {SDLK_0, SDL_SCANCODE_0, '0'},
        {SDLK_9, SDL_SCANCODE_9, '9'},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, VK_SPACE},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT},
        {SDLK_UP, SDL_SCANCODE_UP, VK_UP},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, VK_RIGHT},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, VK_DOWN},
        {SDLK_F1, SDL_SCANCODE_F1, VK_F1},
        {SDLK_F4, SDL_SCANCODE_F4, VK_F4},
        {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
        {SDLK_F13, SDL_SCANCODE_F13, 0x7C},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, VK_NUMPAD0},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_SHIFT},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL},
        {SDLK_LALT, SDL_SCANCODE_LALT, VK_MENU},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, VK_PRIOR},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, VK_OEM_MINUS},
        // A Cyrillic layout: the letter key keeps its Latin code by position.
        {0x0444, SDL_SCANCODE_A, 'A'},
        {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0},
    };
    // The scancode's name in the failure message tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(keyboardVirtualKey(c.key, c.scancode), c.virtualKey) << SDL_GetScancodeName(c.scancode);
}

TEST(KeyboardTest, KeysTypeTheirCharacters) {
    // The input is a virtual-key code with the state of the modifiers; a character of 0 means that
    // the key types nothing.
    struct Case {
        int virtualKey;
        bool shift, caps, control;
        int character;
    };
    // Shift and caps lock cancel out on letters, so 'A' with both gives 'a'. Control turns a
    // letter into its place in the alphabet, C into 3, but makes the digit 7 type nothing. Shifted
    // 7 and VK_OEM_2 give '&' and '?', as on a US keyboard.
    const Case cases[] = {
        {VK_ESCAPE, false, false, false, 27}, {VK_RETURN, false, false, false, 13},
        {'A', false, false, false, 'a'},      {'A', true, false, false, 'A'},
        {'A', false, true, false, 'A'},       {'A', true, true, false, 'a'},
        {'C', false, false, true, 3},         {'7', false, false, false, '7'},
        {'7', true, false, false, '&'},       {VK_SPACE, false, false, false, ' '},
        {VK_BACK, false, false, false, 8},    {VK_TAB, false, false, false, 9},
        {VK_OEM_2, true, false, false, '?'},  {VK_NUMPAD0 + 5, false, false, false, '5'},
        {VK_LEFT, false, false, false, 0},    {VK_F1, false, false, false, 0},
        {VK_SHIFT, true, false, false, 0},    {'7', false, false, true, 0},
    };
    // The message prints the code and all three modifiers, since several rows share one key.
    for (const Case& c : cases)
        EXPECT_EQ(keyboardCharacter(c.virtualKey, c.shift, c.caps, c.control), c.character)
            << c.virtualKey << " shift " << c.shift << " caps " << c.caps << " control " << c.control;
}

}  // namespace
