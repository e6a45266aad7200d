/*
 * Steers the title menu with scripted arrows, Enter and space, and checks the cursor, the picture
 * last loaded, the game state and single pixels. Cursor positions follow from the number of arrow
 * polls: a run starts at 150,100 and a step is seven pixels. The menu is expected to give
 * std::nullopt once a game has been set up, 0 when the script ends while a screen still waits, and
 * to throw ProgramEnd on Quit.
 */
#include "frontend/main_menu.hpp"

#include "frontend/credits.hpp"
#include "frontend_fixture.hpp"

namespace korvalix::testing {
namespace {

class MainMenuTest : public FrontEndTest {
protected:
    static std::vector<KeyString> repeat(const KeyString& key, int times) { return std::vector<KeyString>(times, key); }
    // Concatenates the parts in order, so that a script reads as the way to an item, the key that
    // chooses it and the keys for the screens behind it.
    static std::vector<KeyString> join(std::initializer_list<std::vector<KeyString>> parts) {
        std::vector<KeyString> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    // Dereferences menuCursor, so the menu must have run on this game before.
    std::pair<int, int> cursor() const { return {game->menuCursor->x, game->menuCursor->y}; }
};

TEST_F(MainMenuTest, TheTitleShowsItsLinesAndItemsWithNothingHighlighted) {
    script({keys::none});
    EXPECT_EQ(run(mainMenu), 0);
    EXPECT_EQ(game->machine.lastPicture, "alku.gif");
    // ASSERT rather than EXPECT: cursor() on the next line would dereference an empty pointer.
    ASSERT_TRUE(game->menuCursor);
    EXPECT_EQ(cursor(), std::make_pair(150, 100));

    // Forty characters do not fit at column 2: the title line fills row 9.
    EXPECT_EQ(textAt(screen(), 9, 1, 40), titleLine);
    EXPECT_EQ(colourAt(screen(), 9, 1), 12);
    EXPECT_EQ(textAt(screen(), 11, 2, 30), "move cursor with an arrow keys");
    EXPECT_EQ(colourAt(screen(), 11, 2), 12);
    const struct {
        const char* text;
        int row, column, colour;
    } items[] = {
        {"Start game", 13, 2, 18}, {"1 p", 13, 15, 18},     {"2 p", 13, 21, 18},    {"High scores", 17, 2, 18},
        {"help", 17, 15, 18},      {"credits", 17, 21, 18}, {"KEYS !", 20, 15, 18}, {"Quit !", 20, 22, 200},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(textAt(screen(), item.row, item.column, int(std::string_view(item.text).size())), item.text);
        EXPECT_EQ(colourAt(screen(), item.row, item.column), item.colour);
    }
    // The crosshair in colour 12; every box outline in colour 0.
    EXPECT_EQ(screen().pixel(150, 100), 12);
    EXPECT_EQ(screen().pixel(153, 97), 12);
    EXPECT_EQ(screen().pixel(150, 95), 12);
    // One point on the outline of each of the seven boxes, a few pixels up and left of its text.
    // For 2 p the text starts at column 21, row 13, which is pixel 160,96, and the box at 157,95.
    // Start game has no point here.
    for (auto [x, y] : {std::pair{105, 95}, {157, 95}, {5, 127}, {109, 127}, {157, 127}, {109, 150}, {163, 150}})
        EXPECT_EQ(screen().pixel(x, y), 0) << x << "," << y;
}

TEST_F(MainMenuTest, ArrowsMoveTheCursorBySevenWithinItsLimits) {
    // A step that would pass a limit stops on it instead of being refused: Up goes from 100 to 93,
    // then to 90 and not 86, and Down from there gives 97. The letters K and H are also the PC
    // scan codes of Left and Up, and as plain letters they must not move the cursor.
    const struct {
        const char* what;
        std::vector<KeyString> keys;
        int x, y;
    } cases[] = {
        {"three Lefts", repeat(keys::left, 3), 129, 100},
        {"two Rights", repeat(keys::right, 2), 164, 100},
        {"Up to the limit, then Down", {keys::up, keys::up, keys::down}, 150, 97},
        {"held left", repeat(keys::left, 30), 10, 100},
        {"held right", repeat(keys::right, 30), 310, 100},
        {"held up", repeat(keys::up, 5), 150, 90},
        {"held down", repeat(keys::down, 20), 150, 190},
        {"other keys", {"K", "H", keys::tab, keys::insert, keys::enter}, 150, 100},
    };
    // The cases share one game, and each expected position counts from 150,100, so the menu has to
    // put the cursor back there whenever it starts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script(c.keys);
        EXPECT_EQ(run(mainMenu), 0);
        EXPECT_EQ(cursor(), std::make_pair(c.x, c.y));
        // drawnX and drawnY tell where the crosshair was last painted. After the last key they
        // must have caught up with the logical position.
        EXPECT_EQ(std::make_pair(int(game->menuCursor->drawnX), int(game->menuCursor->drawnY)), cursor());
        // The crosshair's lower arm, where no text or box outline covers it.
        EXPECT_EQ(screen().pixel(c.x, c.y + 4), 12);
    }
}

TEST_F(MainMenuTest, TheItemUnderTheCursorIsOutlinedAndTheOldCursorErased) {
    // Three Lefts end at 150 - 21 = 129, inside the 1 p box, whose outline turns from 0 to 255.
    // The second script walks back to 150 and expects the outline in colour 0 again.
    script(repeat(keys::left, 3));
    EXPECT_EQ(run(mainMenu), 0);
    EXPECT_EQ(screen().pixel(105, 95), 255);
    EXPECT_EQ(screen().pixel(135, 105), 255);
    EXPECT_EQ(screen().pixel(150, 100), 0);
    EXPECT_EQ(screen().pixel(129, 104), 12);

    script(join({repeat(keys::left, 3), repeat(keys::right, 3)}));
    EXPECT_EQ(run(mainMenu), 0);
    EXPECT_EQ(screen().pixel(105, 95), 0);
}

TEST_F(MainMenuTest, KeysThatChooseNothingWhereTheCursorStandsAreIgnored) {
    // Which key counts depends on the box: 1 p takes Enter or space, while 2 p, help and Quit
    // ignore Enter. The hit area of 2 p starts right of its outline, since space at x 157 does
    // nothing although the outline runs there; one step further, 164 is inside.
    const struct {
        const char* what;
        std::vector<KeyString> keys;
        int x, y;
    } cases[] = {
        {"Enter over 2 p", join({repeat(keys::right, 2), {keys::enter}}), 164, 100},
        {"space just left of 2 p", {keys::right, keys::space}, 157, 100},
        {"space over Start game", join({repeat(keys::left, 19), {keys::space}}), 17, 100},
        {"Enter and space away from every box", {keys::enter, keys::space}, 150, 100},
        {"Enter over help", join({{keys::left}, repeat(keys::down, 5), {keys::enter}}), 143, 135},
        {"Enter over Quit", join({repeat(keys::right, 2), repeat(keys::down, 8), {keys::enter}}), 164, 156},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script(c.keys);
        EXPECT_EQ(run(mainMenu), 0);
        EXPECT_EQ(cursor(), std::make_pair(c.x, c.y));
        EXPECT_EQ(game->machine.lastPicture, "alku.gif");
        EXPECT_EQ(state().playerCount, 0);
    }
}

TEST_F(MainMenuTest, EverySubScreenComesBackToAFreshTitle) {
    const struct {
        const char* what;
        std::vector<KeyString> reach;
        std::vector<KeyString> leave;
    } cases[] = {
        {"high scores", join({repeat(keys::left, 8), repeat(keys::down, 5)}), {keys::space, keys::esc}},
        {"help", join({{keys::left}, repeat(keys::down, 5)}), {keys::enter, keys::esc}},
        {"credits", join({repeat(keys::right, 2), repeat(keys::down, 5)}), {keys::esc}},
        {"keys", repeat(keys::down, 8), {keys::space, keys::esc}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // After the leave keys the script is empty, so the 0 below comes from the title waiting
        // again. Had the sub-screen stayed open, its picture or the cursor checks would give it
        // away.
        script(join({c.reach, {keys::space}, c.leave}));
        EXPECT_EQ(run(mainMenu), 0);
        EXPECT_EQ(game->machine.lastPicture, "alku.gif");
        EXPECT_EQ(cursor(), std::make_pair(150, 100));
        EXPECT_EQ(std::make_pair(int(game->menuCursor->drawnX), int(game->menuCursor->drawnY)), cursor());
        // The title picture is whole again, down to its corners.
        EXPECT_EQ(screen().pixel(0, 0), 1);
        EXPECT_EQ(screen().pixel(319, 199), 1);
    }
}

TEST_F(MainMenuTest, OnePlayerStartsWithEnterOrSpaceAndGoesOnWithSpaceOnly) {
    // In order: Enter over 1 p starts the game; Enter, x and Esc do nothing at the explanation
    // picture and space leaves it; then come the name with its Enter and a last space, after which
    // the menu returns.
    script(join({repeat(keys::left, 3), {keys::enter}, {keys::enter, "x", keys::esc}, {keys::space},
                 {"B", "o", "b", keys::enter}, {keys::space}}));
    EXPECT_EQ(run(mainMenu), std::nullopt);
    EXPECT_EQ(state().playerCount, 1);
    EXPECT_EQ(state().pilots[0].name, "Bob");
    EXPECT_EQ(game->machine.lastPicture, "maailma.gif");
    EXPECT_EQ(state().skyColour, 3);
    EXPECT_EQ(cursor(), std::make_pair(129, 100));

    // Enter does not leave the explanation picture of a one-player game.
    script(join({repeat(keys::left, 3), {keys::space}, {keys::enter, keys::enter}}));
    EXPECT_EQ(run(mainMenu), 0);
    EXPECT_EQ(game->machine.lastPicture, "selitys.gif");
}

TEST_F(MainMenuTest, TwoPlayersStartWithSpaceAndGoOnWithEnterOrSpace) {
    // The first Enter is ignored over 2 p and the space chooses it. The second Enter leaves the
    // explanation picture, which it could not do with one player.
    script(join({repeat(keys::right, 2), {keys::enter}, {keys::space}, {keys::enter},
                 {"A", "n", "n", keys::enter, "B", "o", "b", keys::enter}, {keys::space}}));
    EXPECT_EQ(run(mainMenu), std::nullopt);
    EXPECT_EQ(state().playerCount, 2);
    EXPECT_EQ(state().pilots[0].name, "Ann");
    EXPECT_EQ(state().pilots[1].name, "Bob");
    EXPECT_EQ(game->machine.lastPicture, "maailma.gif");
}

TEST_F(MainMenuTest, QuitClearsTheScreenAndEndsWithoutWritingAFile) {
    auto snapshot = [this] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : std::filesystem::directory_iterator(drive))
            files.emplace_back(entry.path().filename().string(), readFile(entry.path().filename().string()));
        // directory_iterator gives its entries in no fixed order, so two snapshots compare equal
        // only once sorted.
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = snapshot();
    // Two Rights and eight Downs reach 164,156 inside Quit, and the first space is poll 2 + 8 + 1
    // = 11. The second space is a spare that must stay unread.
    script(join({repeat(keys::right, 2), repeat(keys::down, 8), {keys::space}, {keys::space}}));
    try {
        mainMenu(*game);
        ADD_FAILURE() << "the menu returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
    }
    // Quit came before the script ran out.
    EXPECT_EQ(game->keyboard().polls(), 11);
    EXPECT_EQ(snapshot(), before);
    for (auto [x, y] : {std::pair{0, 0}, {164, 156}, {8, 64}, {319, 199}}) EXPECT_EQ(screen().pixel(x, y), 0);
}

}  // namespace
}  // namespace korvalix::testing
