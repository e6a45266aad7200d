#ifdef KORVALIX_HAVE_SDL
#include "host/sdl/sdl_keys.hpp"

#include <gtest/gtest.h>

namespace korvalix {
namespace {

TEST(SdlKeys, KeysWithoutCharactersBecomeTheirKeyStrings) {
    struct Case {
        SDL_Keycode key;
        Uint16 modifiers;
        KeyString expected;
    } cases[] = {
        {SDLK_ESCAPE, 0, keys::esc},       {SDLK_RETURN, 0, keys::enter},
        {SDLK_KP_ENTER, 0, keys::enter},   {SDLK_TAB, 0, keys::tab},
        {SDLK_BACKSPACE, 0, keys::backspace},
        {SDLK_UP, 0, KeyString{'\0', 'H'}}, {SDLK_DOWN, 0, KeyString{'\0', 'P'}},
        {SDLK_LEFT, 0, KeyString{'\0', 'K'}}, {SDLK_RIGHT, 0, KeyString{'\0', 'M'}},
        {SDLK_INSERT, 0, KeyString{'\0', 'R'}}, {SDLK_DELETE, 0, KeyString{'\0', 'S'}},
        // The keypad is the cursor block with Num Lock off, digits (as text) with it on.
        {SDLK_KP_8, 0, keys::up},          {SDLK_KP_4, 0, keys::left},
        {SDLK_KP_0, 0, keys::insert},      {SDLK_KP_PERIOD, 0, keys::del},
        {SDLK_KP_8, KMOD_NUM, keys::none},
        // Characters come as text, never twice.
        {SDLK_a, 0, keys::none},           {SDLK_SPACE, 0, keys::none},
        {SDLK_F1, 0, keys::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyStringForKeyDown(c.key, c.modifiers), c.expected) << SDL_GetKeyName(c.key);
}

TEST(SdlKeys, TextGivesOnePrintableCharacter) {
    EXPECT_EQ(keyStringForText("a"), "a");
    EXPECT_EQ(keyStringForText("A"), "A");
    EXPECT_EQ(keyStringForText(" "), " ");
    EXPECT_EQ(keyStringForText("+"), "+");
    EXPECT_EQ(keyStringForText("\xc3\xa4"), "");  // a letter outside ASCII has no key string
    EXPECT_EQ(keyStringForText("ab"), "");
    EXPECT_EQ(keyStringForText(""), "");
}

// An arrow's key string never equals a letter key, whatever its second byte.
TEST(SdlKeys, ArrowsNeverMatchLetters) {
    EXPECT_NE(keyStringForKeyDown(SDLK_LEFT, 0), "K");
    EXPECT_NE(keyStringForKeyDown(SDLK_DOWN, 0), "P");
}

}  // namespace
}  // namespace korvalix
#endif
