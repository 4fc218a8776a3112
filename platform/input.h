#pragma once
// The input test behind WaitAnyInput: keys, pads and the mouse. Internal to the layer.
#include <SDL.h>

// Keysyms of the keys that never count as input: Caps Lock and the Kana and Kanji
// keys of a Japanese layout.
bool isExemptKeysym(unsigned long keysym);

// A key is exempt when any of the keysyms the layout gives its keycode is.
bool isExemptKey(const unsigned long* keysyms, int count);

// Opens every connected pad; closes them all.
void openPads();
void closePads();

// A pad was connected or disconnected (SDL_JOYDEVICEADDED / SDL_JOYDEVICEREMOVED).
void padEvent(const SDL_Event& event);
