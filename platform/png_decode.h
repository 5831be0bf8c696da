// PNG decoding with libpng into 32-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lib::detail {

// Larger images are refused before any pixel memory is taken.
constexpr int kMaxImageSide = 16384;
constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;

struct DecodedImage {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;               // an alpha channel or a transparency chunk
  std::vector<std::uint32_t> pixels;   // 0xAARRGGBB, row after row
};

// Decodes any PNG (palette, grey, grey with alpha, RGB, RGBA; 1 to 16 bits;
// interlaced or not) to 8-bit ARGB. With `keyBlack`, an image without alpha
// has the pixels that are pure black in the file itself (0 at the file's own
// depth, before any reduction to 8 bits) made fully transparent: how such an
// image shows its background. False, with `out` empty, for data that is not a
// complete, valid PNG or whose size is beyond the limits above.
bool decodePng(const unsigned char* data, std::size_t size, DecodedImage& out, bool keyBlack = false);

// The same decoding, handed out a row at a time, so that an image can be kept
// in another form without ever holding all of its pixels: `start` once with
// the size (false stops the decoding), then `row` for each row from the top,
// as 0xAARRGGBB words. False for a PNG that decodePng refuses; rows may have
// been handed out before the fault was found.
class PngRows {
 public:
  virtual ~PngRows() = default;
  virtual bool start(int width, int height, bool hasAlpha) = 0;
  virtual void row(int y, const std::uint32_t* pixels) = 0;
};
bool decodePngRows(const unsigned char* data, std::size_t size, PngRows& rows, bool keyBlack = false);

}  // namespace lib::detail
