// Image handles: PNG files decoded once per path, drawn at their own size.
#include <SDL2/SDL.h>

#include <string>
#include <unordered_map>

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

struct Images {
  std::vector<Image> list;                     // handle = index
  std::unordered_map<std::string, int> byPath;  // a path loaded once keeps its handle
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
  auto known = all.byPath.find(path);
  if (known != all.byPath.end()) return known->second;

  std::vector<unsigned char> bytes;
  detail::DecodedImage image;
  if (!detail::readWholeFile(path, bytes, detail::kMaxPngFileBytes) ||
      !detail::decodePng(bytes.data(), bytes.size(), image)) {
    detail::logLine("image %s: missing or not a readable PNG", path);
    return -1;
  }
  if (!image.hasAlpha) detail::keyOutBlack(image);
  SDL_Texture* texture = detail::makeTexture(image);
  if (!texture) {
    detail::logLine("image %s: %s", path, SDL_GetError());
    return -1;
  }
  bool opaque = true;
  for (std::uint32_t p : image.pixels) opaque = opaque && (p >> 24) == 0xff;
  const int handle = static_cast<int>(all.list.size());
  all.list.push_back(detail::Image{texture, image.width, image.height, opaque});
  all.byPath.emplace(path, handle);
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
