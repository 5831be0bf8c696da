// Plays a music as the game does (volume 150, looped) and restarts it while it
// plays, every 1.5 s, ten times, with the drivers that SDL's variables name;
// scripts/measure-music runs it with SDL's disk audio driver and looks for
// the silence before each restart.
//
//   music_restarts MUSIC.ogg
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/library.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MUSIC.ogg\n", argv[0]);
    return 2;
  }
  lib::setLogOutput(0);
  if (lib::init() != 0) return 1;
  const int music = lib::loadSound(argv[1], 3, -1);
  if (music == -1) return 1;
  // The game loads its musics well before it plays them.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int start = 0; start <= 10; ++start) {
    lib::setNextPlayVolume(150, music);
    lib::playSound(music, lib::kPlayLoop, start > 0 ? 1 : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  return 0;
}
