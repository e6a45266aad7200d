#pragma once
// The pointer file, the install dialog and the failure handlers' recovery.
namespace korvalix {
struct Game;
// Start-up configuration steps: to the root, read the pointer file into
// installPath, change to it. The caller switches handlers after this.
void readInstallPath(Game& game);
void installDialog(Game& game);      // the text-mode dialog; ends with the installation directory current
void forgetInstallPath(Game& game);  // to the root, delete the pointer file, then the dialog
}  // namespace korvalix
