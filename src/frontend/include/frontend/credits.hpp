#pragma once
// The makers' words: the title line of the menu and the credit lines that
// write themselves beside the big helicopter.
#include <array>
#include <string_view>

namespace korvalix {

// Printed at row 8, column 2: forty characters do not fit there, so the
// line begins at column 1 of row 9 and fills it.
inline constexpr std::string_view titleLine = "Korvalix v 1.1 made by the Korvalix team";

// Lines 1 to 51, each 23 characters: the credit column is text columns 18 to
// 40. A null line has no text and leaves its row as the page left it.
inline constexpr int creditWidth = 23;
inline constexpr std::array<const char*, 51> creditLines = {
    "  by the Korvalix team ",  // 1
    "                       ",  // 2
    "       Korvalix        ",  // 3
    "      version 1.1      ",  // 4
    "                       ",  // 5
    "game design            ",  // 6
    "   the Korvalix team   ",  // 7
    "                       ",  // 8
    "programming            ",  // 9
    "   the Korvalix team   ",  // 10
    "                       ",  // 11
    "pictures and sprites   ",  // 12
    "   the Korvalix team   ",  // 13
    "                       ",  // 14
    "world map and help     ",  // 15
    "   the Korvalix team   ",  // 16
    "                       ",  // 17
    nullptr,                    // 18
    nullptr,                    // 19
    "testing                ",  // 20
    "   the Korvalix team   ",  // 21
    "                       ",  // 22
    "and all the pilots     ",  // 23
    "   who flew it first   ",  // 24
    "                       ",  // 25
    "five missions:         ",  // 26
    "   Ulan-Bator          ",  // 27
    "   Sydney              ",  // 28
    "   Tampere             ",  // 29
    "   Windhoek            ",  // 30
    "   a base in Peru      ",  // 31
    "                       ",  // 32
    "one huge eye           ",  // 33
    "   and many mutants    ",  // 34
    "                       ",  // 35
    nullptr,                    // 36
    nullptr,                    // 37
    nullptr,                    // 38
    nullptr,                    // 39
    "no mutants were harmed ",  // 40
    "in the making of       ",  // 41
    "this game.             ",  // 42
    "                       ",  // 43
    "thanks for playing     ",  // 44
    "                       ",  // 45
    "keep the Earth         ",  // 46
    "   mutant free !       ",  // 47
    "                       ",  // 48
    nullptr,                    // 49
    nullptr,                    // 50
    "       Peace man !     ",  // 51
};

namespace creditsCheck {
constexpr bool everyLineFits() {
    for (const char* line : creditLines)
        if (line && std::string_view(line).size() != creditWidth) return false;
    return true;
}
static_assert(everyLineFits(), "every credit line is 23 characters");
static_assert(std::string_view(creditLines[2]).find("Korvalix") == (creditWidth - 8) / 2, "line 3 is the name, centred");
static_assert(titleLine.size() == 40);
}  // namespace creditsCheck

}  // namespace korvalix
