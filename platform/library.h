// BEXO's game library: everything the game needs from the machine, by role.
//
// The game includes this header and nothing of SDL. Handles are ints: -1 means
// "nothing" (a failed load), and every operation given -1 does nothing.
// Everything runs on the game's one thread. The library's own threads are the
// audio device's mixing callback and the decoder of streamed sounds, which no
// call of the game ever waits for, and the font lookup started by init().
#pragma once

namespace lib {

// ---- window settings (before init) --------------------------------------
void setWindowed(int windowed);                 // 1: a window, not full screen
void setWindowTitle(const char* title);         // caption of the window
void setResizable(int resizable, int scaleToWindow);  // picture scales with the window
void setScreenMode(int width, int height, int colourBits, int refreshRate);
void setWindowSizeRate(double rateX, double rateY);   // rateY < 0: same as rateX

// ---- initialisation and settings after it -------------------------------
int init();                                     // 0 success, -1 failure (no window)
void setLogOutput(int on);                      // start-up log to stderr until switched off
constexpr int kBackBuffer = -2;
void setDrawTarget(int target);                 // kBackBuffer
void setDefaultFontSize(int size);
void setRunWhileInactive(int on);

// ---- message pump, keys, pad --------------------------------------------
int pumpMessages();                             // 0 go on; non-zero: quit (window closed, ...)
constexpr int kKeyEscape = 1;
int keyHeld(int key);                           // non-zero while the key is held

// Pad state bits (keyboard combined with the first game controller).
constexpr int kPadDown = 1 << 0, kPadLeft = 1 << 1, kPadRight = 1 << 2, kPadUp = 1 << 3;
constexpr int kPadButton1 = 1 << 4, kPadButton2 = 1 << 5, kPadButton3 = 1 << 6,
              kPadButton4 = 1 << 7, kPadButton5 = 1 << 8;
constexpr int kPadFirstWithKeyboard = 0x1001;
int padState(int which);                        // read anew at every call

// ---- clock, random, sleep -------------------------------------------------
int clockMs();                                  // milliseconds, 31 bits (wraps to 0 after 2^31 - 1)
int randomInt(int n);                           // uniform in 0..n inclusive (n <= 0 gives 0)
void sleepMs(int ms);                           // the operating system's sleep; ms <= 0 returns at once

// ---- drawing ----------------------------------------------------------------
void clearScreen();                             // whole target black; brightness does not apply
void flip();                                    // show the back buffer (vertical sync requested)
int colour(int r, int g, int b);                // colour value for boxes and text
void drawBox(int x1, int y1, int x2, int y2, int colour, int filled);  // x1 <= x < x2, y1 <= y < y2
void setDrawBrightness(int r, int g, int b);    // multiplies images, boxes and text drawn later
constexpr int kBlendNone = 0, kBlendAlpha = 1;
void setBlendMode(int mode, int opacity);       // kBlendAlpha: opacity 0..255 multiplies each draw
void drawText(int x, int y, const char* text, int colour, int edge);  // UTF-8, default font
void drawFormattedText(int x, int y, int colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// ---- images -----------------------------------------------------------------
// PNG; -1 when missing or undecodable. Loading a file that is already loaded,
// unchanged, by whatever path, gives the same handle back. An image without
// alpha has the pixels that are pure black in the file left out.
int loadImage(const char* path, int flags);
void drawImage(int x, int y, int image, int transparent);          // own size, top-left at (x, y)
void drawImageMirrored(int x, int y, int image, int transparent);  // mirrored left to right
int imageSize(int image, int* width, int* height);                 // 0, or -1 for a bad handle

// ---- sound ------------------------------------------------------------------
// Ogg Vorbis with `buffers` playback buffers (3 for the game); sounds longer
// than 180 s or with LOOPSTART/LOOPLENGTH tags are streamed as one stream.
int loadSound(const char* path, int buffers, int unused);
constexpr int kPlayOnce = 1, kPlayLoop = 3;
int playSound(int sound, int type, int restart);  // 0, or -1 for a bad handle
void setNextPlayVolume(int volume, int sound);    // 0..255, taken by the next buffer that starts
void stopSound(int sound);                        // stops all of the sound's buffers

// ---- folders ------------------------------------------------------------------
// 1 when `folder` (relative to the working directory) is a folder. Otherwise 0,
// after one line on standard error, whatever the log-output setting, that
// names the folder by its absolute path and says that `what` were not found
// there, and why (no such folder, not a folder, ...).
int checkFolder(const char* folder, const char* what);

// ---- text files ---------------------------------------------------------------
int openTextFile(const char* path, int mode);     // file handle, 0 on failure
// Reads one decimal int ("%d": spaces, tabs, carriage returns and line feeds,
// an optional sign, digits). At end of file, with handle 0, or at a character
// that cannot begin a number (which stays unread; a vertical tab or form feed
// is one) it reads nothing and leaves *dest unchanged. A sign with no digit
// after it is such a character too (reading stays at the sign). A value beyond
// the range of int is stored as INT_MAX or INT_MIN, all its digits read.
// Returns 1 when a value was stored, 0 when not, -1 at end of file or with a
// bad handle.
int scanInt(int file, int* dest);
void closeTextFile(int file);

}  // namespace lib
