#include "game/enemy_groups.hpp"

#include "game/explosions.hpp"
#include "game/game.hpp"
#include "game/guardians.hpp"
#include "game/hits.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

namespace {

enum class Homing {
    none,
    always,     // every frame, destroyed pilots too
    aboveX200,  // only while x > 200, living pilots only
};

// Every ordinary group's projectile has one of these shapes; the rows of
// projectileTable below give their numbers.
enum class Projectile { none, bulletA, bulletB, fallingBall, risingBall, bulletC, beam };

enum class Style { bullet, ball, beam };

struct GroupRow {
    int group;
    SpriteBlock SpriteCatalogue::*sprite;
    int16_t startX, startY;
    int16_t hitPoints;  // at the mission start and again at every rebirth
    Homing homing;
    int16_t eraseWidth, eraseHeight;
    int16_t respawnSpan;  // 0: the group comes back at the height it had
    int16_t probeDx, probeDy, probeDamage;
    int16_t explosionDy, explosionKind;
    Projectile projectile;
};

constexpr int16_t keepsHeight = 0;
using S = SpriteCatalogue;

// clang-format off
constexpr GroupRow groupTable[] = {
//   group sprite      start x, y  hp  homing              erase W, H  span          probe dx, dy, damage  explosion ey, kind  projectile
    {1,  &S::enemyA,  260, 100,    4,  Homing::none,       35, 15,     160,          20, 5,  10,           4,  1,              Projectile::none},
    {2,  &S::enemyA,  260, 50,     4,  Homing::none,       35, 15,     160,          20, 5,  10,           4,  1,              Projectile::none},
    {3,  &S::enemyB,  260, 150,    1,  Homing::none,       40, 25,     160,          20, 5,  10,           4,  2,              Projectile::bulletA},
    {4,  &S::enemyB,  260, 1,      1,  Homing::none,       40, 25,     160,          20, 5,  10,           4,  2,              Projectile::bulletA},
    {5,  &S::enemyC,  210, 105,    1,  Homing::always,     35, 17,     160,          20, 5,  10,           4,  2,              Projectile::none},
    {6,  &S::enemyC,  240, 100,    1,  Homing::always,     35, 17,     160,          20, 5,  10,           4,  2,              Projectile::none},
    {7,  &S::enemyD,  210, 128,    2,  Homing::none,       40, 25,     160,          20, 5,  10,           4,  1,              Projectile::bulletB},
    {8,  &S::enemyD,  240, 44,     2,  Homing::none,       40, 25,     160,          20, 5,  10,           4,  1,              Projectile::bulletB},
    {12, &S::enemyE,  240, 44,     10, Homing::none,       35, 50,     150,          10, 25, 30,           20, 1,              Projectile::none},
    {13, &S::enemyF,  240, 44,     10, Homing::none,       35, 50,     150,          10, 25, 30,           20, 1,              Projectile::none},
    {14, &S::enemyG,  260, 2,      5,  Homing::none,       40, 25,     keepsHeight,  10, 10, 10,           4,  1,              Projectile::fallingBall},
    {15, &S::enemyG,  260, 170,    5,  Homing::none,       40, 25,     keepsHeight,  10, 10, 10,           4,  1,              Projectile::risingBall},
    {16, &S::enemyH,  260, 100,    3,  Homing::aboveX200,  40, 25,     160,          20, 5,  10,           4,  1,              Projectile::bulletC},
    {17, &S::enemyH,  260, 80,     3,  Homing::aboveX200,  40, 25,     160,          20, 5,  10,           4,  1,              Projectile::bulletC},
    {18, &S::enemyI,  260, 80,     5,  Homing::none,       30, 50,     150,          20, 5,  10,           4,  2,              Projectile::beam},
    {19, &S::enemyI,  260, 120,    5,  Homing::none,       30, 50,     150,          20, 5,  10,           4,  2,              Projectile::beam},
};
// clang-format on

struct ProjectileRow {
    Projectile projectile;
    Style style;
    SpriteBlock SpriteCatalogue::*picture;  // bullets only; balls and beams are discs
    bool jittered;                          // the picture only: erase and probe use the true height
    int16_t launchDx, launchDy;
    bool launchAboveX150;
    int16_t stepX, stepY;  // added every frame
    int16_t endBelowX;     // the projectile ends once its x is below this
    int16_t eraseHeight;   // of the bullet's box at its end
    int16_t probeDamage;
};

// clang-format off
constexpr ProjectileRow projectileTable[] = {
//   projectile               style         picture          jitter  launch dx, dy  above x 150  step x, y  ends below x  erase E  damage
    {Projectile::bulletA,     Style::bullet, &S::enemyShotA, false,  0,  7,         false,       -2, 0,     4,            10,      10},
    {Projectile::bulletB,     Style::bullet, &S::enemyShotB, true,   0,  7,         false,       -2, 0,     4,            10,      15},
    {Projectile::fallingBall, Style::ball,   nullptr,        false,  0,  7,         true,        -3, 1,     -50,          0,       20},
    {Projectile::risingBall,  Style::ball,   nullptr,        false,  0,  7,         true,        -3, -1,    -50,          0,       20},
    {Projectile::bulletC,     Style::bullet, &S::enemyShotC, true,   0,  3,         true,        -3, 0,     4,            15,      15},
    {Projectile::beam,        Style::beam,   nullptr,        false,  10, 23,        true,        -5, 0,     -50,          0,       15},
};
// clang-format on

constexpr int discColour = 234;

const GroupRow* groupRow(int group) {
    for (const GroupRow& row : groupTable)
        if (row.group == group) return &row;
    return nullptr;
}

const ProjectileRow& projectileRow(Projectile projectile) {
    for (const ProjectileRow& row : projectileTable)
        if (row.projectile == projectile) return row;
    return projectileTable[0];  // not reached: every projectile has its row
}

// The small disc that balls and beams are made of.
void drawDisc(Game& game, int x, int y) {
    game.screen().circle(x, y, 2, discColour);
    game.screen().paint(x, y, discColour, discColour);
}

void flyProjectile(Game& game, EnemyGroup& group, const ProjectileRow& row) {
    GameState& state = game.state;
    Screen& screen = game.screen();
    EnemyShot& shot = group.shot;
    switch (row.style) {
        case Style::bullet: {
            int jitter = row.jittered ? state.frameJitter : 0;
            screen.put(shot.x, shot.y + jitter, game.sprites.*row.picture);
            shot.x = add16(shot.x, row.stepX);
            if (shot.x < row.endBelowX) {
                screen.fillBox(shot.x, shot.y, shot.x + 20, shot.y + row.eraseHeight, state.skyColour);
                shot.state = 0;
            }
            break;
        }
        case Style::ball: {
            drawDisc(game, shot.x, shot.y);
            // Clears what the disc left 30 to 50 pixels behind it: a short trail.
            if (row.stepY > 0)
                screen.fillBox(shot.x + 30, shot.y - 20, shot.x + 50, shot.y + 40, state.skyColour);
            else
                screen.fillBox(shot.x + 30, shot.y + 20, shot.x + 50, shot.y - 40, state.skyColour);
            shot.x = add16(shot.x, row.stepX);
            shot.y = add16(shot.y, row.stepY);
            if (shot.x < row.endBelowX) shot.state = 0;
            break;
        }
        case Style::beam: {
            // The discs are never cleared one by one: the beam is a line until it ends.
            drawDisc(game, shot.x, shot.y);
            shot.x = add16(shot.x, row.stepX);
            if (shot.x < row.endBelowX) {
                screen.fillBox(shot.x, shot.y - 10, group.x, shot.y + 10, state.skyColour);
                shot.state = 0;
            }
            break;
        }
    }
    // An ended projectile still hurts once at its last place.
    probeHelicopters(game, shot.x + 10, shot.y + 4, row.probeDamage);
}

// One frame of one of the sixteen streaming groups.
void updateOrdinaryGroup(Game& game, const GroupRow& row) {
    GameState& state = game.state;
    EnemyGroup& group = state.group(row.group);
    Rnd& rnd = game.machine.rnd;

    if (group.hitPoints > 0) game.screen().put(group.x, group.y, game.sprites.*row.sprite);
    group.x = sub16(group.x, 1);
    if (row.homing == Homing::always) homeOnPilots(game, group.y, true);
    if (row.homing == Homing::aboveX200 && group.x > 200) homeOnPilots(game, group.y, false);

    // Past the left edge: erased, and the same enemy streams in again.
    if (group.x < 4) {
        game.screen().fillBox(group.x, group.y, group.x + row.eraseWidth, group.y + row.eraseHeight,
                              state.skyColour);
        if (row.respawnSpan == keepsHeight) {
            group.x = 280;
        } else {
            group.x = 270;
            group.y = roundToInt16(rnd.rnd() * row.respawnSpan);
        }
    }

    probeHelicopters(game, group.x + row.probeDx, group.y + row.probeDy, row.probeDamage);

    if (group.hitPoints < 1) {
        explodeAt(game, group.x + 6, group.y + row.explosionDy, row.explosionKind);
        group.x = 270;
        if (row.respawnSpan != keepsHeight) group.y = roundToInt16(rnd.rnd() * row.respawnSpan);
        group.hitPoints = row.hitPoints;
    }

    if (row.projectile == Projectile::none) return;
    const ProjectileRow& shotRow = projectileRow(row.projectile);
    bool mayLaunch = !shotRow.launchAboveX150 || group.x > 150;
    if (readyShot(game, row.group, group.x + shotRow.launchDx, group.y + shotRow.launchDy, mayLaunch))
        flyProjectile(game, group, shotRow);
}

}  // namespace

