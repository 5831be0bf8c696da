// Image handles: PNG files decoded once per file, drawn at their own size.
//
// Each image is drawn the cheapest way that gives the same pixels: an image
// without any transparent pixel as a plain copy (in software, one made of
// long runs of one colour, as the backgrounds are, is kept and drawn as those
// runs, a small part of its pixels' memory); in software, one whose
// pixels are each either opaque or fully transparent through a colour key,
// which SDL's blitter runs as run-length-encoded spans, as long as no
// brightness or opacity applies; everything else alpha-blended.
#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/internal.h"
#include "platform/library.h"
#include "platform/png_decode.h"
#include "platform/state.h"
#include "platform/testing.h"

namespace lib::detail {

namespace {

constexpr std::size_t kMaxPngFileBytes = 64u * 1024 * 1024;

// One way round of a software image: its pixels as a surface; the same
// pixels without their alpha, for plain copies (the picture's own format, so
// a copy is a copy of rows); and for an all-or-nothing image the same with a
// colour key.
struct Pixels {
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB; `surface` and `copy` point into it
  SDL_Surface* surface = nullptr;
  SDL_Surface* copy = nullptr;
  SDL_Surface* keyed = nullptr;

  Pixels() = default;
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  ~Pixels() {
    SDL_FreeSurface(keyed);
    SDL_FreeSurface(copy);
    SDL_FreeSurface(surface);
  }
};

// An opaque image as runs of one colour along each row.
struct Runs {
  std::vector<std::uint32_t> colours;   // 0xffRRGGBB, one a run
  std::vector<std::uint32_t> ends;      // where each run ends in its row (x just past it)
  std::vector<std::size_t> rowStarts;   // each row's first run, and the end of the last row
};

static_assert(sizeof(wchar_t) == sizeof(std::uint32_t), "runs are filled as wide characters");

// Row `y` of the runs into `out` (the image's width of pixels).
void expandRow(const Runs& runs, int y, std::uint32_t* out) {
  std::uint32_t x = 0;
  for (std::size_t i = runs.rowStarts[y]; i < runs.rowStarts[y + 1]; ++i)
    for (; x < runs.ends[i]; ++x) out[x] = runs.colours[i];
}

// The pixels of a run image of width x height, row after row (the rows that
// have runs; the rest stay 0).
std::vector<std::uint32_t> expand(const Runs& runs, int width, int height) {
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height);
  for (std::size_t y = 0; y + 1 < runs.rowStarts.size(); ++y)
    expandRow(runs, static_cast<int>(y), argb.data() + y * width);
  return argb;
}

struct Image {
  int width = 0;
  int height = 0;
  bool opaque = false;        // no pixel is transparent at all
  bool allOrNothing = false;  // every pixel fully opaque or fully transparent
  SDL_Texture* texture = nullptr;   // accelerated
  std::unique_ptr<Pixels> plain;    // software
  std::unique_ptr<Runs> runs;       // software, an opaque image of long runs instead of `plain`
  std::unique_ptr<Pixels> mirrored; // software, made at the first mirrored draw
};

// A file as the system knows it: a file deleted, replaced or changed, or the
// same relative path in another folder, is another file.
using FileKey = std::tuple<dev_t, ino_t, off_t, long long, long>;

struct Images {
  std::vector<Image> list;        // handle = index
  std::map<FileKey, int> byFile;  // a file loaded once keeps its handle
  std::vector<std::uint32_t> row; // one row of a run image, for draws that mix colours
};

Images& images() {
  static Images instance;
  return instance;
}

// An image as its rows are decoded: its pixels, or, drawing in software,
// while every row so far is opaque and the runs of one colour are few (at
// most one in eight pixels), only those runs; the first row that breaks
// either turns the runs so far into pixels.
class ImageRows : public PngRows {
 public:
  explicit ImageRows(bool software) : software_(software) {}
  int width = 0, height = 0;
  bool opaque = true, allOrNothing = true;
  std::unique_ptr<Runs> runs;
  std::vector<std::uint32_t> pixels;

