// What the fuzz targets share: a scratch folder to write inputs into,
// the headless library, and checksum repair so that mutated PNG and Ogg files
// get past the checksums into the decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// While it lives, the working folder is a scratch folder of the process's
// own in the build folder (build/fuzz/fuzz-scratch/run-*, made at the first
// use and removed at exit); the folder before comes back at its end, so that
// libFuzzer's relative paths keep working. The first use also starts the
// library headless.
class InScratchFolder {
 public:
  InScratchFolder();
  ~InScratchFolder();
  InScratchFolder(const InScratchFolder&) = delete;
  InScratchFolder& operator=(const InScratchFolder&) = delete;

 private:
  std::string previous_;
};

// Files for loads that the library keeps by path: each load that succeeds
// needs a path of its own, while after a failed one the same path serves again.
class PathPerLoad {
 public:
  PathPerLoad(const char* stem, const char* extension) : stem_(stem), extension_(extension) {}
  // Writes the input to the current path and returns it.
  const std::string& write(const std::uint8_t* data, std::size_t size);
  // The last load kept its path: the next input gets a new one.
  void kept() { ++count_; }

 private:
  std::string stem_, extension_, path_;
  int count_ = 0;
};

// Writes the bytes to `path` (relative to the scratch folder), replacing it.
void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size);

// Rewrites the CRC of every complete chunk after the PNG signature.
void repairPngChecksums(std::uint8_t* data, std::size_t size);
// Rewrites the CRC of every complete Ogg page.
void repairOggChecksums(std::uint8_t* data, std::size_t size);

// For LLVMFuzzerCustomMutator: mutates with libFuzzer's own mutator, then
// repairs the checksums in most runs (in the rest they stay as mutated, so
// the checksum errors themselves are tried too).
std::size_t mutateAndRepair(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                            unsigned int seed,
                            void (*repair)(std::uint8_t*, std::size_t));

}  // namespace fuzz
