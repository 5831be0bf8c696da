/* Reads the picture of a game window from the X server.
 *
 *   window_pixels WINDOW_ID count X1 Y1 X2 Y2 R G B TOLERANCE
 *     prints how many pixels of the rectangle X1 <= x < X2, Y1 <= y < Y2 of
 *     the 640 x 480 picture are within TOLERANCE of (R, G, B) on every channel.
 *     The picture is found in the window as the game scales it: as large as
 *     fits with its 4:3 kept, centred.
 *   window_pixels WINDOW_ID save FILE.ppm
 *     writes the whole window as a binary PPM (for a look after a failure). */
#include <X11/Xutil.h>
#include <string.h>

#include "x11_window.h"

static int channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  unsigned long value = (pixel & mask) >> shift;
  unsigned long max = mask >> shift;
  return (int)(value * 255 / max);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s WINDOW_ID count X1 Y1 X2 Y2 R G B TOLERANCE | save FILE.ppm\n", argv[0]);
    return 2;
  }
  Display* display = openDisplayOrExit();
  XWindowAttributes attributes;
  Window window = windowOrExit(display, argv[1], &attributes);
  const int width = attributes.width, height = attributes.height;
  XImage* image = XGetImage(display, window, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (!image) {
    fprintf(stderr, "cannot read the window (is it mapped?)\n");
    return 1;
  }
  int status = 0;
  if (strcmp(argv[2], "save") == 0 && argc == 4) {
    FILE* out = fopen(argv[3], "wb");
    if (!out) {
      perror(argv[3]);
      return 1;
    }
    fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        unsigned long p = XGetPixel(image, x, y);
        unsigned char rgb[3] = {(unsigned char)channel(p, image->red_mask),
                                (unsigned char)channel(p, image->green_mask),
                                (unsigned char)channel(p, image->blue_mask)};
        fwrite(rgb, 1, 3, out);
      }
    fclose(out);
  } else if (strcmp(argv[2], "count") == 0 && argc == 11) {
    int a[7];
    for (int i = 0; i < 7; ++i) a[i] = atoi(argv[3 + i]);
    const int tolerance = atoi(argv[10]);
    /* The picture's place in the window. */
    double scale = (double)width / 640.0;
    if ((double)height / 480.0 < scale) scale = (double)height / 480.0;
    const double left = (width - 640.0 * scale) / 2.0, top = (height - 480.0 * scale) / 2.0;
    long matches = 0;
    for (int py = a[1]; py < a[3]; ++py)
      for (int px = a[0]; px < a[2]; ++px) {
        const int x = (int)(left + (px + 0.5) * scale), y = (int)(top + (py + 0.5) * scale);
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        unsigned long p = XGetPixel(image, x, y);
        if (abs(channel(p, image->red_mask) - a[4]) <= tolerance &&
            abs(channel(p, image->green_mask) - a[5]) <= tolerance &&
            abs(channel(p, image->blue_mask) - a[6]) <= tolerance)
          ++matches;
      }
    printf("%ld\n", matches);
  } else {
    fprintf(stderr, "bad arguments\n");
    status = 2;
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return status;
}
