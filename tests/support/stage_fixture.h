// Helpers for the tests of the stage, on top of play_fixture: a stage built
// on the heap, generated images and stage files with any codes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/Stage.h"
#include "support/play_fixture.h"

using play_fixture::ScratchDir;

// The headless library, and the run-long values back at their start.
void startHeadlessLibrary();

// A Stage never moves once built, so tests keep it on the heap.
std::unique_ptr<Stage> makeStage();

// Writes a text file, making the folders on the way.
void writeFile(const std::string& path, const std::string& contents);

// Writes a PNG with alpha; colour(x, y) gives 0xAARRGGBB.
void writePattern(const std::string& path, int width, int height,
                  const std::function<std::uint32_t(int, int)>& colour);

// How the values of a stage file are laid out.
enum class StageLayout { kRowsOfHundred, kOneLine, kOnePerLine };

// The text of a stage file holding `codes` in reading order.
std::string stageText(const std::vector<int>& codes, StageLayout layout = StageLayout::kRowsOfHundred);

// 3000 codes of 0 with the given cells set.
struct CodeAt {
  int row;
  int column;
  int code;
};
std::vector<int> stageCodes(const std::vector<CodeAt>& cells);

// The codes of the stage's grid in reading order.
std::vector<int> gridCodes(const Stage& stage);
