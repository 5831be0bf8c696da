/* What both X11 helpers begin with: the display and the window named on the
 * command line (a decimal or 0x hexadecimal id). Exits with 1 when either is
 * missing. */
#pragma once

#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

static Display* openDisplayOrExit(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    exit(1);
  }
  return display;
}

static Window windowOrExit(Display* display, const char* id, XWindowAttributes* attributes) {
  Window window = (Window)strtoul(id, NULL, 0);
  if (!XGetWindowAttributes(display, window, attributes)) {
    fprintf(stderr, "no such window: %s\n", id);
    exit(1);
  }
  return window;
}
