#include "tools/stageplan/plan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <queue>
#include <unordered_set>

#include "tools/stageplan/sim.h"

namespace stageplan {

namespace {

constexpr int kStepFrames = 6;      // frames one search step holds its input
constexpr long kBudget = 3000000;   // search nodes before giving up

struct Node {
  World world;
  int parent;
  int mask;  // the mask held over this node's step (without up)
  int frames;
};

std::uint64_t keyOf(const World& w) {
  std::uint64_t k = static_cast<std::uint64_t>(w.worldX() + 100) & 0xfff;
  k = (k << 12) | (static_cast<std::uint64_t>(w.worldY() + 100) & 0xfff);
  k = (k << 8) | (static_cast<std::uint64_t>(std::lround(w.player.vx * 2) + 64) & 0xff);
  k = (k << 8) | (static_cast<std::uint64_t>(std::lround(w.player.vy) + 64) & 0xff);
  k = (k << 1) | static_cast<std::uint64_t>(w.player.onGround);
  k = (k << 1) | static_cast<std::uint64_t>(w.player.jumpArmed);
  k = (k << 1) | static_cast<std::uint64_t>(w.player.jumping);
  return k;
}

}  // namespace

Script planToDoor(const std::vector<int>& codes) {
  World start = makeWorld(codes);
  std::vector<std::pair<int, int>> doors;  // world centres
  for (int i = 0; i < kGridCells; ++i)
    if (codes[i] == kTileDoor) doors.push_back({(i % kGridColumns) * kCellSize + 20, (i / kGridColumns) * kCellSize + 20});
  auto distance = [&](const World& w) {
    double best = 1e9;
    for (auto [dx, dy] : doors) best = std::min(best, std::hypot(w.worldX() + 20 - dx, w.worldY() + 40 - dy));
    return best;
  };
  // Up is held only near a door, so that the shots fly straight ahead elsewhere.
  auto nearDoor = [&](const World& w) { return distance(w) < 3 * kCellSize; };

  static const int kMoves[] = {kRight, kRight | kDash, kLeft, kLeft | kDash, 0};
  std::vector<Node> nodes;
  nodes.push_back({start, -1, 0, 0});
  using Entry = std::pair<double, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  open.push({distance(start), 0});
  std::unordered_set<std::uint64_t> seen{keyOf(start)};
  int goal = -1;
  while (!open.empty() && goal < 0 && static_cast<long>(nodes.size()) < kBudget) {
    int current = open.top().second;
    open.pop();
    for (int move : kMoves) {
      for (int jump : {0, kJump}) {
        World w = nodes[current].world;
        int mask = move | jump;
        bool door = false;
        int frames = 0;
        for (; frames < kStepFrames && !door; ++frames) door = step(w, mask | (nearDoor(w) ? kUp : 0));
        if (!door && !seen.insert(keyOf(w)).second) continue;
        nodes.push_back({w, current, mask, frames});
        int index = static_cast<int>(nodes.size()) - 1;
        if (door) {
          goal = index;
          break;
        }
        // Time so far plus a greedy weight on the distance still to go.
        double cost = 0;
        for (int at = index; at > 0; at = nodes[at].parent) cost += nodes[at].frames;
        open.push({cost * 0.5 + distance(w) / 2.0, index});
      }
      if (goal >= 0) break;
    }
  }
  Script script;
  if (goal < 0) return script;
  std::vector<int> chain;
  for (int at = goal; at > 0; at = nodes[at].parent) chain.push_back(at);
  // Replay the chain frame by frame to write the exact masks, up included.
  World w = start;
  std::vector<int> masks;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node& n = nodes[*it];
    for (int f = 0; f < n.frames; ++f) {
      int mask = n.mask | (nearDoor(w) ? kUp : 0);
      masks.push_back(mask);
      step(w, mask);
    }
  }
  for (int mask : masks) {
    if (!script.empty() && script.back().second == mask)
      ++script.back().first;
    else
      script.push_back({1, mask});
  }
  return script;
}

Script withFire(const Script& script) {
  Script out;
  int frame = 0;
  for (auto [frames, mask] : script) {
    for (int f = 0; f < frames; ++f, ++frame) {
      int m = mask | (frame % 8 < 4 ? kFire : 0);
      if (!out.empty() && out.back().second == m)
        ++out.back().first;
      else
        out.push_back({1, m});
    }
  }
  return out;
}

std::string scriptText(const Script& script) {
  std::string text;
  for (auto [frames, mask] : script) text += std::to_string(frames) + " " + std::to_string(mask) + "\n";
  return text;
}

}  // namespace stageplan
