// The back buffer and what is drawn into it: the choice of renderer, clear,
// boxes, brightness and blending, and the flip that shows the picture scaled
// in the window.
#include <SDL2/SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "platform/internal.h"
#include "platform/library.h"
#include "platform/state.h"
#include "platform/testing.h"

namespace lib::detail {

namespace {

Uint8 clampByte(int v) { return static_cast<Uint8>(v < 0 ? 0 : v > 255 ? 255 : v); }

Uint8 brighten(int channel, Uint8 brightness) { return static_cast<Uint8>(channel * brightness / 255); }

SDL_Renderer* renderer() { return library().renderer; }

// Where the picture goes in an output of outWidth x outHeight.
SDL_Rect placement(int outWidth, int outHeight) {
  const Settings& set = library().settings;
  return set.scaleToWindow ? fitPicture(outWidth, outHeight, set.width, set.height)
                           : SDL_Rect{(outWidth - set.width) / 2, (outHeight - set.height) / 2, set.width, set.height};
}

bool covers(const SDL_Rect& r, int width, int height) {
  return r.x <= 0 && r.y <= 0 && r.x + r.w >= width && r.y + r.h >= height;
}

// ---- the choice of renderer ----------------------------------------------

// True when the machine has a device through which a GPU driver works.
// Without one, OpenGL can only rasterise on the CPU.
bool gpuDevicePresent() {
#ifdef __linux__
  for (const char* node : {"/dev/nvidiactl", "/dev/dxg"})
    if (access(node, F_OK) == 0) return true;
  DIR* dri = opendir("/dev/dri");
  if (!dri) return false;
  bool found = false;
  while (dirent* entry = readdir(dri))
    found = found || std::strncmp(entry->d_name, "card", 4) == 0 || std::strncmp(entry->d_name, "renderD", 7) == 0;
  closedir(dri);
  return found;
#else
  return true;
#endif
}

// The GL_RENDERER of an OpenGL renderer (whose context is current after its
// creation), or "" for other renderers.
const char* glRendererName(SDL_Renderer* r) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return "";
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

constexpr Uint32 kRendererFlags = SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE;

// The names of SDL's renderers, for the start-up log.
std::string rendererNames() {
  std::string names;
  SDL_RendererInfo info;
  for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i)
    if (SDL_GetRenderDriverInfo(i, &info) == 0) names += (names.empty() ? "" : ", ") + std::string(info.name);
  return names;
}

// The renderer that SDL_RENDER_DRIVER names, made as that very one: SDL left
// to itself takes any other in silence when the name is none of its own or
// that renderer fails. Nullptr, said in the start-up log, when it cannot be had.
SDL_Renderer* namedRenderer(SDL_Window* window, const char* name) {
  SDL_RendererInfo info;
  for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i) {
    if (SDL_GetRenderDriverInfo(i, &info) != 0 || SDL_strcasecmp(info.name, name) != 0) continue;
    SDL_Renderer* r = SDL_CreateRenderer(window, i, kRendererFlags);
    if (!r) logLine("SDL_RENDER_DRIVER=%s: that renderer cannot be made (%s); the game chooses", name, SDL_GetError());
    return r;
  }
  logLine("SDL_RENDER_DRIVER=%s names no renderer of SDL's (%s); the game chooses", name, rendererNames().c_str());
  return nullptr;
}

// Any renderer that SDL has for the window that draws through a GPU (or what
// stands for one), or nullptr with SDL's reason.
SDL_Renderer* acceleratedRenderer(SDL_Window* window) {
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | kRendererFlags);
}