  bool start(int w, int h, bool) override {
    width = w;
    height = h;
    if (software_) {
      runs = std::make_unique<Runs>();
      runs->rowStarts.push_back(0);
    } else {
      pixels.resize(static_cast<std::size_t>(w) * h);
    }
    return true;
  }

  void row(int y, const std::uint32_t* px) override {
    bool rowOpaque = true;
    std::size_t rowRuns = 0;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t alpha = px[x] >> 24;
      rowOpaque = rowOpaque && alpha == 0xff;
      allOrNothing = allOrNothing && (alpha == 0xff || alpha == 0);
      if (x == 0 || px[x] != px[x - 1]) ++rowRuns;
    }
    opaque = opaque && rowOpaque;
    if (runs && (!rowOpaque || (runs->colours.size() + rowRuns) * 8 > static_cast<std::size_t>(width) * height)) {
      pixels = expand(*runs, width, height);
      runs.reset();
    }
    if (!runs) {
      std::copy(px, px + width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
      return;
    }
    for (int x = 0; x < width; ++x) {
      if (x > 0 && px[x] == px[x - 1]) continue;
      if (x > 0) runs->ends.push_back(static_cast<std::uint32_t>(x));
      runs->colours.push_back(px[x]);
    }
    runs->ends.push_back(static_cast<std::uint32_t>(width));
    runs->rowStarts.push_back(runs->colours.size());
  }

 private:
  bool software_;
};

const Image* find(int handle) {
  const Images& all = images();
  if (!ready() || handle < 0 || handle >= static_cast<int>(all.list.size())) return nullptr;
  return &all.list[handle];
}

SDL_Texture* makeTexture(const std::vector<std::uint32_t>& pixels, int width, int height) {
  SDL_Texture* texture = SDL_CreateTexture(library().renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, width, height);
  if (!texture) return nullptr;
  if (SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4) != 0) {
    SDL_DestroyTexture(texture);
    return nullptr;
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  return texture;
}

// A colour that no opaque pixel has, for the transparent ones; false if none
// of a few tries is free (the keyed form is then not made).
bool freeColour(const std::vector<std::uint32_t>& argb, std::uint32_t* key) {
  for (std::uint32_t candidate : {0x000000u, 0xff00ffu, 0x00ff01u, 0x010203u, 0xfe01fdu}) {
    if (std::none_of(argb.begin(), argb.end(),
                     [candidate](std::uint32_t p) { return (p >> 24) != 0 && (p & 0xffffffu) == candidate; })) {
      *key = candidate;
      return true;
    }
  }
  return false;
}

// The surfaces over `argb` (of an image of width x height).
std::unique_ptr<Pixels> makePixels(std::vector<std::uint32_t> argb, int width, int height, bool allOrNothing) {
  auto p = std::make_unique<Pixels>();
  p->argb = std::move(argb);
  p->surface = SDL_CreateRGBSurfaceWithFormatFrom(p->argb.data(), width, height, 32, width * 4,
                                                  SDL_PIXELFORMAT_ARGB8888);
  p->copy = SDL_CreateRGBSurfaceWithFormatFrom(p->argb.data(), width, height, 32, width * 4, kSoftwareFormat);
  if (!p->surface || !p->copy) return nullptr;
  std::uint32_t key = 0;
  if (!allOrNothing || !freeColour(p->argb, &key)) return p;
  SDL_Surface* keyed = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, kSoftwareFormat);
  if (!keyed) return p;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* from = p->argb.data() + static_cast<std::size_t>(y) * width;
    std::uint32_t* to = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(keyed->pixels) + y * keyed->pitch);
    for (int x = 0; x < width; ++x) to[x] = (from[x] >> 24) != 0 ? from[x] & 0xffffffu : key;
  }
  SDL_SetColorKey(keyed, SDL_TRUE, key);
  SDL_SetSurfaceRLE(keyed, 1);
  p->keyed = keyed;
  return p;
}

const Pixels* mirroredPixels(Image& image) {
  if (!image.mirrored && (image.plain || image.runs)) {
    std::vector<std::uint32_t> argb = image.plain ? image.plain->argb : expand(*image.runs, image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
      auto row = argb.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
      std::reverse(row, row + image.width);
    }
    image.mirrored = makePixels(std::move(argb), image.width, image.height, image.allOrNothing);
  }
  return image.mirrored.get();
}

