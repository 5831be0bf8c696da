// Settings, initialisation, the start-up log, the message pump, keys and pad,
// clock, random numbers and sleep; and the test seam's part of them.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/internal.h"
#include "platform/library.h"
#include "platform/pad.h"
#include "platform/state.h"
#include "platform/testing.h"

namespace lib::detail {

Library& library() {
  static Library instance;
  return instance;
}

void logLine(const char* fmt, ...) {
  if (!library().settings.logOn) return;
  char line[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  std::fprintf(stderr, "bexo: %s\n", line);
}

}  // namespace lib::detail

namespace {

using lib::detail::library;
using lib::detail::logLine;

// Input, clock and random state, with what the test seam scripts.
struct System {
  bool closed = false;            // the window was closed or the system asked to quit
  bool quitRequested = false;     // one quit report asked for by a test
  bool padScripted = false;
  int scriptedPad = 0;
  bool escapeScripted = false;
  SDL_GameController* controller = nullptr;
  bool controllersOn = false;     // the game-controller subsystem is running
#ifdef SDL_VIDEO_DRIVER_X11
  // X's connection when the window is on X11 (else null).
  Display* xDisplay = nullptr;
#endif
  // A flip or a window call of the test seam since the last pump of events:
  // the next query pumps whatever X looks like.
  bool windowTouched = true;
  bool clockSet = false;
  std::uint32_t clock = 0;
  bool recordSleeps = false;
  std::vector<int> sleeps;
  std::mt19937 random{std::random_device{}()};
};

System& sys() {
  static System instance;
  return instance;
}

constexpr std::uint32_t kClockMask = 0x7fffffffu;

// The first attached game controller, opened on demand, so that pads plugged
// in or pulled out while the game runs are picked up.
SDL_GameController* firstController() {
  System& s = sys();
  if (!s.controllersOn) return nullptr;
  if (s.controller && !SDL_GameControllerGetAttached(s.controller)) {
    SDL_GameControllerClose(s.controller);
    s.controller = nullptr;
  }
  if (!s.controller) {
    for (int i = 0, n = SDL_NumJoysticks(); i < n && !s.controller; ++i)
      if (SDL_IsGameController(i)) s.controller = SDL_GameControllerOpen(i);
    if (s.controller) SDL_JoystickUpdate();  // read before its buttons are asked
  }
  return s.controller;
}

// True when X certainly has nothing new for the window. What X sends lands
// first on the connection, then in XCB's queue when anything (Xlib's round
// trips, or a library that talks to XCB itself) reads the connection, and
// Xlib's round trips move it on into Xlib's queue before they return; a poll
// of the connection sees none of what was read. Asking Xlib for its events
// once it has read what is waiting looks in all three places, with one read
// of the connection that finds nothing when X is quiet. Drawing in software
// only: the accelerated renderers' own traffic with X is theirs to read.
bool xQuiet() {
#ifdef SDL_VIDEO_DRIVER_X11
  const System& s = sys();
  if (!s.xDisplay || s.windowTouched || !library().software) return false;
  return XEventsQueued(s.xDisplay, QueuedAfterReading) == 0;
#else
  return false;
#endif
}

// Brings the keyboard state up to everything the window system has reported.
// SDL learns of keys only by pumping its events, and a pump asks X several
// times over even when nothing happened; when X certainly has nothing new,
// the state is already current and the pump is left out.
void refreshKeyboard() {
  if (xQuiet()) return;
  SDL_PumpEvents();
  sys().windowTouched = false;
}

// Reads the open game controller anew. SDL's pump leaves controllers to us
// (SDL_HINT_AUTO_UPDATE_JOYSTICKS): an open one is read at every pad query;
// controllers plugged in or pulled out while none is open are looked for once
// a frame, at the message pump (refreshAllControllers).
void refreshControllers() {
  if (sys().controller) SDL_JoystickUpdate();
}

void refreshAllControllers() {
  if (sys().controllersOn) SDL_JoystickUpdate();
}

// Finds X's connection behind the window, when there is one.
void findWindowSystem(SDL_Window* window) {
  System& s = sys();
  s.windowTouched = true;
#ifdef SDL_VIDEO_DRIVER_X11
  s.xDisplay = nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    s.xDisplay = info.info.x11.display;
#else
  (void)window;
#endif
}

int controllerBits() {
  SDL_GameController* c = firstController();
  if (!c) return 0;
  auto button = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
  lib::detail::ControllerReading r;
  r.dpadUp = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
  r.dpadDown = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  r.dpadLeft = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  r.dpadRight = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  r.south = button(SDL_CONTROLLER_BUTTON_A);
  r.east = button(SDL_CONTROLLER_BUTTON_B);
  r.west = button(SDL_CONTROLLER_BUTTON_X);
  r.north = button(SDL_CONTROLLER_BUTTON_Y);
  r.leftShoulder = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  r.stickX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  r.stickY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
  return lib::detail::controllerPadBits(r);
}

// Undoes a half-finished init so that a later call can try again.
int failInit(const char* what) {
  std::fprintf(stderr, "bexo: %s: %s\n", what, SDL_GetError());
  lib::detail::Library& lib = library();
  lib::detail::closeDrawing();
  if (lib.window) SDL_DestroyWindow(lib.window);
  lib.window = nullptr;
  sys().controllersOn = false;
  findWindowSystem(nullptr);
  SDL_Quit();
  return -1;
}

// False when SDL found no display and fell back on its own to a driver that
// draws nowhere; those drivers count only when asked for by name (as the
// tests do).
bool displayChosen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return asked && SDL_strcasestr(asked, driver) != nullptr;
}

// What the variables that name the desktop's display say (null when not
// set), for a player whose game found no desktop.
std::string desktopVariables(const char* x11, const char* wayland) {
  const bool haveX11 = x11 && *x11, haveWayland = wayland && *wayland;
  if (!haveX11 && !haveWayland) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  std::string named = haveX11 ? std::string("DISPLAY=") + x11 : std::string();
  if (haveWayland) named += (haveX11 ? " nor WAYLAND_DISPLAY=" : "WAYLAND_DISPLAY=") + std::string(wayland);
  return named + " could not be reached";
}

int scaled(int size, double rate) {
  double v = size * rate;
  if (!(v >= 1.0)) return size;  // also catches NaN
  return v > 16384.0 ? 16384 : static_cast<int>(v + 0.5);
}

}  // namespace

