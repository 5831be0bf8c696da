// Pictures for the asset generator: an RGBA canvas, the text sprite format and
// PNG output.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

inline Rgba rgb(int r, int g, int b) {
  return Rgba{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
}

// Parses "rrggbb" or "rrggbbaa" (an optional leading '#'); throws on bad text.
Rgba parseColour(const std::string& text);

class Image {
 public:
  Image() = default;
  Image(int width, int height, Rgba fill = Rgba{});

  int width() const { return width_; }
  int height() const { return height_; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Rgba get(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Plain write; outside the canvas nothing happens.
  void set(int x, int y, Rgba c);
  // Writes only where the colour is not fully transparent (sprite stamping).
  void stamp(int x, int y, Rgba c);
  void fillRect(int x, int y, int w, int h, Rgba c);
  // Draws `src` with its top-left at (x, y), skipping transparent pixels;
  // mirrored left to right when asked.
  void draw(const Image& src, int x, int y, bool mirrored = false);
  // Every pixel becomes a block of factor x factor pixels.
  Image scaled(int factor) const;

  const std::vector<Rgba>& pixels() const { return pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgba> pixels_;
};

// A text file of sprites: "palette" lines ("<char> <colour>" or "<char> clear")
// and "sprite <name> <width> <height>" followed by that many rows of that many
// characters. '#' starts a comment line.
struct SpriteSheet {
  std::map<char, Rgba> palette;
  std::map<std::string, Image> sprites;
  const Image& sprite(const std::string& name) const;
  Rgba colour(char key) const;
};
SpriteSheet loadSpriteSheet(const std::string& path);

// Writes an 8-bit RGBA PNG with fixed settings, so equal pictures give equal
// bytes. Throws on failure.
void writePng(const Image& image, const std::string& path);

}  // namespace assetgen
