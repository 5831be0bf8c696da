// Fuzzes the stage file: every input becomes set/stageData/stage1.txt, is
// scanned the way a stage load scans it, then loaded into a new Stage that
// plays a few frames with the player walking, jumping and firing.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"
#include "platform/testing.h"

namespace {

// The scan rules: a stop at a character that cannot begin a number is for
// good, end of file stays end of file, and every stored value consumed input.
void scanWholeFile(std::size_t size) {
  const int file = lib::openTextFile("set/stageData/stage1.txt", 0);
  if (file == 0) __builtin_trap();
  std::size_t stored = 0;
  int last = 1;
  for (int i = 0; i < 4000; ++i) {
    int value = 12345;
    const int result = lib::scanInt(file, &value);
    if (result == 1) {
      if (last != 1 || ++stored > size) __builtin_trap();
    } else {
      if (value != 12345 || result < -1 || result > 0) __builtin_trap();
      if (last != 1 && result != last) __builtin_trap();
    }
    last = result;
  }
  lib::closeTextFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InScratchFolder inScratch;
  fuzz::writeFile("set/stageData/stage1.txt", data, size);
  scanWholeFile(size);

  resetRunState();
  lib::testing::seedRandom(1);
  auto stage = std::make_unique<Stage>();
  stage->loadStage("stageData", "1");
  static const int kPads[] = {lib::kPadRight | lib::kPadButton3, lib::kPadRight | lib::kPadButton1,
                              lib::kPadLeft | lib::kPadUp | lib::kPadButton3,
                              lib::kPadDown | lib::kPadButton5 | lib::kPadButton3};
  for (int frame = 0; frame < 8; ++frame) {
    lib::testing::scriptPad(kPads[frame % 4]);
    lib::clearScreen();
    if (stage->playFrame() != 1) break;
  }
  lib::testing::unscriptPad();
  return 0;
}
