#pragma once
namespace korvalix {
struct Game;
void mainMenu(Game& game);  // returns when a game starts; Quit ends the program
}  // namespace korvalix
