// Image handles: PNG files decoded once per file, drawn at their own size.
#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <tuple>

#include "platform/internal.h"
#include "platform/library.h"
#include "platform/png_decode.h"
#include "platform/state.h"

namespace lib::detail {

namespace {

constexpr std::size_t kMaxPngFileBytes = 64u * 1024 * 1024;

struct Image {
  SDL_Texture* texture;
  int width;
  int height;
  bool opaque;  // no pixel is transparent at all: drawn as a plain copy, which is faster
};

// A file as the system knows it: a file deleted, replaced or changed, or the
// same relative path in another folder, is another file.
using FileKey = std::tuple<dev_t, ino_t, off_t, long long, long>;

struct Images {
  std::vector<Image> list;        // handle = index
  std::map<FileKey, int> byFile;  // a file loaded once keeps its handle
};

Images& images() {
  static Images instance;
  return instance;
}

const Image* find(int handle) {
  const Images& all = images();
  if (!ready() || handle < 0 || handle >= static_cast<int>(all.list.size())) return nullptr;
  return &all.list[handle];
}

SDL_Texture* makeTexture(const DecodedImage& image) {
  SDL_Texture* texture = SDL_CreateTexture(library().renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, image.width, image.height);
  if (!texture) return nullptr;
  if (SDL_UpdateTexture(texture, nullptr, image.pixels.data(), image.width * 4) != 0) {
    SDL_DestroyTexture(texture);
    return nullptr;
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  return texture;
}

void draw(int x, int y, int handle, int transparent, SDL_RendererFlip flip) {
  const Image* image = find(handle);
  if (!image || !onTarget(x, y, image->width, image->height)) return;
  applyDrawState(image->texture, transparent != 0 && !image->opaque);
  SDL_Rect dest{x, y, image->width, image->height};
  SDL_RenderCopyEx(library().renderer, image->texture, nullptr, &dest, 0.0, nullptr, flip);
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

  std::vector<unsigned char> bytes;
  detail::DecodedImage image;
  if (!detail::readWholeFile(path, bytes, detail::kMaxPngFileBytes) ||
      !detail::decodePng(bytes.data(), bytes.size(), image, true)) {
    detail::logLine("image %s: missing or not a readable PNG", path);
    return -1;
  }
  SDL_Texture* texture = detail::makeTexture(image);
  if (!texture) {
    detail::logLine("image %s: %s", path, SDL_GetError());
    return -1;
  }
  bool opaque = true;
  for (std::uint32_t p : image.pixels) opaque = opaque && (p >> 24) == 0xff;
  const int handle = static_cast<int>(all.list.size());
  all.list.push_back(detail::Image{texture, image.width, image.height, opaque});
  all.byFile.emplace(key, handle);
  return handle;
}

void drawImage(int x, int y, int image, int transparent) {
  detail::draw(x, y, image, transparent, SDL_FLIP_NONE);
}

void drawImageMirrored(int x, int y, int image, int transparent) {
  detail::draw(x, y, image, transparent, SDL_FLIP_HORIZONTAL);
}

int imageSize(int image, int* width, int* height) {
  const detail::Image* found = detail::find(image);
  if (!found) return -1;
  if (width) *width = found->width;
  if (height) *height = found->height;
  return 0;
}

}  // namespace lib