// The renderer named by SDL_RENDER_DRIVER; without one (or when it cannot be
// had), an accelerated renderer unless the machine would run it on the CPU;
// nullptr for drawing in software. Says why in the start-up log.
SDL_Renderer* chooseRenderer(SDL_Window* window) {
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (asked && *asked) {
    if (SDL_strcasecmp(asked, "software") == 0) {
      logLine("renderer software (asked for by SDL_RENDER_DRIVER)");
      return nullptr;
    }
    if (SDL_Renderer* r = namedRenderer(window, asked)) return r;
  }
  if (!gpuDevicePresent()) {
    logLine("renderer software (no GPU device: OpenGL would rasterise on the CPU)");
    return nullptr;
  }
  SDL_Renderer* r = acceleratedRenderer(window);
  if (!r) {
    logLine("renderer software (no accelerated renderer: %s)", SDL_GetError());
    return nullptr;
  }
  const char* gl = glRendererName(r);
  if (isSoftwareRasterizer(gl)) {
    logLine("renderer software (OpenGL is %s, which rasterises on the CPU)", gl);
    SDL_DestroyRenderer(r);
    return nullptr;
  }
  return r;
}

// ---- software drawing -------------------------------------------------------

// True when the picture can be drawn straight into this window surface.
bool fitsWindow(const SDL_Surface* window) {
  const Settings& set = library().settings;
  return window->w == set.width && window->h == set.height && window->format->format == kSoftwareFormat;
}

SDL_Surface* backSurface() {
  Library& lib = library();
  if (!lib.backSurface)
    lib.backSurface =
        SDL_CreateRGBSurfaceWithFormat(0, lib.settings.width, lib.settings.height, 32, kSoftwareFormat);
  return lib.backSurface;
}

// Makes `surface` the picture that everything is drawn into.
void drawInto(SDL_Surface* surface) {
  Library& lib = library();
  if (lib.target == surface && lib.renderer) return;
  clearTextCache();  // the texts' textures belong to the renderer that goes
  if (lib.renderer) SDL_DestroyRenderer(lib.renderer);
  lib.renderer = SDL_CreateSoftwareRenderer(surface);
  lib.target = surface;
}

// Copies one picture onto another of the same size and format.
void copyPicture(const SDL_Surface* from, SDL_Surface* to) {
  SDL_ConvertPixels(from->w, from->h, from->format->format, from->pixels, from->pitch, to->format->format,
                    to->pixels, to->pitch);
}

// Moves the picture from the window's surface into the back buffer, where it
// is drawn from then on. False when there is no back buffer.
bool movePictureToBack() {
  SDL_Surface* back = backSurface();
  if (!back) return false;
  if (library().target != back) {
    copyPicture(library().target, back);
    drawInto(back);
  }
  return true;
}

// While the picture is drawn straight into the window, a change of the
// window's size (which takes its surface away at the next look) moves the
// picture into the back buffer first, so nothing drawn is lost.
void keepPictureFromWindow() {
  Library& lib = library();
  if (!lib.software || !lib.target || lib.target == lib.backSurface) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(lib.window, &w, &h);
  if (w != lib.target->w || h != lib.target->h) movePictureToBack();
}

void flipSoftware() {
  Library& lib = library();
  settleClear();
  keepPictureFromWindow();
  if (lib.target != lib.backSurface) {
    if (SDL_UpdateWindowSurface(lib.window) == 0) return;
    // The window's surface went, its size the same again.
    if (!movePictureToBack()) return;
  }
  SDL_Surface* window = SDL_GetWindowSurface(lib.window);
  if (!window) return;
  if (fitsWindow(window)) {
    // At the picture's size: from now on drawn straight into the window.
    copyPicture(lib.backSurface, window);
    SDL_UpdateWindowSurface(lib.window);
    drawInto(window);
    return;
  }
  const SDL_Rect dest = placement(window->w, window->h);
  if (!covers(dest, window->w, window->h)) {
    // The bars around the picture: left, right, above, below.
    const int right = dest.x + dest.w, bottom = dest.y + dest.h;
    const SDL_Rect bars[] = {{0, 0, dest.x, window->h},
                             {right, 0, window->w - right, window->h},
                             {dest.x, 0, dest.w, dest.y},
                             {dest.x, bottom, dest.w, window->h - bottom}};
    for (const SDL_Rect& bar : bars)
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(window, &bar, SDL_MapRGB(window->format, 0, 0, 0));
  }
  SDL_Rect to = dest;
  SDL_BlitScaled(lib.backSurface, nullptr, window, &to);
  SDL_UpdateWindowSurface(lib.window);
}

