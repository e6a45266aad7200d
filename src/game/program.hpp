#pragma once
// The start-up, the failure handlers in force and the three nested loops.
namespace korvalix {
struct Game;
// Runs the program until it ends; returns its exit status. ProgramEnd and a
// second failure are turned into the status here.
int runProgram(Game& game);
void resetGame(Game& game);     // top of the menu loop; ends by calling mainMenu
void startMission(Game& game);  // top of the mission loop
}  // namespace korvalix