// A plain copy of the image's rows into the picture, cut by its edges: the
// C library's copy, which is faster than SDL's own for rows of pixels.
void copyRows(const SDL_Surface* from, int x, int y) {
  SDL_Surface* to = library().target;
  const int left = std::max(0, -x), top = std::max(0, -y);
  const int right = std::min(from->w, to->w - x), bottom = std::min(from->h, to->h - y);
  if (right <= left || bottom <= top) return;
  const std::size_t bytes = static_cast<std::size_t>(right - left) * 4;
  for (int row = top; row < bottom; ++row)
    std::memcpy(static_cast<unsigned char*>(to->pixels) + static_cast<std::size_t>(y + row) * to->pitch +
                    static_cast<std::size_t>(x + left) * 4,
                static_cast<const unsigned char*>(from->pixels) + static_cast<std::size_t>(row) * from->pitch +
                    static_cast<std::size_t>(left) * 4,
                bytes);
}

// True when the draw settings leave an image's colours as they are: no
// brightness below full and no opacity below full.
bool coloursUnmixed(const DrawState& d) {
  return d.brightR == 255 && d.brightG == 255 && d.brightB == 255 && (!d.alphaBlend || d.opacity == 255);
}

// Gives a surface to be blitted the draw settings, as SDL's software renderer
// gives a texture: brightness as colour modulation, the opacity as alpha
// modulation, blending when `blended`.
void applyBlitState(SDL_Surface* source, const DrawState& d, bool blended) {
  SDL_SetSurfaceColorMod(source, d.brightR, d.brightG, d.brightB);
  SDL_SetSurfaceAlphaMod(source, d.alphaBlend ? d.opacity : 255);
  SDL_SetSurfaceBlendMode(source, blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}

// The same draw as SDL's software renderer makes of the image's texture,
// blitted straight from its pixels, as a copy or through its colour key
// where that gives the same result.
void drawSoftware(int x, int y, const Pixels& pixels, bool opaque, bool ownTransparency) {
  const DrawState& d = library().draw;
  const bool blended = ownTransparency || d.alphaBlend;
  SDL_Surface* source = pixels.surface;
  if (coloursUnmixed(d) && (!blended || opaque || pixels.keyed)) {
    // Nothing to mix: every pixel is either copied or left out.
    if (!blended || opaque) {
      drawingAt(x, y, source->w, source->h, true);
      copyRows(pixels.copy, x, y);
      return;
    }
    source = pixels.keyed;
  } else {
    applyBlitState(source, d, blended);
  }
  drawingAt(x, y, source->w, source->h);
  SDL_Rect dest{x, y, source->w, source->h};
  SDL_BlitSurface(source, nullptr, library().target, &dest);
}

// A run image: copied as its runs, or, when the brightness or an opacity
// mixes its colours, blitted a row at a time from its expanded row with the
// settings drawSoftware gives an opaque image (per pixel the same blit).
void drawRuns(int x, int y, const Image& image) {
  const DrawState& d = library().draw;
  SDL_Surface* picture = library().target;
  const int top = std::max(0, -y), bottom = std::min(image.height, picture->h - y);
  const int left = std::max(0, -x), right = std::min(image.width, picture->w - x);
  if (bottom <= top || right <= left) return;
  const Runs& runs = *image.runs;
  if (coloursUnmixed(d)) {
    drawingAt(x, y, image.width, image.height, true);
    for (int row = top; row < bottom; ++row) {
      // The picture's row; x + at is never negative, as at >= left = max(0, -x).
      std::uint32_t* to = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(picture->pixels) +
                                                           static_cast<std::size_t>(y + row) * picture->pitch);
      std::size_t i = runs.rowStarts[row];
      while (runs.ends[i] <= static_cast<std::uint32_t>(left)) ++i;
      for (int at = left; at < right; ++i) {
        const int end = std::min(static_cast<int>(runs.ends[i]), right);
        // The C library's fill of 4-byte words (vectorised, unlike a plain loop).
        std::wmemset(reinterpret_cast<wchar_t*>(to + (x + at)), static_cast<wchar_t>(runs.colours[i]),
                     static_cast<std::size_t>(end - at));
        at = end;
      }
    }
    return;
  }
  drawingAt(x, y, image.width, image.height);
  std::vector<std::uint32_t>& line = images().row;
  line.resize(static_cast<std::size_t>(image.width));
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(line.data(), image.width, 1, 32, image.width * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
  if (!source) return;
  applyBlitState(source, d, d.alphaBlend);
  for (int row = top; row < bottom; ++row) {
    expandRow(runs, row, line.data());
    SDL_Rect dest{x, y + row, image.width, 1};
    SDL_BlitSurface(source, nullptr, picture, &dest);
  }
  SDL_FreeSurface(source);
}

void draw(int x, int y, int handle, int transparent, bool mirror) {
  const Image* found = find(handle);
  if (!found || !onTarget(x, y, found->width, found->height)) return;
  Image& image = images().list[handle];
  const bool ownTransparency = transparent != 0 && !image.opaque;
  if (library().software) {
    if (image.runs && !mirror) return drawRuns(x, y, image);
    const Pixels* pixels = mirror ? mirroredPixels(image) : image.plain.get();
    if (pixels) drawSoftware(x, y, *pixels, image.opaque, ownTransparency);
    return;
  }
  applyDrawState(image.texture, ownTransparency);
  SDL_Rect dest{x, y, image.width, image.height};
  SDL_RenderCopyEx(library().renderer, image.texture, nullptr, &dest, 0.0, nullptr,
                   mirror ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

}  // namespace

int imageHandleCount() { return static_cast<int>(images().list.size()); }

}  // namespace lib::detail

namespace lib {

int loadImage(const char* path, int) {
  if (!detail::ready() || !path) return -1;
  detail::Images& all = detail::images();
  struct stat st;
  if (stat(path, &st) != 0) {
    detail::logLine("image %s: missing", path);
    return -1;
  }
  const detail::FileKey key{st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec),
                            st.st_mtim.tv_nsec};
  auto known = all.byFile.find(key);
  if (known != all.byFile.end()) return known->second;

  detail::ImageRows rows(detail::library().software);
  {
    std::vector<unsigned char> bytes;
    if (!detail::readWholeFile(path, bytes, detail::kMaxPngFileBytes) ||
        !detail::decodePngRows(bytes.data(), bytes.size(), rows, true)) {
      detail::logLine("image %s: missing or not a readable PNG", path);
      return -1;
    }
  }
  detail::Image image;
  image.width = rows.width;
  image.height = rows.height;
  image.opaque = rows.opaque;
  image.allOrNothing = rows.allOrNothing;
  if (rows.runs) {
    image.runs = std::move(rows.runs);
  } else if (detail::library().software) {
    image.plain = detail::makePixels(std::move(rows.pixels), image.width, image.height,
                                      image.allOrNothing && !image.opaque);
    if (!image.plain) {
      detail::logLine("image %s: %s", path, SDL_GetError());
      return -1;
    }
  } else {
    image.texture = detail::makeTexture(rows.pixels, image.width, image.height);
    if (!image.texture) {
      detail::logLine("image %s: %s", path, SDL_GetError());
      return -1;
    }
  }
  const int handle = static_cast<int>(all.list.size());
  all.list.push_back(std::move(image));
  all.byFile.emplace(key, handle);
  return handle;
}

void drawImage(int x, int y, int image, int transparent) { detail::draw(x, y, image, transparent, false); }

void drawImageMirrored(int x, int y, int image, int transparent) { detail::draw(x, y, image, transparent, true); }

int imageSize(int image, int* width, int* height) {
  const detail::Image* found = detail::find(image);
  if (!found) return -1;
  if (width) *width = found->width;
  if (height) *height = found->height;
  return 0;
}

}  // namespace lib

namespace lib::testing {

void forgetLoadedImages() { detail::images().byFile.clear(); }

}  // namespace lib::testing