// True when SDL's video driver has a window framebuffer of its own (X11's
// image of the window, the dummy and offscreen drivers' memory). Elsewhere
// (Wayland, KMSDRM) SDL shows a window's surface only through a texture of a
// renderer.
bool ownFramebuffer(const char* driver) {
  for (const char* name : {"x11", "dummy", "offscreen"})
    if (driver && std::strcmp(driver, name) == 0) return true;
  return false;
}

// The window's surface for drawing in software. Where the driver has a
// framebuffer, the surface is that, shown as it is; elsewhere SDL backs it
// with a streaming texture of an accelerated renderer of its own, which each
// update of the surface fills and presents: the drawing is the same, only
// what carries it to the screen differs. Null, with the reason as SDL's error,
// when there is no surface.
SDL_Surface* softwareWindowSurface() {
  Library& lib = library();
  const char* current = SDL_GetCurrentVideoDriver();
  const char* driver = current ? current : "video";
  const bool own = ownFramebuffer(current);
  // SDL would otherwise show the window's surface through an OpenGL texture.
  if (own) SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_NORMAL);
  SDL_ClearError();
  SDL_Surface* window = SDL_GetWindowSurface(lib.window);
  const char* set = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  const char* setting = set ? set : "";
  if (!window) {
    // SDL says nothing when the driver has no framebuffer and the texture is turned off.
    if (!*SDL_GetError())
      SDL_SetError("the %s driver has no window framebuffer of its own%s%s", driver,
                   set ? ", and SDL_FRAMEBUFFER_ACCELERATION=" : "", setting);
    return nullptr;
  }
  SDL_RendererInfo info;
  if (SDL_Renderer* shower = SDL_GetRenderer(lib.window); shower && SDL_GetRendererInfo(shower, &info) == 0) {
    const char* gl = glRendererName(shower);
    logLine("picture shown through a texture of SDL's %s renderer%s%s: %s%s%s", info.name, *gl ? ", " : "", gl,
            own ? "SDL_FRAMEBUFFER_ACCELERATION=" : "the ", own ? setting : driver,
            own ? " asks for it" : " driver has no window framebuffer of its own");
  }
  return window;
}

// Draws in software from now on, into `window` (the window's surface) or a
// picture of its own. False when that cannot be made.
bool drawInSoftware(SDL_Surface* window) {
  Library& lib = library();
  lib.software = true;
  SDL_Surface* picture = fitsWindow(window) ? window : backSurface();
  if (!picture) return false;
  lib.dirtyAll = true;  // a new picture holds whatever it holds
  drawInto(picture);
  return lib.renderer != nullptr;
}

void flipAccelerated() {
  Library& lib = library();
  SDL_Renderer* r = lib.renderer;
  SDL_SetRenderTarget(r, nullptr);
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(r, &outWidth, &outHeight);
  const SDL_Rect dest = placement(outWidth, outHeight);
  if (!covers(dest, outWidth, outHeight)) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
  }
  SDL_SetTextureColorMod(lib.backBuffer, 255, 255, 255);
  SDL_SetTextureAlphaMod(lib.backBuffer, 255);
  SDL_SetTextureBlendMode(lib.backBuffer, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(r, lib.backBuffer, nullptr, &dest);
  SDL_RenderPresent(r);
  SDL_SetRenderTarget(r, lib.backBuffer);
}

}  // namespace

void settleClear() {
  Library& lib = library();
  if (!lib.clearPending) return;
  lib.clearPending = false;
  if (!lib.target) return;
  const Uint32 black = SDL_MapRGB(lib.target->format, 0, 0, 0);
  if (lib.dirtyAll)
    SDL_FillRect(lib.target, nullptr, black);
  else
    for (const SDL_Rect& r : lib.dirty) SDL_FillRect(lib.target, &r, black);
  lib.dirty.clear();
  lib.dirtyAll = false;
}

