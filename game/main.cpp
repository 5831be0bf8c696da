/*
 * Builds one Game and hands its run() result back as the program's exit status.
 */
#include "game/Game.h"

int main() {
  Game game;
  return game.run();
}
