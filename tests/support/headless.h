// Shared helpers for tests of the library: a headless start, PNG files made
// on the spot, and a scratch folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// Starts the library without a display (once per process) and puts the draw
// state back to where a program starts: full brightness, no blending, a black
// back buffer. Returns lib::init()'s result.
int start();

// A PNG to encode: rows of raw samples in the PNG's own layout (for 16-bit
// depths, big-endian pairs of bytes).
struct PngPicture {
  int width = 1;
  int height = 1;
  int colourType = 2;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::vector<unsigned char>> rows;
  std::vector<unsigned char> palette;  // r, g, b triples
  std::vector<unsigned char> trns;     // transparency chunk bytes, as libpng takes them
};
// Empty when libpng refuses the description.
std::vector<unsigned char> encodePng(const PngPicture& picture);

// RGB or RGBA 8-bit PNG from 0xAARRGGBB pixels.
std::vector<unsigned char> encodeArgb(int width, int height, const std::vector<std::uint32_t>& pixels,
                                      bool withAlpha);

// A fresh folder under the system's temporary folder, removed with its files
// at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // Writes `bytes` to `name` inside the folder and returns the whole path.
  std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;
  std::string write(const std::string& name, const std::string& text) const;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// Channel helpers for 0xAARRGGBB pixels.
inline int red(std::uint32_t p) { return (p >> 16) & 0xff; }
inline int green(std::uint32_t p) { return (p >> 8) & 0xff; }
inline int blue(std::uint32_t p) { return p & 0xff; }

}  // namespace headless
