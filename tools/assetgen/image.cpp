/*
 * Holds the pixel canvas and the file formats around it. An Image keeps its Rgba pixels row by
 * row, and writes outside it are dropped, which lets every drawing call clip for free.
 * loadSpriteSheet reads a text sheet in which a palette section maps single characters to colours
 * and each sprite block gives rows of those characters. writePng stores an Image as 8-bit RGBA.
 */
#include "tools/assetgen/image.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace assetgen {

Rgba parseColour(const std::string& text) {
  std::string hex = text;
  // Accepts an optional '#' and then RRGGBB or RRGGBBAA; without the AA pair, alpha stays 255.
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  if (hex.size() != 6 && hex.size() != 8) throw std::runtime_error("bad colour: " + text);
  unsigned values[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < hex.size() / 2; ++i) {
    size_t used = 0;
    std::string pair = hex.substr(2 * i, 2);
    // std::stoul throws when a pair starts with no hex digit; `used` catches a pair like "1g",
    // where only one digit was read.
    unsigned long v = std::stoul(pair, &used, 16);
    if (used != 2) throw std::runtime_error("bad colour: " + text);
    values[i] = static_cast<unsigned>(v);
  }
  return Rgba{static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
              static_cast<std::uint8_t>(values[2]), static_cast<std::uint8_t>(values[3])};
}

Image::Image(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

void Image::set(int x, int y, Rgba c) {
  // Pixels are indexed y * width + x.
  if (inside(x, y)) pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Image::stamp(int x, int y, Rgba c) {
  // Only fully transparent pixels are skipped; any other alpha overwrites the pixel without
  // blending.
  if (c.a != 0) set(x, y, c);
}

void Image::fillRect(int x, int y, int w, int h, Rgba c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) set(i, j, c);
}

void Image::draw(const Image& src, int x, int y, bool mirrored) {
  for (int j = 0; j < src.height(); ++j)
    for (int i = 0; i < src.width(); ++i)
      stamp(x + (mirrored ? src.width() - 1 - i : i), y + j, src.get(i, j));
}

Image Image::scaled(int factor) const {
  Image out(width_ * factor, height_ * factor);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) out.set(x, y, get(x / factor, y / factor));
  return out;
}

const Image& SpriteSheet::sprite(const std::string& name) const {
  auto it = sprites.find(name);
  if (it == sprites.end()) throw std::runtime_error("no sprite named " + name);
  return it->second;
}

Rgba SpriteSheet::colour(char key) const {
  auto it = palette.find(key);
  if (it == palette.end()) throw std::runtime_error(std::string("no palette entry ") + key);
  return it->second;
}

SpriteSheet loadSpriteSheet(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  SpriteSheet sheet;
  std::string line;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    throw std::runtime_error(path + ":" + std::to_string(lineNumber) + ": " + why);
  };
  bool inPalette = false;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first.empty()) continue;
    if (first == "palette") {
      inPalette = true;
      continue;
    }
    if (first == "sprite") {
      inPalette = false;
      std::string name;
      int w = 0, h = 0;
      if (!(words >> name >> w >> h) || w <= 0 || h <= 0) fail("bad sprite header");
      // The next h lines are read raw, even if they start with '#'. Characters past w are ignored,
      // and each of the first w must already be in the palette.
      Image image(w, h);
      for (int row = 0; row < h; ++row) {
        if (!std::getline(in, line)) fail("sprite " + name + " ends early");
        ++lineNumber;
        if (static_cast<int>(line.size()) < w) fail("row too short in " + name);
        for (int col = 0; col < w; ++col) {
          auto it = sheet.palette.find(line[col]);
          if (it == sheet.palette.end()) fail(std::string("unknown colour '") + line[col] + "'");
          image.set(col, row, it->second);
        }
      }
      // A second sprite with the same name replaces the first.
      sheet.sprites[name] = image;
      continue;
    }
    if (!inPalette || first.size() != 1) fail("unexpected line");
    std::string value;
    if (!(words >> value)) fail("palette entry without colour");
    // clear maps to Rgba{}, the same value writePng stores for transparent pixels.
    sheet.palette[first[0]] = value == "clear" ? Rgba{} : parseColour(value);
  }
  return sheet;
}

void writePng(const Image& image, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  std::vector<png_byte> row(static_cast<size_t>(image.width()) * 4);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng jumps back here on any later error, so the same branch frees the structures and closes
  // the file.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("PNG encoding failed for " + path);
  }
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, image.width(), image.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      Rgba c = image.get(x, y);
      // Fully transparent pixels are stored as zero so that they compress well.
      if (c.a == 0) c = Rgba{};
      row[4 * x] = c.r;
      row[4 * x + 1] = c.g;
      row[4 * x + 2] = c.b;
      row[4 * x + 3] = c.a;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // A failed close can mean the file was not fully written, so it throws too.
  if (std::fclose(file) != 0) throw std::runtime_error("cannot finish " + path);
}

}  // namespace assetgen
