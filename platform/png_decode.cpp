#include "platform/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace lib::detail {

namespace {

struct PngJob {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;
  DecodedImage* out;
  bool keyBlack;
  std::vector<png_bytep> rows;
  std::vector<png_byte> wide;  // 16-bit samples of an image keyed at its own depth
  bool wordsReady = false;     // out->pixels already holds 0xAARRGGBB words
};

// A 16-bit sample to 8 bits, rounded as libpng's own reduction does.
std::uint32_t to8(const png_byte* big) {
  const std::uint32_t v = (std::uint32_t{big[0]} << 8) | big[1];
  return (v * 255 + 32895) >> 16;
}

void readFromMemory(png_structp png, png_bytep dest, png_size_t length) {
  PngJob* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (length > job->size - job->pos) png_error(png, "file ends early");
  std::memcpy(dest, job->data + job->pos, length);
  job->pos += length;
}

// libpng reports errors by jumping back to the setjmp below; nothing is printed.
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

// Everything that libpng may jump out of. The objects it fills live in the job,
// outside this frame, so a jump leaves nothing behind to clean up here.
bool runDecode(png_structp png, png_infop info, PngJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, job, readFromMemory);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || static_cast<long long>(width) * height > kMaxImagePixels) return false;
  const int colourType = png_get_color_type(png, info);
  const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);

  // A 16-bit image without alpha is keyed on its own black, so its samples
  // are read at full depth and reduced here.
  const bool wide = job->keyBlack && !hasAlpha && png_get_bit_depth(png, info) == 16;
  png_set_expand(png);  // palette to RGB, small grey depths to 8 bits, transparency chunk to alpha
  if (!wide) png_set_scale_16(png);
  if (!(colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!hasAlpha && !wide) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_size_t pixelBytes = wide ? 6 : 4;
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * pixelBytes) return false;

  DecodedImage& out = *job->out;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.hasAlpha = hasAlpha;
  out.pixels.resize(static_cast<std::size_t>(width) * height);
  job->rows.resize(height);
  png_bytep base = reinterpret_cast<png_bytep>(out.pixels.data());
  if (wide) {
    job->wide.resize(static_cast<std::size_t>(width) * height * pixelBytes);
    base = job->wide.data();
  }
  for (png_uint_32 y = 0; y < height; ++y) job->rows[y] = base + static_cast<std::size_t>(y) * width * pixelBytes;
  png_read_image(png, job->rows.data());
  png_read_end(png, nullptr);
  if (wide) {
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
      const png_byte* s = job->wide.data() + i * 6;
      const bool black = (s[0] | s[1] | s[2] | s[3] | s[4] | s[5]) == 0;
      out.pixels[i] = black ? 0 : 0xff000000u | (to8(s) << 16) | (to8(s + 2) << 8) | to8(s + 4);
    }
    job->wordsReady = true;
  }
  return true;
}

}  // namespace

bool decodePng(const unsigned char* data, std::size_t size, DecodedImage& out, bool keyBlack) {
  out = DecodedImage{};
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  PngJob job{data, size, 0, &out, keyBlack, {}, {}, false};
  bool ok = false;
  if (info) {
    try {
      ok = runDecode(png, info, &job);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) {
    out = DecodedImage{};
    return false;
  }
  if (job.wordsReady) return true;
  // The rows hold R, G, B, A bytes; make them 0xAARRGGBB words. Below 16 bits
  // the reduction keeps black apart: 0 in 8 bits is 0 in the file.
  const bool keyed = keyBlack && !out.hasAlpha;
  for (std::uint32_t& p : out.pixels) {
    unsigned char b[4];
    std::memcpy(b, &p, 4);
    p = (std::uint32_t{b[3]} << 24) | (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2];
    if (keyed && (p & 0x00ffffffu) == 0) p = 0;
  }
  return true;
}

}  // namespace lib::detail
