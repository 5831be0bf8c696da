// Stage planning: measures the jump on the real movement code, and plans a pad
// script that takes the player from a stage's start to its door.
//
//   bexo_stageplan measure
//   bexo_stageplan plan <stage file> <replay file>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tools/stageplan/measure.h"
#include "tools/stageplan/plan.h"
#include "tools/stageplan/sim.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "measure") == 0) {
    stageplan::measureJumps();
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "plan") == 0) {
    std::vector<int> codes = stageplan::readStageFile(argv[2]);
    if (codes.empty()) {
      std::fprintf(stderr, "cannot read a stage from %s\n", argv[2]);
      return 1;
    }
    stageplan::Script script = stageplan::planToDoor(codes);
    if (script.empty()) {
      std::fprintf(stderr, "no way to the door found\n");
      return 1;
    }
    int frames = 0;
    for (auto [n, mask] : script) frames += n;
    std::ofstream out(argv[3]);
    out << stageplan::scriptText(stageplan::withFire(script));
    std::printf("%s: door reached in %d frames\n", argv[2], frames);
    return out ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "show") == 0) {
    // The stage as text with the player's path drawn in, from a replay file.
    std::vector<int> codes = stageplan::readStageFile(argv[2]);
    std::ifstream in(argv[3]);
    if (codes.empty() || !in) return 1;
    stageplan::World world = stageplan::makeWorld(codes);
    std::string art;
    const char* glyphs = "0#oePD6789";
    for (int code : codes) art += code >= 0 && code <= 9 ? glyphs[code] : '?';
    for (char& ch : art)
      if (ch == '0') ch = '.';
    int frames, mask, total = 0;
    bool door = false;
    while (!door && in >> frames >> mask) {
      for (int f = 0; f < frames && !door; ++f, ++total) {
        door = stageplan::step(world, mask);
        int cell = (world.worldY() + 40) / 40 * 100 + (world.worldX() + 20) / 40;
        if (cell >= 0 && cell < 3000 && art[cell] == '.') art[cell] = '*';
      }
    }
    for (int r = 0; r < 30; ++r) std::printf("%s\n", art.substr(100 * r, 100).c_str());
    std::printf("%s after %d frames\n", door ? "door reached" : "door NOT reached", total);
    return door ? 0 : 1;
  }
  std::fprintf(stderr, "usage: %s measure | plan <stage file> <replay file> | show <stage file> <replay file>\n", argv[0]);
  return 2;
}
