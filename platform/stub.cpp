// Placeholder implementation: every operation present, nothing drawn or played.
// Replaced by the SDL implementation.
#include <chrono>
#include <cstdarg>
#include <random>
#include <thread>

#include "platform/internal.h"
#include "platform/library.h"
#include "platform/testing.h"

namespace {
// The scripted mask is reported only while g_scriptedPad is set; unscriptPad leaves the mask as it
// was, and a later scriptPad overwrites it.
int g_pad = 0;
bool g_scriptedPad = false;
bool g_escape = false;
// While the clock is set, clockMs reads g_clock, and sleepMs advances it instead of waiting.
bool g_clockSet = false;
int g_clock = 0;
bool g_quit = false;
std::vector<int> g_sleeps;
// A fixed seed gives the same sequence on every run until seedRandom reseeds it.
std::mt19937 g_random(12345);
}  // namespace

namespace lib::detail {
void logLine(const char*, ...) {}
}  // namespace lib::detail

namespace lib {
void setWindowed(int) {}
void setWindowTitle(const char*) {}
void setResizable(int, int) {}
void setScreenMode(int, int, int, int) {}
void setWindowSizeRate(double, double) {}
int init() { return 0; }
void setLogOutput(int) {}
void setDrawTarget(int) {}
void setDefaultFontSize(int) {}
void setRunWhileInactive(int) {}
// g_quit is never cleared, so after requestQuit every later pump reports quit.
int pumpMessages() { return g_quit ? 1 : 0; }
int keyHeld(int key) { return key == kKeyEscape && g_escape ? 1 : 0; }
int padState(int) { return g_scriptedPad ? g_pad : 0; }
int clockMs() {
  // Masking to 31 bits keeps the result non-negative: a clock set to 0x80000005 reads as 5.
  if (g_clockSet) return g_clock & 0x7fffffff;
  using namespace std::chrono;
  return static_cast<int>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() & 0x7fffffff);
}
int randomInt(int n) {
  if (n <= 0) return 0;
  // The range is inclusive, giving n + 1 values: randomInt(3) yields 0 to 3.
  return std::uniform_int_distribution<int>(0, n)(g_random);
}
void sleepMs(int ms) {
  if (ms <= 0) return;
  // Every positive sleep is recorded, with a set clock or not, until takeSleeps swaps the list
  // out.
  g_sleeps.push_back(ms);
  if (g_clockSet) g_clock += ms;
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
void clearScreen() {}
void flip() {}
// Packs 0xRRGGBB without clamping: colour(255, 128, 0) is 0xff8000.
int colour(int r, int g, int b) { return (r << 16) | (g << 8) | b; }
void drawBox(int, int, int, int, int, int) {}
void setDrawBrightness(int, int, int) {}
void setBlendMode(int, int) {}
void drawText(int, int, const char*, int, int) {}
void drawFormattedText(int, int, int, const char*, ...) {}
int loadImage(const char*, int) { return -1; }
void drawImage(int, int, int, int) {}
void drawImageMirrored(int, int, int, int) {}
int imageSize(int, int*, int*) { return -1; }
int openTextFile(const char*, int) { return 0; }
int scanInt(int, int*) { return -1; }
void closeTextFile(int) {}
}  // namespace lib

namespace lib::testing {
void useHeadless() {}
void scriptPad(int mask) { g_scriptedPad = true; g_pad = mask; }
void unscriptPad() { g_scriptedPad = false; }
void scriptKey(int key, bool held) { if (key == kKeyEscape) g_escape = held; }
void setClock(int ms) { g_clockSet = true; g_clock = ms; }
void useRealClock() { g_clockSet = false; }
std::vector<int> takeSleeps() { std::vector<int> s; s.swap(g_sleeps); return s; }
void seedRandom(std::uint32_t seed) { g_random.seed(seed); }
void requestQuit() { g_quit = true; }
// An opaque black 640 x 480 picture, whatever screen mode was asked for.
std::vector<std::uint32_t> readPixels() { return std::vector<std::uint32_t>(640 * 480, 0xff000000u); }
std::uint32_t pixel(int, int) { return 0xff000000u; }
int handleCount() { return 0; }
}  // namespace lib::testing
