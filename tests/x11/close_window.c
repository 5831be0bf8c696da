/* Asks a window to close the way a window manager does: a WM_PROTOCOLS client
 * message carrying WM_DELETE_WINDOW (xdotool's windowclose destroys the window
 * instead). Usage: close_window WINDOW_ID */
#include "x11_window.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s WINDOW_ID\n", argv[0]);
    return 2;
  }
  Display* display = openDisplayOrExit();
  XWindowAttributes attributes;
  Window window = windowOrExit(display, argv[1], &attributes);
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