void homeOnPilots(Game& game, int16_t& y, bool followDestroyed) {
    GameState& state = game.state;
    int followed = state.playerCount == 2 ? 2 : 1;
    for (int i = 0; i < followed; ++i) {
        const Pilot& pilot = state.pilots[i];
        if (!followDestroyed && pilot.destroyed != 0) continue;
        if (y < pilot.y) y = add16(y, 1);
        if (y > pilot.y) y = sub16(y, 1);
    }
}

// The one probe record carries a point and a damage, or for explode a kind.
static void fillProbe(Game& game, int x, int y, int damageOrKind) {
    game.state.probe = {int16(x), int16(y), int16(damageOrKind)};
}

void probeHelicopters(Game& game, int x, int y, int damage) {
    fillProbe(game, x, y, damage);
    hitHelicopters(game);
}

void explodeAt(Game& game, int x, int y, int kind) {
    fillProbe(game, x, y, kind);
    explode(game);
}

bool readyShot(Game& game, int group, int launchX, int launchY, bool mayLaunch) {
    EnemyShot& shot = game.state.group(group).shot;
    if (shot.state == 0 && mayLaunch) shot.state = 1;
    if (shot.state == 1) {
        shot.x = int16(launchX);
        shot.y = int16(launchY);
        shot.state = 2;
    }
    return shot.state == 2;
}

void resetEnemyGroups(Game& game) {
    // Only the position and the hit points: the enable flags belong to the
    // waves, and a projectile in flight flies on into the new mission.
    for (const GroupRow& row : groupTable) {
        EnemyGroup& group = game.state.group(row.group);
        group.x = row.startX;
        group.y = row.startY;
        group.hitPoints = row.hitPoints;
    }
    for (int number : {9, 10, 11, 20}) {
        const GuardianRow& row = *guardianRow(number);
        EnemyGroup& group = game.state.group(number);
        group.x = row.startX;
        group.y = row.startY;
        group.hitPoints = row.hitPoints;
    }
}

void updateEnemyGroups(Game& game) {
    for (int number = 1; number <= 20; ++number) {
        if (game.state.group(number).enabled != 1) continue;
        if (const GroupRow* row = groupRow(number))
            updateOrdinaryGroup(game, *row);
        else
            updateGuardian(game, number);
    }
}

}  // namespace korvalix
