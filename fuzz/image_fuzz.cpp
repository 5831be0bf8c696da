// Fuzzes the PNG load: every input is written to a file and loaded as an image
// the game would load it; a decoded image is drawn both ways.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/library.h"

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
  return fuzz::mutateAndRepair(data, size, maxSize, seed, fuzz::repairPngChecksums);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InScratchFolder inScratch;
  static fuzz::PathPerLoad paths("image", ".png");
  const int image = lib::loadImage(paths.write(data, size).c_str(), 0);
  if (image == -1) return 0;
  paths.kept();
  int width = 0, height = 0;
  if (lib::imageSize(image, &width, &height) != 0 || width <= 0 || height <= 0) __builtin_trap();
  lib::clearScreen();
  lib::drawImage(-width / 2, 10, image, 1);
  lib::drawImageMirrored(600, -height / 2, image, 1);
  return 0;
}
