#pragma once
// The pointer file, speed.cfg, the install dialog and the two failure handlers.
namespace korvalix {
struct Game;
// Start-up configuration steps: to the root, read the pointer file into
// installPath, change to it. The caller switches handlers after this.
void readInstallPath(Game& game);
void readGameSpeed(Game& game);   // one number from speed.cfg into gameSpeed
void saveGameSpeed(Game& game);   // speed.cfg rewritten with gameSpeed (Esc in a game)
void installDialog(Game& game);   // the text-mode dialog; ends with the installation directory current
void forgetInstallPath(Game& game);  // to the root, delete the pointer file, then the dialog
void showGameSpeed(Game& game);
}  // namespace korvalix
