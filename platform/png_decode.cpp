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
  PngRows* rows;
  bool keyBlack;
  std::vector<png_byte> samples;      // one row, or every row of an interlaced image
  std::vector<std::uint32_t> words;   // one row as 0xAARRGGBB
  std::vector<png_bytep> rowPointers;  // an interlaced image's rows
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

// One row of samples as libpng gives them to 0xAARRGGBB words. A 16-bit image
// without alpha, keyed on its own black, comes at full depth (six bytes a
// pixel) and is reduced here; below 16 bits the reduction keeps black apart,
// 0 in 8 bits being 0 in the file.
void toWords(const png_byte* s, std::uint32_t* out, std::size_t width, bool wide, bool keyed) {
  for (std::size_t i = 0; i < width; ++i) {
    if (wide) {
      const png_byte* p = s + i * 6;
      const bool black = (p[0] | p[1] | p[2] | p[3] | p[4] | p[5]) == 0;
      out[i] = black ? 0 : 0xff000000u | (to8(p) << 16) | (to8(p + 2) << 8) | to8(p + 4);
    } else {
      const png_byte* p = s + i * 4;
      std::uint32_t w = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      if (keyed && (w & 0x00ffffffu) == 0) w = 0;
      out[i] = w;
    }
  }
}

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
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_size_t pixelBytes = wide ? 6 : 4;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
  if (png_get_rowbytes(png, info) != rowBytes) return false;
  if (!job->rows->start(static_cast<int>(width), static_cast<int>(height), hasAlpha)) return false;

  const bool keyed = job->keyBlack && !hasAlpha;
  job->words.resize(width);
  if (passes > 1) {
    // An interlaced image is only whole after its last pass.
    job->samples.resize(rowBytes * height);
    std::vector<png_bytep>& rows = job->rowPointers;
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = job->samples.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    for (png_uint_32 y = 0; y < height; ++y) {
      toWords(rows[y], job->words.data(), width, wide, keyed);
      job->rows->row(static_cast<int>(y), job->words.data());
    }
    return true;
  }
  job->samples.resize(rowBytes);
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, job->samples.data(), nullptr);
    toWords(job->samples.data(), job->words.data(), width, wide, keyed);
    job->rows->row(static_cast<int>(y), job->words.data());
  }
  png_read_end(png, nullptr);
  return true;
}

// The rows gathered into one picture.
class WholePicture : public PngRows {
 public:
  explicit WholePicture(DecodedImage& out) : out_(out) {}
  bool start(int width, int height, bool hasAlpha) override {
    out_.width = width;
    out_.height = height;
    out_.hasAlpha = hasAlpha;
    out_.pixels.resize(static_cast<std::size_t>(width) * height);
    return true;
  }
  void row(int y, const std::uint32_t* pixels) override {
    std::memcpy(out_.pixels.data() + static_cast<std::size_t>(y) * out_.width, pixels,
                static_cast<std::size_t>(out_.width) * 4);
  }

 private:
  DecodedImage& out_;
};

}  // namespace

bool decodePngRows(const unsigned char* data, std::size_t size, PngRows& rows, bool keyBlack) {
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  PngJob job{data, size, 0, &rows, keyBlack, {}, {}, {}};
  bool ok = false;
  if (info) {
    try {
      ok = runDecode(png, info, &job);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return ok;
}

bool decodePng(const unsigned char* data, std::size_t size, DecodedImage& out, bool keyBlack) {
  out = DecodedImage{};
  WholePicture picture(out);
  if (decodePngRows(data, size, picture, keyBlack)) return true;
  out = DecodedImage{};
  return false;
}

}  // namespace lib::detail