namespace lib::detail {

void windowSystemUsed() { sys().windowTouched = true; }

bool busLaunchHopeless(const char* address, const char* runtimeDir, const std::string& dirs) {
  if (address) return false;
  if (runtimeDir && access((std::string(runtimeDir) + "/bus").c_str(), F_OK) == 0) return false;
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = end > at ? dirs.substr(at, end - at) : ".";  // an empty entry is the working folder
    if (access((dir + "/dbus-launch").c_str(), X_OK) == 0) return false;
    at = end + 1;
  }
  return true;
}

bool x11Ahead(const char* videoDriver, const char* display) {
  if (videoDriver && *videoDriver) {
    const char* end = std::strchr(videoDriver, ',');
    const std::size_t length = end ? static_cast<std::size_t>(end - videoDriver) : std::strlen(videoDriver);
    return length == 3 && SDL_strncasecmp(videoDriver, "x11", 3) == 0;
  }
  return display && *display;
}

}  // namespace lib::detail

namespace lib {

void setWindowed(int windowed) { library().settings.windowed = windowed != 0; }

void setWindowTitle(const char* title) {
  if (title) library().settings.title = title;
}

void setResizable(int resizable, int scaleToWindow) {
  library().settings.resizable = resizable != 0;
  library().settings.scaleToWindow = scaleToWindow != 0;
}

void setScreenMode(int width, int height, int, int) {
  if (detail::ready() || width < 1 || height < 1 || width > 8192 || height > 8192) return;
  library().settings.width = width;
  library().settings.height = height;
}

void setWindowSizeRate(double rateX, double rateY) {
  library().settings.rateX = rateX;
  library().settings.rateY = rateY < 0 ? rateX : rateY;
}

int init() {
  detail::Library& lib = library();
  if (lib.ready) {
    detail::startAudio();  // a sound device that could not be opened before is tried again
    return 0;
  }
  const detail::Settings& set = lib.settings;
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Controllers are read at the pad queries and the message pump, not at
  // every pump of events (refreshControllers, refreshAllControllers).
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  // The title also names the window's class (what window managers group by).
  SDL_SetHint(SDL_HINT_APP_NAME, set.title.c_str());
  setenv("SDL_VIDEO_X11_WMCLASS", set.title.c_str(), 0);
  // Xlib's input method reads the whole table of compose sequences when SDL
  // opens it, in SDL_Init (a large share of the start-up, and half a megabyte
  // kept); the game takes no text, only keys, so the table is an empty one,
  // unless the player names one. Only for X11: Wayland's keyboard library
  // reads the same variable and complains of an empty file.
  if (detail::x11Ahead(getenv("SDL_VIDEODRIVER"), getenv("DISPLAY"))) setenv("XCOMPOSEFILE", "/dev/null", 0);
  // The game takes keys, never text, and an input method that composes
  // (typing kana, it keeps z, x, c, a and s for the word it builds) must not
  // take them from the game. Where the Wayland compositor has no text input
  // of its own (weston), SDL hands every key over D-Bus to IBus or Fcitx
  // itself, with its text input on or off, and a key the input method keeps
  // never reaches the keyboard state. So SDL is kept from finding either: any
  // module but Fcitx's sends it to IBus (and not to Fcitx, which XMODIFIERS
  // may name), and IBUS_ADDRESS, which SDL takes for the name of the file that
  // holds IBus's address, names a file that holds none. Whatever the player
  // set: an input method has nothing to give the game.
  setenv("SDL_IM_MODULE", "ibus", 1);
  setenv("IBUS_ADDRESS", "/dev/null", 1);
  // SDL asks D-Bus for the session bus (for the screen saver and input
  // methods). Where there is none to find, D-Bus forks to run dbus-launch
  // (from its own folder, then the PATH), which is not there either; an
  // address of a kind D-Bus does not know fails the same way without the fork.
  const char* path = getenv("PATH");
  if (detail::busLaunchHopeless(getenv("DBUS_SESSION_BUS_ADDRESS"), getenv("XDG_RUNTIME_DIR"),
                                std::string("/usr/bin:") + (path ? path : "")))
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return failInit("cannot start the video system");
  // SDL starts its text input with the video; while it is on, a compositor's
  // own text input (GNOME's, KDE's, sway's) takes the keys for the input
  // method behind it, and X's keys also yield text. Off, it stays off: SDL
  // turns it back on at a change of focus only while it is on.
  SDL_StopTextInput();
  if (!displayChosen()) {
    SDL_SetError("start BEXO from a desktop session (%s); SDL fell back to its '%s' driver",
                 desktopVariables(getenv("DISPLAY"), getenv("WAYLAND_DISPLAY")).c_str(), SDL_GetCurrentVideoDriver());
    return failInit("no desktop to open a window on");
  }
  SDL_version v;
  SDL_GetVersion(&v);
  logLine("SDL %d.%d.%d, video driver %s", v.major, v.minor, v.patch, SDL_GetCurrentVideoDriver());

  Uint32 flags = SDL_WINDOW_SHOWN;
  if (set.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!set.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  lib.window = SDL_CreateWindow(set.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                scaled(set.width, set.rateX), scaled(set.height, set.rateY), flags);
  if (!lib.window) return failInit("cannot open a window");
  findWindowSystem(lib.window);
  // Only now does the game's first thread of its own start. The font search
  // reads the environment and depends on the locale (through fontconfig),
  // and until here both change: above, and inside SDL (X11's keyboard set-up
  // sets the locale and restores it; Wayland drops a variable as the window
  // is shown). A variable added or dropped moves the whole environment, which
  // a reading on another thread could meet half-moved.
  detail::startFontSearch();

  if (!detail::openDrawing()) return failInit("cannot draw into the window");
  lib.draw = detail::DrawState{};
  lib.ready = true;
  clearScreen();

  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
    sys().controllersOn = true;
  else
    logLine("no game controllers: %s", SDL_GetError());
  if (TTF_Init() != 0) logLine("no text: %s", TTF_GetError());
  detail::startAudio();  // says itself when the game runs silent
  return 0;
}

void setLogOutput(int on) { library().settings.logOn = on != 0; }

void setDrawTarget(int) {}  // the back buffer is the only target

void setRunWhileInactive(int) {}  // the library never pauses for the focus

int pumpMessages() {
  System& s = sys();
  if (detail::ready()) {
    refreshAllControllers();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) s.closed = true;
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) s.closed = true;
    }
    s.windowTouched = false;
  }
  if (s.quitRequested) {
    s.quitRequested = false;
    return 1;
  }
  return s.closed ? 1 : 0;
}

