// Stage planning on the game's own movement code.
//
//   bexo_stageplan measure                      jump height and widest gaps
//   bexo_stageplan plan <stage> <replay>        a pad script from the start to a door
//   bexo_stageplan show <stage> <replay>        the stage with a replay's path drawn in
//   bexo_stageplan escapes <stage>              from every place the player can stand,
//                                               a way to a door (no pit to be stuck in)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "tools/stageplan/measure.h"
#include "tools/stageplan/plan.h"
#include "tools/stageplan/sim.h"

using namespace stageplan;

namespace {

constexpr long kPlanBudget = 2000000;
constexpr long kExploreBudget = 1000000;
constexpr long kEscapePlanBudget = 200000;

// Frames of no input at the head of every replay: the player comes to rest at
// the start whether the stage was just loaded or faded in after a door.
constexpr int kSettleFrames = 30;

int plan(const std::vector<int>& codes, const char* stagePath, const char* replayPath) {
  Sim sim(codes);
  World settled = sim.start();
  for (int i = 0; i < kSettleFrames; ++i) sim.step(settled, 0);
  Script script = planToDoor(sim, settled, kPlanBudget);
  if (script.empty()) {
    std::fprintf(stderr, "%s: no way to the door found\n", stagePath);
    return 1;
  }
  int frames = 0;
  for (auto [n, mask] : script) frames += n;
  std::ofstream out(replayPath);
  Script replay = withFire(script);
  replay.insert(replay.begin(), {kSettleFrames, 0});
  out << scriptText(replay);
  std::printf("%s: door reached in %d frames after %d at rest\n", stagePath, frames, kSettleFrames);
  return out ? 0 : 1;
}

int show(const std::vector<int>& codes, const char* replayPath) {
  std::ifstream in(replayPath);
  if (!in) return 1;
  Sim sim(codes);
  World world = sim.start();
  std::string art;
  for (int code : codes) art += code == 0 ? '.' : (code > 0 && code <= 9 ? "0#oePD6789"[code] : '?');
  int frames, mask, total = 0;
  bool door = false;
  while (!door && in >> frames >> mask) {
    for (int f = 0; f < frames && !door; ++f, ++total) {
      door = sim.step(world, mask);
      const int cell = (world.worldY() + 40) / 40 * 100 + (world.worldX() + 20) / 40;
      if (cell >= 0 && cell < 3000 && art[cell] == '.') art[cell] = '*';
    }
  }
  for (int r = 0; r < 30; ++r) std::printf("%s\n", art.substr(100 * r, 100).c_str());
  std::printf("%s after %d frames\n", door ? "door reached" : "door NOT reached", total);
  return door ? 0 : 1;
}

int escapes(const std::vector<int>& codes, const char* stagePath) {
  Sim sim(codes);
  std::vector<World> places = standingPlaces(sim, kExploreBudget);
  if (places.empty()) {
    std::fprintf(stderr, "%s: the stage is too large to explore\n", stagePath);
    return 1;
  }
  // A way out from one place is a way out from every place it passes.
  auto cellOf = [](const World& w) { return std::make_pair(w.worldY() / kCellSize, (w.worldX() + 20) / kCellSize); };
  std::set<std::pair<int, int>> escaped;
  int stuck = 0;
  for (const World& place : places) {
    if (escaped.count(cellOf(place))) continue;
    Script script = planToDoor(sim, place, kEscapePlanBudget);
    if (script.empty()) {
      ++stuck;
      std::printf("%s: no way to a door from row %d, column %d\n", stagePath, cellOf(place).first,
                  cellOf(place).second);
      continue;
    }
    World w = place;
    for (auto [frames, mask] : script) {
      for (int f = 0; f < frames; ++f) {
        sim.step(w, mask);
        if (w.player.onGround) escaped.insert(cellOf(w));
      }
    }
  }
  std::printf("%s: %zu places to stand, %d without a way to a door\n", stagePath, places.size(), stuck);
  return stuck == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "measure") == 0) {
    measureJumps();
    return 0;
  }
  if (argc >= 3) {
    std::vector<int> codes = readStageFile(argv[2]);
    if (codes.empty()) {
      std::fprintf(stderr, "cannot read a stage from %s\n", argv[2]);
      return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "plan") == 0) return plan(codes, argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "show") == 0) return show(codes, argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "escapes") == 0) return escapes(codes, argv[2]);
  }
  std::fprintf(stderr, "usage: %s measure | plan <stage> <replay> | show <stage> <replay> | escapes <stage>\n",
               argv[0]);
  return 2;
}
