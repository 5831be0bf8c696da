// Placeholder until the frame loop lands.
#include "game/Game.h"

int Game::startUp() { return 0; }
bool Game::frame() { return false; }
int Game::run() { return startUp() == 0 ? 0 : -1; }