int keyHeld(int key) {
  if (key != kKeyEscape) return 0;
  if (sys().escapeScripted) return 1;
  if (!detail::ready()) return 0;
  refreshKeyboard();
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  return SDL_SCANCODE_ESCAPE < count && keys[SDL_SCANCODE_ESCAPE] ? 1 : 0;
}

int padState(int which) {
  System& s = sys();
  if (s.padScripted) return s.scriptedPad;
  if (!detail::ready()) return 0;
  int bits = 0;
  if (which & 0x1000) {
    refreshKeyboard();
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    bits |= detail::keyboardPadBits(keys, count);
  }
  if ((which & 0xfff) == 1) {
    refreshControllers();
    bits |= controllerBits();
  }
  return bits;
}

int clockMs() {
  System& s = sys();
  if (s.clockSet) return static_cast<int>(s.clock & kClockMask);
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<int>(static_cast<std::uint64_t>(ms) & kClockMask);
}

int randomInt(int n) {
  if (n <= 0) return 0;
  // Rejection sampling: draws from the top incomplete block of 2^32 are
  // thrown away, so every value of 0..n is equally likely.
  const std::uint64_t range = static_cast<std::uint64_t>(n) + 1;
  const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % range);
  std::uint64_t draw;
  do draw = sys().random();
  while (draw >= limit);
  return static_cast<int>(draw % range);
}

void sleepMs(int ms) {
  if (ms <= 0) return;
  System& s = sys();
  if (s.recordSleeps) s.sleeps.push_back(ms);
  if (s.clockSet)
    s.clock += static_cast<std::uint32_t>(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace lib

namespace lib::testing {

void useHeadless() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  sys().recordSleeps = true;
}

void scriptPad(int mask) {
  sys().padScripted = true;
  sys().scriptedPad = mask;
}

void unscriptPad() { sys().padScripted = false; }

void scriptKey(int key, bool held) {
  if (key == kKeyEscape) sys().escapeScripted = held;
}

void setClock(int ms) {
  sys().clockSet = true;
  sys().recordSleeps = true;
  sys().clock = static_cast<std::uint32_t>(ms);
}

void useRealClock() { sys().clockSet = false; }

std::vector<int> takeSleeps() {
  std::vector<int> taken;
  taken.swap(sys().sleeps);
  return taken;
}

void seedRandom(std::uint32_t seed) { sys().random.seed(seed); }

void requestQuit() { sys().quitRequested = true; }

int handleCount() {
  return detail::imageHandleCount() + detail::textFileHandleCount() + detail::soundHandleCount();
}

}  // namespace lib::testing
