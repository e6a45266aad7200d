#include "game/game.hpp"
#include "game/program.hpp"

int main() {
    korvalix::Game game(".");
    return korvalix::runProgram(game);
}