void drawingAt(int x, int y, int w, int h, bool opaque) {
  // More rectangles than this and the next clear fills the whole picture.
  constexpr std::size_t kMostRectangles = 32;
  Library& lib = library();
  if (!lib.target) return;
  const SDL_Rect all{0, 0, lib.target->w, lib.target->h}, drawn{x, y, w, h};
  SDL_Rect part;
  if (!SDL_IntersectRect(&drawn, &all, &part)) return;
  if (opaque && SDL_RectEquals(&part, &all)) {
    lib.clearPending = false;  // all of it is drawn over
    lib.dirty.assign(1, all);
    lib.dirtyAll = false;
    return;
  }
  settleClear();
  if (lib.dirtyAll) return;
  if (lib.dirty.size() >= kMostRectangles)
    lib.dirtyAll = true;
  else
    lib.dirty.push_back(part);
}

bool isSoftwareRasterizer(const char* glRenderer) {
  if (!glRenderer) return false;
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (SDL_strcasestr(glRenderer, name)) return true;
  return false;
}

bool openDrawing() {
  Library& lib = library();
  SDL_Renderer* accelerated = chooseRenderer(lib.window);
  if (!accelerated) {
    if (SDL_Surface* window = softwareWindowSurface()) return drawInSoftware(window);
    // Nothing shows a picture drawn in software: it is drawn through a renderer after all.
    const std::string why = SDL_GetError();
    accelerated = acceleratedRenderer(lib.window);
    if (!accelerated) {
      SDL_SetError("%s; and no accelerated renderer: %s", why.c_str(), SDL_GetError());
      return false;
    }
    logLine("software drawing cannot be shown (%s): drawing through a renderer instead", why.c_str());
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(accelerated, &info) == 0) logLine("renderer %s %s", info.name, glRendererName(accelerated));
  lib.software = false;
  lib.renderer = accelerated;
  lib.backBuffer = SDL_CreateTexture(accelerated, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     lib.settings.width, lib.settings.height);
  if (!lib.backBuffer || SDL_SetRenderTarget(accelerated, lib.backBuffer) != 0) return false;
  SDL_SetTextureScaleMode(lib.backBuffer, SDL_ScaleModeNearest);
  return true;
}

void closeDrawing() {
  Library& lib = library();
  clearTextCache();
  if (lib.backBuffer) SDL_DestroyTexture(lib.backBuffer);
  if (lib.renderer) SDL_DestroyRenderer(lib.renderer);
  if (lib.backSurface) SDL_FreeSurface(lib.backSurface);
  lib.backBuffer = nullptr;
  lib.renderer = nullptr;
  lib.backSurface = nullptr;
  lib.target = nullptr;
  lib.software = false;
}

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
  if (library().software) {
    library().clearPending = true;
    return;
  }
  SDL_SetRenderDrawBlendMode(detail::renderer(), SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(detail::renderer(), 0, 0, 0, 255);
  SDL_RenderClear(detail::renderer());
}

void flip() {
  if (!detail::ready()) return;
  detail::windowSystemUsed();
  if (library().software)
    detail::flipSoftware();
  else
    detail::flipAccelerated();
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
  detail::drawingAt(x1, y1, x2 - x1, y2 - y1);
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
  detail::settleClear();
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
  detail::windowSystemUsed();
  SDL_SetWindowSize(library().window, width, height);
  SDL_PumpEvents();
}

std::vector<std::uint32_t> readWindowPixels(int* width, int* height) {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  detail::Library& lib = library();
  if (detail::ready()) detail::windowSystemUsed();
  if (detail::ready() && lib.software) {
    detail::keepPictureFromWindow();
    if (SDL_Surface* window = SDL_GetWindowSurface(lib.window)) {
      w = window->w;
      h = window->h;
      pixels.assign(static_cast<std::size_t>(w) * h, 0);
      SDL_ConvertPixels(w, h, window->format->format, window->pixels, window->pitch, SDL_PIXELFORMAT_ARGB8888,
                        pixels.data(), w * 4);
      for (std::uint32_t& p : pixels) p |= 0xff000000u;
    }
  } else if (detail::ready()) {
    SDL_Renderer* r = lib.renderer;
    SDL_SetRenderTarget(r, nullptr);
    SDL_GetRendererOutputSize(r, &w, &h);
    pixels = readRect(SDL_Rect{0, 0, w, h});
    SDL_SetRenderTarget(r, lib.backBuffer);
  }
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}

}  // namespace lib::testing
