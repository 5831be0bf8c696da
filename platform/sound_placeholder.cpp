// Stand-in for the sound part of the library until the mixer lands: every
// sound operation present, nothing played. The definitions are weak so that
// the real ones replace them when both are linked.
#include "platform/internal.h"
#include "platform/library.h"
#include "platform/testing.h"

#define BEXO_WEAK __attribute__((weak))

namespace lib::detail {
BEXO_WEAK bool startAudio() { return false; }
BEXO_WEAK int soundHandleCount() { return 0; }
}  // namespace lib::detail

namespace lib {
BEXO_WEAK int loadSound(const char*, int, int) { return -1; }
BEXO_WEAK int playSound(int, int, int) { return -1; }
BEXO_WEAK void setNextPlayVolume(int, int) {}
BEXO_WEAK void stopSound(int) {}
}  // namespace lib

namespace lib::testing {
BEXO_WEAK SoundState soundState(int) { return {}; }
BEXO_WEAK std::vector<std::int16_t> mixFrames(int frames) {
  return std::vector<std::int16_t>(2 * (frames > 0 ? frames : 0), 0);
}
}  // namespace lib::testing
