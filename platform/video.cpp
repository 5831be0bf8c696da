// The back buffer and what is drawn into it: clear, boxes, brightness and
// blending, and the flip that shows it scaled in the window.
#include <SDL2/SDL.h>

#include <algorithm>
#include <climits>

#include "platform/library.h"
#include "platform/state.h"
#include "platform/testing.h"

namespace lib::detail {

namespace {

Uint8 clampByte(int v) { return static_cast<Uint8>(v < 0 ? 0 : v > 255 ? 255 : v); }

Uint8 brighten(int channel, Uint8 brightness) { return static_cast<Uint8>(channel * brightness / 255); }

SDL_Renderer* renderer() { return library().renderer; }

}  // namespace

void applyDrawState(SDL_Texture* texture, bool ownTransparency) {
  const DrawState& d = library().draw;
  SDL_SetTextureColorMod(texture, d.brightR, d.brightG, d.brightB);
  SDL_SetTextureAlphaMod(texture, d.alphaBlend ? d.opacity : 255);
  SDL_SetTextureBlendMode(texture,
                          ownTransparency || d.alphaBlend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}

SDL_Rect fitPicture(int outWidth, int outHeight, int width, int height) {
  if (outWidth < 1 || outHeight < 1) return SDL_Rect{0, 0, 0, 0};
  // The largest size of the picture's shape that fits, centred; the rest are bars.
  long long w = outWidth, h = static_cast<long long>(outWidth) * height / width;
  if (h > outHeight) {
    h = outHeight;
    w = static_cast<long long>(outHeight) * width / height;
  }
  return SDL_Rect{static_cast<int>((outWidth - w) / 2), static_cast<int>((outHeight - h) / 2),
                  static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace lib::detail

namespace lib {

using detail::library;

void clearScreen() {
  if (!detail::ready()) return;
  SDL_SetRenderDrawBlendMode(detail::renderer(), SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(detail::renderer(), 0, 0, 0, 255);
  SDL_RenderClear(detail::renderer());
}

void flip() {
  if (!detail::ready()) return;
  detail::Library& lib = library();
  SDL_Renderer* r = lib.renderer;
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(r, &outWidth, &outHeight);
  const int w = lib.settings.width, h = lib.settings.height;
  SDL_Rect dest = lib.settings.scaleToWindow ? detail::fitPicture(outWidth, outHeight, w, h)
                                             : SDL_Rect{(outWidth - w) / 2, (outHeight - h) / 2, w, h};
  SDL_SetTextureColorMod(lib.backBuffer, 255, 255, 255);
  SDL_SetTextureAlphaMod(lib.backBuffer, 255);
  SDL_SetTextureBlendMode(lib.backBuffer, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(r, lib.backBuffer, nullptr, &dest);
  SDL_RenderPresent(r);
  SDL_SetRenderTarget(r, lib.backBuffer);
}

int colour(int r, int g, int b) {
  return (detail::clampByte(r) << 16) | (detail::clampByte(g) << 8) | detail::clampByte(b);
}

void drawBox(int x1, int y1, int x2, int y2, int colourValue, int filled) {
  if (!detail::ready() || x2 <= x1 || y2 <= y1) return;
  const detail::DrawState& d = library().draw;
  SDL_Renderer* r = detail::renderer();
  // Edges far outside the target move to just outside it, so the sizes stay
  // small and an outline's hidden edges stay hidden.
  const int w = library().settings.width, h = library().settings.height;
  x1 = std::max(x1, -1);
  y1 = std::max(y1, -1);
  x2 = std::min(x2, w + 1);
  y2 = std::min(y2, h + 1);
  if (x2 <= x1 || y2 <= y1) return;
  SDL_SetRenderDrawBlendMode(r, d.alphaBlend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, detail::brighten((colourValue >> 16) & 0xff, d.brightR),
                         detail::brighten((colourValue >> 8) & 0xff, d.brightG),
                         detail::brighten(colourValue & 0xff, d.brightB), d.alphaBlend ? d.opacity : 255);
  SDL_Rect rect{x1, y1, x2 - x1, y2 - y1};
  if (filled)
    SDL_RenderFillRect(r, &rect);
  else
    SDL_RenderDrawRect(r, &rect);
}

void setDrawBrightness(int r, int g, int b) {
  detail::DrawState& d = library().draw;
  d.brightR = detail::clampByte(r);
  d.brightG = detail::clampByte(g);
  d.brightB = detail::clampByte(b);
}

void setBlendMode(int mode, int opacity) {
  detail::DrawState& d = library().draw;
  d.alphaBlend = mode == kBlendAlpha;
  d.opacity = d.alphaBlend ? detail::clampByte(opacity) : 255;
}

}  // namespace lib

namespace lib::testing {

using detail::library;

namespace {

// Reads `rect` of the current render target as opaque 0xAARRGGBB pixels.
std::vector<std::uint32_t> readRect(const SDL_Rect& rect) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rect.w) * rect.h, 0xff000000u);
  if (pixels.empty()) return pixels;
  SDL_RenderReadPixels(library().renderer, &rect, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                       rect.w * 4);
  for (std::uint32_t& p : pixels) p |= 0xff000000u;
  return pixels;
}

}  // namespace

std::vector<std::uint32_t> readPixels() {
  const int w = library().settings.width, h = library().settings.height;
  if (!detail::ready()) return std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0xff000000u);
  return readRect(SDL_Rect{0, 0, w, h});
}

std::uint32_t pixel(int x, int y) {
  const int w = library().settings.width, h = library().settings.height;
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  if (!detail::ready()) return 0xff000000u;
  return readRect(SDL_Rect{x, y, 1, 1})[0];
}

void resizeWindow(int width, int height) {
  if (!detail::ready()) return;
  SDL_SetWindowSize(library().window, width, height);
  SDL_PumpEvents();
}

std::vector<std::uint32_t> readWindowPixels(int* width, int* height) {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  if (detail::ready()) {
    SDL_Renderer* r = library().renderer;
    SDL_SetRenderTarget(r, nullptr);
    SDL_GetRendererOutputSize(r, &w, &h);
    pixels = readRect(SDL_Rect{0, 0, w, h});
    SDL_SetRenderTarget(r, library().backBuffer);
  }
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}

}  // namespace lib::testing
