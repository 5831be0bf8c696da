/*
 * Adds stage-test helpers on top of play_fixture. They start the headless library with the run
 * state reset, and write text files and generated PNGs. stageText and stageCodes make stage-file
 * content from codes, and gridCodes reads the codes of a loaded Stage back for comparison.
 */
#include "support/stage_fixture.h"

#include <fstream>
#include <stdexcept>

#include "game/RunState.h"

void startHeadlessLibrary() {
  play_fixture::startLibrary();
  // The run state is reset on every call, while the library itself starts only once per process.
  resetRunState();
}

std::unique_ptr<Stage> makeStage() { return std::make_unique<Stage>(); }

void writeFile(const std::string& path, const std::string& contents) {
  play_fixture::makeParents(path);
  std::ofstream out(path, std::ios::binary);
  out << contents;
  // The stream is checked after writing, so a failure to open and a failure to write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writePattern(const std::string& path, int width, int height,
                  const std::function<std::uint32_t(int, int)>& colour) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Row-major order, so pixel (x, y) lands at y * width + x.
    for (int x = 0; x < width; ++x) pixels.push_back(colour(x, y));
  }
  play_fixture::writePng(path, width, height, pixels);
}

std::string stageText(const std::vector<int>& codes, StageLayout layout) {
  std::string text;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    text += std::to_string(codes[i]);
    switch (layout) {
      case StageLayout::kRowsOfHundred:
        // A CRLF follows every kGridColumns-th code and a space follows each other code, so each
        // grid row is one line.
        text += (i + 1) % kGridColumns == 0 ? "\r\n" : " ";
        break;
      case StageLayout::kOneLine:
        // Separators alternate between a space and a tab then a space, so the whole stage sits on
        // one line of mixed whitespace.
        text += (i % 2 == 0) ? " " : "\t ";
        break;
      case StageLayout::kOnePerLine:
        text += "\n";
        break;
    }
  }
  return text;
}

std::vector<int> stageCodes(const std::vector<CodeAt>& cells) {
  std::vector<int> codes(kGridCells, 0);
  // A later entry for the same cell overwrites an earlier one.
  for (const CodeAt& cell : cells) codes[cellIndex(cell.row, cell.column)] = cell.code;
  return codes;
}

std::vector<int> gridCodes(const Stage& stage) {
  std::vector<int> codes;
  codes.reserve(kGridCells);
  for (const Cell& cell : stage.grid) codes.push_back(cell.code);
  return codes;
}
