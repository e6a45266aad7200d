KORVALIX  -  HOW TO FLY

Mutants are overrunning the Earth.
Fly in and shoot every one of them.
Pilot 1: arrows steer  Delete hovers
Space or Enter fires  Insert ejects.
Pilot 2: W A S D steer  Q hovers
Tab fires  E ejects.
Capsules: E energy  S shield  W weapon.
+ faster  - slower  P pause  K keys
Esc in flight ends the game.
Press Esc to go back.
