// Fuzzes the Ogg load: every input is written to a file, loaded as a sound
// the game would load it, played and mixed for a moment.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/library.h"
#include "platform/testing.h"

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
  return fuzz::mutateAndRepair(data, size, maxSize, seed, fuzz::repairOggChecksums);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InScratchFolder inScratch;
  static int loaded = 0;
  const std::string path = "sound" + std::to_string(loaded) + ".ogg";
  fuzz::writeFile(path, data, size);
  const int sound = lib::loadSound(path.c_str(), 3, -1);
  if (sound == -1) return 0;
  ++loaded;
  lib::setNextPlayVolume(150, sound);
  if (lib::playSound(sound, lib::kPlayLoop, 0) != 0) __builtin_trap();
  lib::testing::mixFrames(2048);
  lib::stopSound(sound);
  return 0;
}
