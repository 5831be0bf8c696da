// The library's test seam: run the library and the game headless, frame by
// frame, with a scripted pad, a settable clock and a seeded random source, and
// read back what was drawn and played. Only tests, tools and benchmarks use it.
#pragma once

#include <cstdint>
#include <vector>

namespace lib::testing {

// Call before lib::init(): SDL's dummy video driver with the software renderer
// and the dummy audio driver, so no display or sound card is needed.
void useHeadless();

// Pad: while scripted, padState() returns this mask and the devices are not read.
void scriptPad(int mask);
void unscriptPad();
// Keys for keyHeld() while scripted (only kKeyEscape is used by the game).
void scriptKey(int key, bool held);

// Clock: while set, clockMs() returns this value (masked to 31 bits) and sleepMs()
// advances it by the requested time instead of sleeping.
void setClock(int ms);
void useRealClock();
// The sleeps requested since the last call (ms values), then forgotten. Sleeps
// are kept only once useHeadless() or setClock() has been called.
std::vector<int> takeSleeps();

// Random: reseeds the library's random source.
void seedRandom(std::uint32_t seed);

// Quit: makes the next pumpMessages() report quit, as a closed window does
// (once: the call after it reports quit only if the window really closed).
void requestQuit();

// The back buffer as drawn so far this frame: 640 x 480 pixels, 0xAARRGGBB,
// row after row.
std::vector<std::uint32_t> readPixels();
std::uint32_t pixel(int x, int y);

// The window: resizes it (as a user dragging its border would), and reads back
// what the last flip showed in it, row after row, with its size (read before
// drawing more: in software, at the picture's size, drawing goes straight
// into the window).
void resizeWindow(int width, int height);
std::vector<std::uint32_t> readWindowPixels(int* width, int* height);

// The number of live image, sound and text-file handles.
int handleCount();

// Images: forgets which files have been loaded, so that the next load of any
// path reads its file again (a file written just after another was deleted
// can take over its inode, size and time stamp). Handles given out stay valid.
void forgetLoadedImages();

// Sound state.
struct BufferState {
  bool playing = false;
  bool looping = false;
  int volume = 0;            // the 0..255 volume taken when the buffer started
  float gain = 0.0f;         // the factor that volume mixes at
  long position = 0;         // frames played
};
struct SoundState {
  bool valid = false;
  bool streamed = false;
  long lengthFrames = 0;
  std::vector<BufferState> buffers;  // one entry for a streamed sound
  int nextBuffer = 0;                // index the next play call moves to
  int pendingVolume = 255;
};
SoundState soundState(int sound);

// Stops the audio device's callback for good (it plays silence from then on)
// and mixes `frames` stereo frames (44100 Hz, signed 16 bit) by hand,
// returning them interleaved. mixFrames(0) only stops the callback.
std::vector<std::int16_t> mixFrames(int frames);
// As mixFrames, but takes only what the decoder of streamed sounds has ready,
// as the device's callback does.
std::vector<std::int16_t> mixReadyFrames(int frames);
// Gives the mixing back to the device's callback.
void mixOnDevice();
// Holds the decoder of streamed sounds still, as a machine too busy to run it
// would, once it has done all it can (every stream's first frames decoded
// ahead, every playing stream's ring full); or lets it go again.
void holdDecoder(bool held);

}  // namespace lib::testing
