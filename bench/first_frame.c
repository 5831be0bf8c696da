/* Starts a program and times it to its first picture on an X screen.
 *
 *   first_frame FOLDER PROGRAM
 *
 * Runs PROGRAM with FOLDER as its working directory, then reads the whole
 * screen (the root window, which shows every mapped window) every 2 ms until a
 * pixel is not black. Prints "PID SECONDS": the program's process id and the
 * time from just before its exec to that capture, then exits and leaves the
 * program running. The screen must start black (Xvfb -br). Exits with 1 when
 * the program ends first or nothing shows within 10 s. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static int anyLit(XImage* image) {
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      if (XGetPixel(image, x, y) & (image->red_mask | image->green_mask | image->blue_mask)) return 1;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FOLDER PROGRAM\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XWindowAttributes screen;
  XGetWindowAttributes(display, root, &screen);

  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    /* Its output goes to standard error, so that whoever reads this
     * program's standard output is not kept waiting by the program. */
    dup2(2, 1);
    if (chdir(argv[1]) != 0) _exit(127);
    execl(argv[2], argv[2], (char*)NULL);
    _exit(127);
  }
  if (child < 0) return 1;
  const struct timespec pause = {0, 2000000};
  while (now() - start < 10.0) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      fprintf(stderr, "the program ended before it showed anything\n");
      return 1;
    }
    XImage* image =
        XGetImage(display, root, 0, 0, (unsigned)screen.width, (unsigned)screen.height, AllPlanes, ZPixmap);
    const double seen = now();
    if (image) {
      const int lit = anyLit(image);
      XDestroyImage(image);
      if (lit) {
        printf("%d %.3f\n", (int)child, seen - start);
        return 0;
      }
    }
    nanosleep(&pause, NULL);
  }
  fprintf(stderr, "nothing showed within 10 s\n");
  kill(child, SIGKILL);
  return 1;
}
