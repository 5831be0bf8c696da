#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/stageplan/sim.h"

namespace stageplan {

// Runs of a pad mask: (frames, mask), in order.
using Script = std::vector<std::pair<int, int>>;

// Searches for pad input that takes the player from `from` into a door (up
// held). Empty when none was found within `budget` search nodes.
Script planToDoor(Sim& sim, const World& from, long budget);

// Every cell the player can stand in, found by trying inputs from the start,
// with one way of standing there; empty when `budget` states were not enough
// to see them all.
std::vector<World> standingPlaces(Sim& sim, long budget);

// The script with the fire button tapped every few frames, so that the shots
// clear enemies ahead; movement is unchanged, as the player's movement does not
// read that button.
Script withFire(const Script& script);

// The replay file: "frames mask" per line.
std::string scriptText(const Script& script);

}  // namespace stageplan
