/*
 * Gives the play tests a headless library started once and a scratch working directory. It writes
 * PNGs, stage files and fixture copies under that directory. It also reads back the headless
 * picture, taken as rows of 640 pixels. anyPixel and brightest clamp their rectangle to 640 by
 * 480, while differenceFrom uses its area as given. differenceFrom redraws the picture, so other
 * pixel checks of the same frame must come before it.
 */
#include "support/play_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/library.h"
#include "platform/testing.h"
#include "support/grid_builder.h"
#include "support/headless.h"

namespace play_fixture {

namespace fs = std::filesystem;

void startLibrary() {
  // A failed init throws before the flag is set, so a later call tries again.
  static bool started = false;
  if (started) return;
  lib::testing::useHeadless();
  if (lib::init() != 0) throw std::runtime_error("headless library did not start");
  started = true;
}

// folder_ is declared first and so is built first, which means its directory exists when it
// becomes the working directory; previous_ is read before that switch.
ScratchDir::ScratchDir() : previous_(fs::current_path().string()) { fs::current_path(folder_.dir()); }

ScratchDir::~ScratchDir() {
  // A destructor must not throw, so a failed return is ignored; folder_ is destroyed after this
  // body, once the process has left it.
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

void makeParents(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name has an empty parent, and then no folder is made.
  if (!parent.empty()) fs::create_directories(parent);
}

void writePng(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& pixels) {
  makeParents(path);
  const std::vector<unsigned char> bytes = headless::encodeArgb(width, height, pixels, true);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

void writeSolidPng(const std::string& path, int width, int height, std::uint32_t rgb) {
  // Alpha is forced to 0xff so the top byte of rgb never matters; width * height is taken in
  // size_t so large sizes do not overflow int.
  writePng(path, width, height,
           std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0xff000000u | rgb));
}

void writeStage(const std::string& path, const std::vector<std::string>& picture) {
  makeParents(path);
  const Grid grid = buildGrid(picture);
  std::ofstream out(path);
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < kGridColumns; ++c) {
      // Each grid row becomes one line of kGridColumns codes separated by spaces, the last code
      // followed by a newline.
      out << grid[cellIndex(r, c)].code << (c == kGridColumns - 1 ? '\n' : ' ');
    }
  }
}

void copyFixture(const std::string& name, const std::string& path) {
  makeParents(path);
  // An existing file at path is replaced.
  fs::copy_file(fs::path(BEXO_FIXTURES_DIR) / "play" / name, path,
                fs::copy_options::overwrite_existing);
}

std::uint32_t rgb(int x, int y) { return lib::testing::pixel(x, y) & 0xffffffu; }

bool anyPixel(int x1, int y1, int x2, int y2, std::uint32_t colour) {
  const std::vector<std::uint32_t> pixels = lib::testing::readPixels();
  for (int y = std::max(y1, 0); y < std::min(y2, 480); ++y) {
    for (int x = std::max(x1, 0); x < std::min(x2, 640); ++x) {
      if ((pixels[static_cast<std::size_t>(y) * 640 + x] & 0xffffffu) == colour) return true;
    }
  }
  return false;
}

int brightest(int x1, int y1, int x2, int y2, int shift) {
  const std::vector<std::uint32_t> pixels = lib::testing::readPixels();
  int best = 0;
  for (int y = std::max(y1, 0); y < std::min(y2, 480); ++y) {
    for (int x = std::max(x1, 0); x < std::min(x2, 640); ++x) {
      // shift picks the channel; for example 0x00ff8040 with shift 8 gives 0x80, which is 128.
      best = std::max(best, static_cast<int>((pixels[static_cast<std::size_t>(y) * 640 + x] >> shift) & 0xff));
    }
  }
  return best;
}

int pulseLevel(int n) {
  // For n of 1 or more, inCycle runs 0..51: n 1 gives 1, n 25 and n 26 both give 25, n 50 gives 1,
  // n 51 and n 52 give 0, and n 53 starts again at 1.
  const int inCycle = (n - 1) % 52;
  if (inCycle < 25) return inCycle + 1;
  if (inCycle < 51) return 50 - inCycle;
  return 0;
}

std::vector<int> playingVolumes(int sound) {
  std::vector<int> volumes;
  for (const lib::testing::BufferState& b : lib::testing::soundState(sound).buffers) {
    if (b.playing) volumes.push_back(b.volume);
  }
  return volumes;
}

std::string differenceFrom(const Area& area, const std::function<void()>& reference) {
  // The drawn picture is read before clearing, because the reference draws on the same screen.
  const std::vector<std::uint32_t> drawn = lib::testing::readPixels();
  lib::clearScreen();
  reference();
  const std::vector<std::uint32_t> expected = lib::testing::readPixels();
  bool referenceShows = false;
  for (int y = area.y1; y < area.y2; ++y) {
    for (int x = area.x1; x < area.x2; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 640 + x;
      if ((drawn[i] & 0xffffffu) != (expected[i] & 0xffffffu)) {
        char where[96];
        std::snprintf(where, sizeof where, "(%d, %d) is %06x, expected %06x", x, y, drawn[i] & 0xffffffu,
                      expected[i] & 0xffffffu);
        return where;
      }
      // Tracks whether the reference put any non-black pixel in the area; without one, a match
      // would prove nothing.
      referenceShows = referenceShows || (expected[i] & 0xffffffu) != 0;
    }
  }
  return referenceShows ? "" : "the reference draws nothing there";
}

}  // namespace play_fixture
