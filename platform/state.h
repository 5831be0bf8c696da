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

struct Library {
  Settings settings;
  DrawState draw;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* backBuffer = nullptr;  // settings.width x settings.height
  bool ready = false;                 // init() succeeded
};

Library& library();

// True once init() has made the window, renderer and back buffer.
inline bool ready() { return library().ready; }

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

// Forgets the rasterised texts (after the font changes, or at shutdown).
void clearTextCache();

}  // namespace lib::detail
