// Fuzzes the Ogg load: every input is written to a file, loaded as a sound
// the game would load it, played and mixed for a moment.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/library.h"
#include "platform/testing.h"

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
  return fuzz::mutateAndRepair(data, size, maxSize, seed, fuzz::repairOggChecksums);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InScratchFolder inScratch;
  static fuzz::PathPerLoad paths("sound", ".ogg");
  const int sound = lib::loadSound(paths.write(data, size).c_str(), 3, -1);
  if (sound == -1) return 0;
  paths.kept();
  lib::setNextPlayVolume(150, sound);
  if (lib::playSound(sound, lib::kPlayLoop, 0) != 0) __builtin_trap();
  lib::testing::mixFrames(2048);
  lib::stopSound(sound);
  return 0;
}
