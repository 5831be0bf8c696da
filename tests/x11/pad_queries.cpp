// The pad and key queries on a real X server, drawing in software: a key
// pressed or released between two queries of one frame is seen by the second
// query, with no message pump between them, also when a flip or another round
// trip to X has read X's connection since. And keys stay keys: SDL's text
// input is off after start-up and after the window gets the focus back. Run
// with DISPLAY set (tests/scripts/pad_x11.sh starts an X server); exits with 0
// when every check passes.
//
// With --input-method, under an input method that composes with the pad's
// letter keys (tests/scripts/e2e_x11.sh starts IBus typing hiragana, and
// checks that it composes): every pad key reaches the pad, also while SDL's
// text input is turned on.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "platform/library.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
  if (!ok) ++failures;
}

// The library's window, found by its title among the screen's windows.
Window findWindow(Display* display, const char* title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0) found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

// A key event sent to the window as a keyboard would, through another
// connection, and in the server's hands when this returns.
void sendKey(Display* display, Window window, KeySym key, bool press) {
  XEvent event{};
  event.xkey.type = press ? KeyPress : KeyRelease;
  event.xkey.display = display;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.time = CurrentTime;
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(display, key);
  XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
  XSync(display, False);
}

// Queries the pad again and again, as the queries of one long frame, until it
// shows `want` in `mask` (at most 2 s).
bool padShows(int mask, int want) {
  for (int i = 0; i < 400; ++i) {
    if ((lib::padState(lib::kPadFirstWithKeyboard) & mask) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool escapeShows(bool held) {
  for (int i = 0; i < 400; ++i) {
    if ((lib::keyHeld(lib::kKeyEscape) != 0) == held) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The library's own window, and its connection to X.
SDL_Window* libraryWindow() {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

Display* libraryDisplay() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* w = libraryWindow();
  return w && SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display : nullptr;
}

// Moves the keyboard focus (through the other connection) and pumps until the
// library's window has it (`focused`) or has lost it, at most 2 s.
bool focusMoves(Display* keyboard, Window to, bool focused) {
  XSetInputFocus(keyboard, to, RevertToPointerRoot, CurrentTime);
  XSync(keyboard, False);
  for (int i = 0; i < 400; ++i) {
    lib::pumpMessages();
    if ((SDL_GetKeyboardFocus() == libraryWindow()) == focused) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct PadKey {
  KeySym key;
  int bit;
};
const PadKey kPadKeys[] = {
    {XK_z, lib::kPadButton1}, {XK_x, lib::kPadButton2}, {XK_c, lib::kPadButton3}, {XK_a, lib::kPadButton4},
    {XK_s, lib::kPadButton5}, {XK_Left, lib::kPadLeft}, {XK_Up, lib::kPadUp},
};

// The queries of one frame, and the focus going and coming back.
void queriesOfAFrame(Display* keyboard, Window window, Display* own) {
  const int z = lib::kPadButton1;
  check(!SDL_IsTextInputActive(), "text input off after start-up");
  check(focusMoves(keyboard, window, true), "the window takes the focus");
  check(focusMoves(keyboard, DefaultRootWindow(keyboard), false), "the window loses the focus");
  check(focusMoves(keyboard, window, true), "the window takes the focus back");
  check(!SDL_IsTextInputActive(), "text input off after the focus came back");

  // A whole frame first, so that the queries after it start from a pump.
  lib::clearScreen();
  lib::flip();
  lib::pumpMessages();
  check(padShows(z, 0), "no key held after a frame");

  sendKey(keyboard, window, XK_z, true);
  check(padShows(z, z), "Z pressed after the frame's first query: a later query of the frame has it");
  sendKey(keyboard, window, XK_z, false);
  check(padShows(z, 0), "Z released between two queries: the second one has it up");

  sendKey(keyboard, window, XK_Escape, true);
  check(escapeShows(true), "Escape pressed between two key tests: the second one has it held");
  sendKey(keyboard, window, XK_Escape, false);
  check(escapeShows(false), "Escape released between two key tests");

  // The flip waits for X, and may take what X has sent into Xlib's hands.
  sendKey(keyboard, window, XK_z, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  lib::flip();
  check((lib::padState(lib::kPadFirstWithKeyboard) & z) == z, "Z pressed before a flip: the query after the flip has it");
  sendKey(keyboard, window, XK_z, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  lib::flip();
  check((lib::padState(lib::kPadFirstWithKeyboard) & z) == 0, "Z released before a flip: the query after it has it up");

  // A round trip to X on the library's connection reads what X sent before
  // its reply, past the connection itself: through Xlib (as SDL's own calls
  // do) into Xlib's queue; through XCB directly (as GL drivers do) into XCB's.
  struct RoundTrip {
    const char* through;
    void (*run)(Display*);
  };
  const RoundTrip roundTrips[] = {
      {"Xlib", [](Display* d) {
         Window focus;
         int revert;
         XGetInputFocus(d, &focus, &revert);
       }},
      {"XCB", [](Display* d) {
         xcb_connection_t* c = XGetXCBConnection(d);
         std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
       }},
  };
  for (const RoundTrip& trip : roundTrips) {
    char what[160];
    lib::flip();
    lib::pumpMessages();
    check(padShows(z, 0), "no key held after a frame");
    sendKey(keyboard, window, XK_z, true);
    trip.run(own);
    std::snprintf(what, sizeof what, "Z pressed, then a round trip through %s: the next query has it", trip.through);
    check((lib::padState(lib::kPadFirstWithKeyboard) & z) == z, what);
    sendKey(keyboard, window, XK_z, false);
    trip.run(own);
    std::snprintf(what, sizeof what, "Z released, then a round trip through %s: the next query has it up", trip.through);
    check((lib::padState(lib::kPadFirstWithKeyboard) & z) == 0, what);
  }
}

// Under an input method that composes with the pad's letters: every pad key
// reaches the pad, with SDL's text input off (as the library leaves it), and
// on (as a change of focus could turn it on again): the input method never
// sees the keys.
void underInputMethod(Display* keyboard, Window window) {
  check(!SDL_IsTextInputActive(), "text input off after start-up");
  check(focusMoves(keyboard, window, true), "the window takes the focus");
  for (const bool textInput : {false, true}) {
    if (textInput) SDL_StartTextInput();
    const char* during = textInput ? " (text input on)" : "";
    for (const PadKey& k : kPadKeys) {
      char what[120];
      sendKey(keyboard, window, k.key, true);
      std::snprintf(what, sizeof what, "%s pressed%s: the pad has it", XKeysymToString(k.key), during);
      check(padShows(k.bit, k.bit), what);
      sendKey(keyboard, window, k.key, false);
      std::snprintf(what, sizeof what, "%s released%s: the pad has it up", XKeysymToString(k.key), during);
      check(padShows(k.bit, 0), what);
    }
  }
  SDL_StopTextInput();
}

}  // namespace

int main(int argc, char** argv) {
  const bool inputMethod = argc > 1 && std::strcmp(argv[1], "--input-method") == 0;
  const char* title = "BEXO pad queries";
  lib::setWindowTitle(title);
  lib::setScreenMode(640, 480, 32, 60);
  if (lib::init() != 0) {
    std::printf("FAIL: no window\n");
    return 1;
  }
  lib::setLogOutput(0);
  Display* keyboard = XOpenDisplay(nullptr);
  Window window = 0;
  for (int i = 0; i < 200 && keyboard && !window; ++i) {
    window = findWindow(keyboard, title);
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!window) {
    std::printf("FAIL: the window is not on the screen\n");
    return 1;
  }
  Display* own = libraryDisplay();
  if (!own) {
    std::printf("FAIL: the library's window is not on X\n");
    return 1;
  }
  if (inputMethod)
    underInputMethod(keyboard, window);
  else
    queriesOfAFrame(keyboard, window, own);
  XCloseDisplay(keyboard);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
