// The pad and key queries on a real X server, drawing in software: a key
// pressed or released between two queries of one frame is seen by the second
// query, with no message pump between them, also when a flip has read X's
// connection since. Run with DISPLAY set (tests/scripts/pad_x11.sh starts an
// X server); exits with 0 when every check passes.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace

int main() {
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
  const int z = lib::kPadButton1;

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

  XCloseDisplay(keyboard);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
