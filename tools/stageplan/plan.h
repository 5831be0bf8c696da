#pragma once

#include <string>
#include <utility>
#include <vector>

namespace stageplan {

// Runs of a pad mask: (frames, mask), in order.
using Script = std::vector<std::pair<int, int>>;

// Searches for pad input that takes the player from the stage's start into a
// door (up held). Empty when none was found within the search budget.
Script planToDoor(const std::vector<int>& codes);

// The script with the fire button tapped every few frames, so that the shots
// clear enemies ahead; movement is unchanged, as the player's movement does not
// read that button.
Script withFire(const Script& script);

// The replay file: "frames mask" per line.
std::string scriptText(const Script& script);

}  // namespace stageplan
