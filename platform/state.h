// The library's own state shared by its parts (window, drawing, images, text).
// Only files in platform/ include this.
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <string>
#include <vector>

namespace lib::detail {

struct Settings {
  bool windowed = true;
  std::string title = "BEXO";
  bool resizable = false;
  bool scaleToWindow = true;
  int width = 640;
  int height = 480;
  double rateX = 1.0;
  double rateY = 1.0;
  bool logOn = true;
  int fontSize = 16;
};

// What the draws have in common: the brightness multiplying every colour and
// the blend mode with its opacity.
struct DrawState {
  Uint8 brightR = 255, brightG = 255, brightB = 255;
  bool alphaBlend = false;
  Uint8 opacity = 255;
};

// Two ways of drawing. Through an accelerated renderer (a real GPU): the
// picture is a target texture, copied into the window at every flip. In
// software: the picture is a surface that SDL's blitters draw into, the
// window's own while the window is at the picture's size (nothing to copy at
// the flip), else `backSurface`; `renderer` is then SDL's software renderer
// for that surface, used for what SDL only offers through a renderer (boxes,
// the clear, text and read-back). The window's surface is the video driver's
// framebuffer where it has one (X11); elsewhere (Wayland) SDL keeps it in
// memory and shows it through a texture of a renderer of its own.
struct Library {
  Settings settings;
  DrawState draw;
  SDL_Window* window = nullptr;
  bool software = false;
  SDL_Renderer* renderer = nullptr;    // draws into the picture
  SDL_Texture* backBuffer = nullptr;   // accelerated: settings.width x settings.height
  SDL_Surface* target = nullptr;       // software: the surface the picture is drawn into
  SDL_Surface* backSurface = nullptr;  // software: the picture while the window has another size
  bool clearPending = false;           // software: the picture is black before anything else touches it
  // Software: where the picture may hold anything but black, drawn since it
  // was last all black; `dirtyAll` when that is not known or is everywhere.
  std::vector<SDL_Rect> dirty;
  bool dirtyAll = true;
  bool ready = false;                  // init() succeeded
};

// The pixel format of the software picture (and of SDL's window surfaces on
// X11 and the dummy driver): 32 bits, no alpha.
constexpr Uint32 kSoftwareFormat = SDL_PIXELFORMAT_RGB888;

Library& library();

// True once init() has made the window, renderer and back buffer.
inline bool ready() { return library().ready; }

// Opens the drawing for the window made by init(): the renderer, chosen as
// the start-up log says, and the picture. False when nothing can draw.
bool openDrawing();
// Gives the drawing back (init() failing half-way).
void closeDrawing();

// Makes a clear that was left pending real. In software a clear only marks
// the picture black, and the fill waits for the next draw, where it blackens
// only what was drawn since the picture was last all black; an opaque image
// that covers it all (a background) saves the fill.
void settleClear();

// Every draw into the software picture says first where it draws, a w x h
// rectangle at (x, y): a pending clear is made real before it (or, when
// `opaque` and the rectangle holds the whole picture, left undone), and the
// rectangle is remembered for the next clear.
void drawingAt(int x, int y, int w, int h, bool opaque = false);

// True for the name of an OpenGL implementation that rasterises on the CPU
// (its GL_RENDERER string): drawing through it costs more than SDL's own
// software drawing.
bool isSoftwareRasterizer(const char* glRenderer);

// Prepares a texture for a draw: the brightness as colour modulation, and the
// opacity of alpha blending as alpha modulation. `ownTransparency` false draws
// the texture opaque while no alpha blending is in force.
void applyDrawState(SDL_Texture* texture, bool ownTransparency);

// Where a picture of width x height goes in an output of outWidth x outHeight:
// as large as fits with its shape kept, centred, bars around it.
SDL_Rect fitPicture(int outWidth, int outHeight, int width, int height);

// True when a w x h rectangle at (x, y) overlaps the back buffer. Draws that
// miss it are skipped, which also keeps far-off coordinates away from SDL's
// int arithmetic.
inline bool onTarget(int x, int y, int w, int h) {
  const Settings& s = library().settings;
  return x < s.width && y < s.height && static_cast<long long>(x) + w > 0 && static_cast<long long>(y) + h > 0;
}

// The number of live image and text-file handles.
int imageHandleCount();
int textFileHandleCount();

// Reads a whole file into `out`. False when it cannot be opened or read, or
// when it is larger than `limit` bytes.
bool readWholeFile(const char* path, std::vector<unsigned char>& out, std::size_t limit);

// Forgets the rasterised texts (after the font changes, when the renderer
// that holds them goes, or at shutdown).
void clearTextCache();

// Starts looking for the default font on a thread of its own, so that the
// search runs while the drawing, the sound and the assets are set up; the
// first text drawn waits for it.
void startFontSearch();

}  // namespace lib::detail
