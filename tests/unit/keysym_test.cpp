// Which keys never end the input wait, by the keysyms a layout gives them.
#include "platform/input.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct KeyCase {
    const char* layout;
    std::vector<unsigned long> keysyms;  // every group and level of one keycode
    bool exempt;
};

const KeyCase keyCases[] = {
    {"Caps Lock", {XK_Caps_Lock}, true},
    {"JP: left of 1", {XK_Zenkaku_Hankaku, XK_Kanji}, true},
    {"JP: Caps Lock key", {XK_Eisu_toggle, XK_Caps_Lock}, true},
    {"JP: Hiragana/Katakana", {XK_Hiragana_Katakana, XK_Romaji}, true},
    {"JP: Kana lock", {XK_Kana_Lock}, true},
    {"JP: Kana shift", {XK_Kana_Shift}, true},
    {"JP: Hiragana", {XK_Hiragana}, true},
    {"JP: Katakana", {XK_Katakana}, true},
    {"JP: Zenkaku", {XK_Zenkaku}, true},
    {"JP: Hankaku", {XK_Hankaku}, true},
    {"US + JP group: left of 1", {XK_grave, XK_asciitilde, XK_Zenkaku_Hankaku}, true},
    {"US: left of 1", {XK_grave, XK_asciitilde}, false},
    {"F10", {XK_F10}, false},
    {"a", {XK_a, XK_A}, false},
    {"JP: Henkan", {XK_Henkan_Mode}, false},
    {"JP: Muhenkan", {XK_Muhenkan}, false},
    {"Shift", {XK_Shift_L}, false},
    {"Num Lock", {XK_Num_Lock}, false},
    {"Scroll Lock", {XK_Scroll_Lock}, false},
    {"no keysym (NoSymbol)", {0}, false},
    {"no levels at all", {}, false},
};

TEST(KeysymClassification, ExemptWhenAnyKeysymOfTheKeyIsCapsKanaOrKanji)
{
    for (const KeyCase& c : keyCases)
        EXPECT_EQ(isExemptKey(c.keysyms.data(), static_cast<int>(c.keysyms.size())), c.exempt) << c.layout;
}

} // namespace
