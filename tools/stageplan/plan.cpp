/*
 * Finds pad input that reaches a door, and lists the places the player can stand, by running the
 * Sim forward in steps that each hold one mask for up to six frames. planToDoor runs a best-first
 * search over those steps and drops states whose packed key it has already seen. It then replays
 * the winning chain frame by frame to recover the exact masks. standingPlaces explores
 * breadth-first with a coarser key and keeps one World per standing cell. withFire and scriptText
 * turn a finished script into the replay file's runs.
 */
#include "tools/stageplan/plan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <queue>
#include <unordered_set>

namespace stageplan {

namespace {

constexpr int kStepFrames = 6;  // frames one search step holds its input
// Each move is tried both with and without jump, so one expanded node can yield up to ten
// children.
const int kMoves[] = {kRight, kRight | kDash, kLeft, kLeft | kDash, 0};

struct Node {
  World world;
  int parent;
  int mask;    // the mask held over this node's step (up added near doors)
  int frames;  // frames of this step
  int time;    // frames from the start
};

// Packs the state into 43 bits: x and y offset by 100 in 12 bits each, vx in half-pixel steps and
// vy rounded, each offset by 64 in 8 bits, then the three flags. For example, vx 1.3 gives
// lround(2.6) + 64 = 67. A value past its field's width wraps and can share a key.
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

struct Doors {
  explicit Doors(const Sim& sim) {
    for (int r = 0; r < kGridRows; ++r)
      for (int c = 0; c < kGridColumns; ++c)
        if (sim.code(r, c) == kTileDoor) centres.push_back({c * kCellSize + 20, r * kCellSize + 20});
  }
  // Measures from the centre of the player's 40 by 80 box (+20, +40) to the nearest door centre,
  // and gives 1e9 when the stage has no door.
  double distance(const World& w) const {
    double best = 1e9;
    for (auto [x, y] : centres) best = std::min(best, std::hypot(w.worldX() + 20 - x, w.worldY() + 40 - y));
    return best;
  }
  // Up is held only near a door, so that the shots fly straight ahead elsewhere.
  int up(const World& w) const { return distance(w) < 3 * kCellSize ? kUp : 0; }
  std::vector<std::pair<int, int>> centres;
};

// Runs one search step: `mask` held for up to kStepFrames frames; true at a door.
bool advance(Sim& sim, const Doors& doors, World& w, int mask, int& frames) {
  // On return, frames holds how many frames ran, which is fewer than six when a door is met early.
  for (frames = 0; frames < kStepFrames;) {
    bool door = sim.step(w, mask | doors.up(w));
    ++frames;
    if (door) return true;
  }
  return false;
}

}  // namespace

Script planToDoor(Sim& sim, const World& from, long budget) {
  const Doors doors(sim);
  // Node 0 is the root; its mask and frames are never replayed, because the chain walk below stops
  // before index 0.
  std::vector<Node> nodes{{from, -1, 0, 0, 0}};
  using Entry = std::pair<double, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  open.push({doors.distance(from), 0});
  std::unordered_set<std::uint64_t> seen{keyOf(from)};
  int goal = -1;
  // The budget counts stored nodes, not expansions, so it can be passed by up to nine within one
  // expansion.
  while (!open.empty() && goal < 0 && static_cast<long>(nodes.size()) < budget) {
    const int current = open.top().second;
    open.pop();
    for (int move : kMoves) {
      for (int jump : {0, kJump}) {
        World w = nodes[current].world;
        int frames = 0;
        const bool door = advance(sim, doors, w, move | jump, frames);
        // Door steps skip the seen check, so a goal is never dropped because an earlier state had
        // the same key.
        if (!door && !seen.insert(keyOf(w)).second) continue;
        nodes.push_back({w, current, move | jump, frames, nodes[current].time + frames});
        const int index = static_cast<int>(nodes.size()) - 1;
        if (door) {
          goal = index;
          break;
        }
        // Time so far plus a greedy weight on the distance still to go.
        open.push({nodes[index].time * 0.5 + doors.distance(w) / 2.0, index});
      }
      if (goal >= 0) break;
    }
  }
  Script script;
  if (goal < 0) return script;
  std::vector<int> chain;
  // The chain is built goal first, which is why it is walked in reverse below.
  for (int at = goal; at > 0; at = nodes[at].parent) chain.push_back(at);
  // Replay the chain frame by frame to write the exact masks, up included.
  World w = from;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (int f = 0; f < nodes[*it].frames; ++f) {
      // The stored mask lacks up, which advance added frame by frame, so it is recomputed from the
      // same replayed positions; adjacent frames with an equal mask merge into one run.
      const int mask = nodes[*it].mask | doors.up(w);
      if (!script.empty() && script.back().second == mask)
        ++script.back().first;
      else
        script.push_back({1, mask});
      sim.step(w, mask);
    }
  }
  return script;
}

// A coarser key for exploring: nearby states count as one.
std::uint64_t placeKeyOf(const World& w) {
  // Puts x and y into 8-pixel buckets, rounds vx to whole pixels and drops vy and jumping, so many
  // more states count as already seen.
  std::uint64_t k = static_cast<std::uint64_t>((w.worldX() + 100) / 8) & 0xfff;
  k = (k << 12) | (static_cast<std::uint64_t>((w.worldY() + 100) / 8) & 0xfff);
  k = (k << 8) | (static_cast<std::uint64_t>(std::lround(w.player.vx) + 64) & 0xff);
  k = (k << 1) | static_cast<std::uint64_t>(w.player.onGround);
  k = (k << 1) | static_cast<std::uint64_t>(w.player.jumpArmed);
  return k;
}

std::vector<World> standingPlaces(Sim& sim, long budget) {
  const Doors doors(sim);
  std::vector<World> frontier{sim.start()};
  std::unordered_set<std::uint64_t> seen{placeKeyOf(frontier[0])};
  // Keyed by the row and column of the box centre; emplace keeps the first World found for a cell,
  // and the map's ordering sets the output order.
  std::map<std::pair<int, int>, World> places;
  long visited = 0;
  while (!frontier.empty() && visited < budget) {
    std::vector<World> next;
    for (const World& from : frontier) {
      for (int move : kMoves) {
        for (int jump : {0, kJump}) {
          World w = from;
          int frames = 0;
          // Steps that reach a door are discarded, so the exploration never continues past a door.
          if (advance(sim, doors, w, move | jump, frames)) continue;
          if (!seen.insert(placeKeyOf(w)).second) continue;
          ++visited;
          if (w.player.onGround)
            places.emplace(std::make_pair(w.worldY() / kCellSize, (w.worldX() + 20) / kCellSize), w);
          next.push_back(w);
        }
      }
    }
    frontier.swap(next);
  }
  std::vector<World> out;
  if (!frontier.empty()) return out;  // the budget ran out before every place was seen
  for (auto& [cell, w] : places) out.push_back(w);
  return out;
}

Script withFire(const Script& script) {
  Script out;
  int frame = 0;
  for (auto [frames, mask] : script) {
    for (int f = 0; f < frames; ++f, ++frame) {
      // Fire is held for frames 0 to 3 of every 8, counted across the whole script: frames 8 to 11
      // fire and frames 12 to 15 do not. The runs are rebuilt because fire splits them.
      const int m = mask | (frame % 8 < 4 ? kFire : 0);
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
