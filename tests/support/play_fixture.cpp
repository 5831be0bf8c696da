#include "support/play_fixture.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/library.h"
#include "platform/testing.h"
#include "support/grid_builder.h"

namespace play_fixture {

namespace fs = std::filesystem;

void startLibrary() {
  static bool started = false;
  if (started) return;
  lib::testing::useHeadless();
  if (lib::init() != 0) throw std::runtime_error("headless library did not start");
  started = true;
}

ScratchDir::ScratchDir() {
  previous_ = fs::current_path().string();
  std::string pattern = (fs::temp_directory_path() / "bexo-play-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}

void makeParents(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
}

void writePng(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& pixels) {
  makeParents(path);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("libpng failed on " + path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      png_byte* out = &row[static_cast<std::size_t>(x) * 4];
      out[0] = static_cast<png_byte>(p >> 16);
      out[1] = static_cast<png_byte>(p >> 8);
      out[2] = static_cast<png_byte>(p);
      out[3] = static_cast<png_byte>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void writeSolidPng(const std::string& path, int width, int height, std::uint32_t rgb) {
  writePng(path, width, height,
           std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0xff000000u | rgb));
}

void writeStage(const std::string& path, const std::vector<std::string>& picture) {
  makeParents(path);
  const Grid grid = buildGrid(picture);
  std::ofstream out(path);
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < kGridColumns; ++c) {
      out << grid[cellIndex(r, c)].code << (c == kGridColumns - 1 ? '\n' : ' ');
    }
  }
}

void copyFixture(const std::string& name, const std::string& path) {
  makeParents(path);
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
      best = std::max(best, static_cast<int>((pixels[static_cast<std::size_t>(y) * 640 + x] >> shift) & 0xff));
    }
  }
  return best;
}

}  // namespace play_fixture
