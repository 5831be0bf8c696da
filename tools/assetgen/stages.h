// Stage maps: drawn as text art in tools/assets/stages/, written as the tile
// codes the game reads.
#pragma once

#include <array>
#include <string>

namespace assetgen {

constexpr int kStageRows = 30;
constexpr int kStageColumns = 100;
using StageCodes = std::array<std::array<int, kStageColumns>, kStageRows>;

// Reads 30 lines of 100 characters: '.' empty, '#' block, 'o' coin, 'e' enemy,
// 'P' player start, 'D' door, 'h' hidden solid. Checks one start, a door, a
// solid frame all round, no hidden solid above another and at least three
// free cells above every floor; throws with the reason otherwise.
StageCodes readStageArt(const std::string& path);

// 30 lines of 100 space-separated codes.
std::string stageText(const StageCodes& codes);

}  // namespace assetgen
