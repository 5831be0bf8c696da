// Text in the default font: a Japanese-capable face found through fontconfig,
// rendered with SDL_ttf. Each text is rasterised once and kept in a bounded
// cache, so a text drawn every frame costs one copy.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstdarg>
#include <cstdio>
#include <future>
#include <list>
#include <string>
#include <unordered_map>

#include "platform/internal.h"
#include "platform/library.h"
#include "platform/state.h"

namespace lib::detail {

namespace {

// Once this many texts are cached, rendering a new one destroys the least recently used texture
// before the new one is added.
constexpr std::size_t kTextCacheSize = 256;
constexpr FcChar32 kYen = 0x5186;  // 円, which the yen counter draws

// The index picks the face inside a file that holds several, and is passed to TTF_OpenFontIndex.
struct FontFile {
  std::string path;
  int index = 0;
};

// The first font fontconfig offers for Japanese that really holds 円.
FontFile findJapaneseFont() {
  FontFile found;
  if (!FcInit()) return found;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) {
    FcFini();
    return found;
  }
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // Fonts come sorted from closest to the Japanese pattern down, untrimmed, so each candidate is
  // tried in turn until the first one that fits.
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  for (int i = 0; fonts && i < fonts->nfont && found.path.empty(); ++i) {
    FcPattern* font = fonts->fonts[i];
    FcChar8* file = nullptr;
    FcCharSet* chars = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    // A font that reports no character set is accepted; only a font whose set lacks 円 is skipped.
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch && !FcCharSetHasChar(chars, kYen))
      continue;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    found.path = reinterpret_cast<const char*>(file);
    found.index = index;
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcPatternDestroy(pattern);
  FcFini();  // only the file name was needed: give fontconfig's caches back
  return found;
}

struct RenderedText {
  SDL_Texture* texture;
  int width;
  int height;
};

// Shared by currentFont, rendered, startFontSearch and clearTextCache. Once searched is set, the
// search's result is kept even when empty, so a missing font is not searched for again.
struct Text {
  bool searched = false;
  std::future<FontFile> search;  // started by init once the window is open
  FontFile file;
  TTF_Font* font = nullptr;
  int fontSize = 0;
  // Most recently used first; the map points into the list.
  std::list<std::pair<std::string, RenderedText>> cache;
  std::unordered_map<std::string, std::list<std::pair<std::string, RenderedText>>::iterator> index;
};

Text& text() {
  static Text instance;
  return instance;
}

// A new size closes the old font and empties the cache, since its textures were rasterised at the
// old size. Before SDL_ttf is initialised it returns nullptr without searching, so the search
// waits until then.
TTF_Font* currentFont() {
  Text& t = text();
  const int size = library().settings.fontSize;
  if (t.font && t.fontSize == size) return t.font;
  if (t.font) {
    TTF_CloseFont(t.font);
    t.font = nullptr;
    clearTextCache();
  }
  if (!TTF_WasInit()) return nullptr;
  if (!t.searched) {
    t.searched = true;
    // Takes the background search's result, waiting for it if it is still running; without one,
    // searches on this thread.
    t.file = t.search.valid() ? t.search.get() : findJapaneseFont();
    if (t.file.path.empty()) logLine("no Japanese font found: texts are not drawn");
    else logLine("font %s", t.file.path.c_str());
  }
  if (t.file.path.empty()) return nullptr;
  t.font = TTF_OpenFontIndex(t.file.path.c_str(), size, t.file.index);
  t.fontSize = size;
  if (!t.font) logLine("font %s: %s", t.file.path.c_str(), TTF_GetError());
  return t.font;
}

const RenderedText* rendered(const char* s, int colourValue) {
  Text& t = text();
  TTF_Font* font = currentFont();  // first: a new size empties the cache
  if (!font) return nullptr;
  // Only the colour's low 24 bits enter the key, because alpha is always 255: colour 0xff0000 with
  // "abc" gives "16711680:abc".
  std::string key = std::to_string(colourValue & 0xffffff) + ':' + s;
  auto hit = t.index.find(key);
  if (hit != t.index.end()) {
    // splice moves the entry to the front without invalidating the iterator the map holds.
    t.cache.splice(t.cache.begin(), t.cache, hit->second);
    return &hit->second->second;
  }
  SDL_Color colour{static_cast<Uint8>((colourValue >> 16) & 0xff), static_cast<Uint8>((colourValue >> 8) & 0xff),
                   static_cast<Uint8>(colourValue & 0xff), 255};
  SDL_Surface* surface = TTF_RenderUTF8_Blended(font, s, colour);
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(library().renderer, surface);
  const int width = surface->w, height = surface->h;
  SDL_FreeSurface(surface);
  if (!texture) return nullptr;
  if (t.cache.size() >= kTextCacheSize) {
    SDL_DestroyTexture(t.cache.back().second.texture);
    t.index.erase(t.cache.back().first);
    t.cache.pop_back();
  }
  t.cache.emplace_front(key, RenderedText{texture, width, height});
  // The key was copied into the list just above, so it can be moved into the map here.
  t.index.emplace(std::move(key), t.cache.begin());
  return &t.cache.front().second;
}

}  // namespace

void startFontSearch() {
  Text& t = text();
  // Does nothing once the font has been searched for or a search is already under way.
  if (!t.searched && !t.search.valid()) t.search = std::async(std::launch::async, findJapaneseFont);
}

void clearTextCache() {
  Text& t = text();
  for (auto& entry : t.cache) SDL_DestroyTexture(entry.second.texture);
  t.cache.clear();
  t.index.clear();
}

}  // namespace lib::detail

namespace lib {

void setDefaultFontSize(int size) {
  // Sizes outside 1..512 are ignored and the previous size is kept; the new size is applied at the
  // next draw, in currentFont.
  if (size > 0 && size <= 512) detail::library().settings.fontSize = size;
}

void drawText(int x, int y, const char* s, int colourValue, int) {
  if (!detail::ready() || !s || !*s) return;
  const detail::RenderedText* r = detail::rendered(s, colourValue);
  // drawingAt records the drawn area, so that in software a pending clear is settled first and the
  // next clear covers this text.
  if (!r || !detail::onTarget(x, y, r->width, r->height)) return;
  detail::drawingAt(x, y, r->width, r->height);
  // true: the glyphs' own alpha edges always blend, even when alpha blending is off.
  detail::applyDrawState(r->texture, true);
  SDL_Rect dest{x, y, r->width, r->height};
  SDL_RenderCopy(detail::library().renderer, r->texture, nullptr, &dest);
}

void drawFormattedText(int x, int y, int colourValue, const char* format, ...) {
  if (!detail::ready() || !format) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  // Output longer than 1023 bytes is cut short; vsnprintf still ends the line with a terminator.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  drawText(x, y, line, colourValue, 0);
}

}  // namespace lib
