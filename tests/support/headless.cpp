/*
 * Test helpers for the library. start brings the library up headless once per process and resets
 * the draw state on each call. encodePng turns a PngPicture into PNG bytes in memory through
 * libpng write callbacks, and encodeArgb builds that picture from packed pixels. ScratchDir
 * creates a temporary folder, write fills it with files, and the destructor removes it.
 */
#include "support/headless.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/library.h"
#include "platform/testing.h"

namespace headless {

int start() {
  // The static is initialised on the first call only, so later calls skip init, return the first
  // result and still reset the draw state.
  static int result = [] {
    lib::testing::useHeadless();
    return lib::init();
  }();
  lib::setDrawBrightness(255, 255, 255);
  lib::setBlendMode(lib::kBlendNone, 0);
  lib::clearScreen();
  return result;
}

namespace {

// Write callback: appends each chunk of libpng output to the vector registered as the io pointer.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

}  // namespace

std::vector<unsigned char> encodePng(const PngPicture& picture) {
  // Everything with a destructor is made before libpng may jump back.
  std::vector<unsigned char> out;
  std::vector<png_color> palette;
  // Groups palette bytes into triples and drops a trailing one or two, so 7 bytes give 2 entries.
  for (std::size_t i = 0; i + 2 < picture.palette.size(); i += 3)
    palette.push_back(png_color{picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
  std::vector<png_bytep> rows;
  for (const auto& row : picture.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_color_16 key{};  // grey: one 16-bit value; RGB: three, big-endian in the bytes
  // Reads the i-th big-endian 16-bit value from trns, or 0 when trns is too short: {0x01, 0x02}
  // gives word(0) = 0x0102.
  auto word = [&](std::size_t i) {
    return static_cast<png_uint_16>(2 * i + 1 < picture.trns.size() ? (picture.trns[2 * i] << 8) | picture.trns[2 * i + 1] : 0);
  };
  if (picture.colourType == PNG_COLOR_TYPE_GRAY) key.gray = word(0);
  key.red = word(0), key.green = word(1), key.blue = word(2);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back here; the structs are destroyed and an empty vector reports the
  // refusal.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // Palette pictures pass trns as per-entry alpha; the other colour types pass the key colour
  // instead.
  if (!picture.trns.empty()) {
    if (picture.colourType == PNG_COLOR_TYPE_PALETTE)
      png_set_tRNS(png, info, picture.trns.data(), static_cast<int>(picture.trns.size()), nullptr);
    else
      png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<unsigned char> encodeArgb(int width, int height, const std::vector<std::uint32_t>& pixels,
                                      bool withAlpha) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.colourType = withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < height; ++y) {
    std::vector<unsigned char> row;
    for (int x = 0; x < width; ++x) {
      // Pixels are row-major, so (x, y) sits at y * width + x; alpha comes from the top eight
      // bits.
      std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      row.push_back(static_cast<unsigned char>(red(p)));
      row.push_back(static_cast<unsigned char>(green(p)));
      row.push_back(static_cast<unsigned char>(blue(p)));
      if (withAlpha) row.push_back(static_cast<unsigned char>(p >> 24));
    }
    picture.rows.push_back(row);
  }
  return encodePng(picture);
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bexo-test-XXXXXX").string();
  // mkdtemp replaces XXXXXX in place, so pattern then holds the created folder's path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  dir_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(dir_, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  std::string full = path(name);
  std::FILE* f = std::fopen(full.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + full);
  // Empty input still leaves an empty file behind.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return full;
}

std::string ScratchDir::write(const std::string& name, const std::string& text) const {
  return write(name, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace headless
