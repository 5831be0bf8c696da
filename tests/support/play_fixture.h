// Shared helpers of the play, screen and frame-loop tests: a headless library,
// a scratch working directory with a small "set/" of generated assets, and
// pixel checks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/headless.h"

namespace play_fixture {

// Headless library, initialised once per test process.
void startLibrary();

// A fresh temporary directory made the working directory for the object's
// lifetime; the previous working directory comes back and the folder is
// removed on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return folder_.dir(); }

 private:
  headless::ScratchDir folder_;  // removed after the working directory is restored
  std::string previous_;
};

// Creates the parent folders of `path`.
void makeParents(const std::string& path);

// Writes an RGBA PNG; `pixels` holds width x height values 0xAARRGGBB.
void writePng(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& pixels);
// A PNG of one opaque colour.
void writeSolidPng(const std::string& path, int width, int height, std::uint32_t rgb);

// A stage file from a picture in the characters of buildGrid.
void writeStage(const std::string& path, const std::vector<std::string>& picture);

// Copies a file of tests/fixtures/play/ to `path`.
void copyFixture(const std::string& name, const std::string& path);

// 0xRRGGBB of a read-back pixel.
std::uint32_t rgb(int x, int y);
// Whether any pixel in [x1, x2) x [y1, y2) has this 0xRRGGBB colour.
bool anyPixel(int x1, int y1, int x2, int y2, std::uint32_t colour);
// The largest value of one channel (16 red, 8 green, 0 blue) in the area.
int brightest(int x1, int y1, int x2, int y2, int shift);

// The level of the game-over or the clear screen's pulse in that screen's
// n-th frame (from 1) since program start: 1, 2, ..., 25, 25, 24, ..., 1, 0,
// 0, 1, ...
int pulseLevel(int n);

// The volumes of a sound's playing buffers, in buffer order.
std::vector<int> playingVolumes(int sound);

// A rectangle of the picture: x1 <= x < x2, y1 <= y < y2.
struct Area {
  int x1, y1, x2, y2;
};
// Compares what has been drawn in `area` with what `reference` draws there on
// a cleared picture (which is left behind): "" when every pixel is the same,
// else where they first differ. A reference that leaves the area black
// proves nothing and is reported too.
std::string differenceFrom(const Area& area, const std::function<void()>& reference);

}  // namespace play_fixture
