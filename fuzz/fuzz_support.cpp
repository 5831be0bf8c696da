/*
 * Implements the shared fuzz helpers: one scratch folder per process under the build folder, made
 * on first use and removed at exit, which InScratchFolder enters and leaves; writing inputs to
 * files; and CRC repair for PNG chunks and Ogg pages, which mutateAndRepair runs after libFuzzer's
 * mutator. The first InScratchFolder also starts the library headless, so a target needs one
 * before any library call. LLVMFuzzerInitialize adds an artifact prefix in the build folder when
 * none is given.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/library.h"
#include "platform/testing.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace fuzz {
namespace {

// Empty until the first InScratchFolder; from then on, the scratch folder's path. Both the
// constructor and removeScratch test it for emptiness.
std::string g_scratch;

// The build folder: the one above the folder of the running target
// (build/fuzz for build/fuzz/fuzz/fuzz_stage), where everything the targets
// make is kept.
std::filesystem::path buildFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.has_parent_path()) {
    std::fprintf(stderr, "cannot tell where the fuzz target lies: %s\n", error.message().c_str());
    std::abort();
  }
  return self.parent_path().parent_path();
}

void removeScratch() {
  if (g_scratch.empty()) return;
  std::error_code ignored;
  // At exit the working folder may still be inside the scratch folder, so it moves to the root
  // before removing it. Errors are ignored because nothing more can be done then.
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(g_scratch, ignored);
}

std::uint32_t readBigEndian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void writeBigEndian(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// PNG: the reflected CRC-32 of zlib.
std::uint32_t pngCrc(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

// Ogg: the unreflected CRC-32 with polynomial 0x04c11db7, no pre- or post-inversion.
std::uint32_t oggCrc(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= std::uint32_t{data[i]} << 24;
    // The same mask trick, taken from the top bit because this CRC shifts left.
    for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ (0x04c11db7u & (0u - (crc >> 31)));
  }
  return crc;
}

}  // namespace

InScratchFolder::InScratchFolder() : previous_(std::filesystem::current_path().string()) {
  if (g_scratch.empty()) {
    const std::filesystem::path parent = buildFolder() / "fuzz-scratch";
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    // mkdtemp replaces the XXXXXX inside the string's own buffer, so afterwards pattern holds the
    // made folder's name.
    std::string pattern = (parent / "run-XXXXXX").string();
    if (error || !mkdtemp(pattern.data())) {
      std::perror(pattern.c_str());
      std::abort();
    }
    g_scratch = pattern;
    std::atexit(removeScratch);
    lib::testing::useHeadless();
    if (lib::init() != 0) {
      std::fprintf(stderr, "the library did not start headless\n");
      std::abort();
    }
    lib::setLogOutput(0);
    lib::setDrawTarget(lib::kBackBuffer);
  }
  // This runs on every construction, not only the first. previous_ was taken before it, so the
  // destructor can return there.
  std::filesystem::current_path(g_scratch);
}

InScratchFolder::~InScratchFolder() { std::filesystem::current_path(previous_); }

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::filesystem::path p(path);
  // Parent folders are made as needed. This overload throws if it fails.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

const std::string& PathPerLoad::write(const std::uint8_t* data, std::size_t size) {
  // For example, stem "img", extension ".png" and count_ 3 give "img3.png". The path stays the
  // same until kept() raises count_.
  path_ = stem_ + std::to_string(count_) + extension_;
  writeFile(path_, data, size);
  return path_;
}

void repairPngChecksums(std::uint8_t* data, std::size_t size) {
  std::size_t at = 8;  // after the signature
  while (at + 12 <= size) {
    const std::uint32_t length = readBigEndian(data + at);
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC over type and data,
    // hence 12 bytes beyond length. The check subtracts rather than adding, so it cannot overflow,
    // and repair stops at the first incomplete chunk.
    if (length > size - at - 12) return;
    // For example, length 13 at offset 8 puts the CRC at 29 and the next chunk at 33.
    writeBigEndian(data + at + 8 + length, pngCrc(data + at + 4, length + 4));
    at += 12 + length;
  }
}

void repairOggChecksums(std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (at + 27 <= size) {
    if (data[at] != 'O' || data[at + 1] != 'g' || data[at + 2] != 'g' || data[at + 3] != 'S') {
      ++at;  // resynchronise on the next capture pattern, as a reader does
      continue;
    }
    // Byte 26 of the 27-byte page header counts the lacing values that follow it. Their sum is the
    // body's size.
    const std::size_t segments = data[at + 26];
    if (at + 27 + segments > size) return;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += data[at + 27 + i];
    const std::size_t pageSize = 27 + segments + body;
    if (pageSize > size - at) return;
    // The CRC field is zeroed first because the page checksum is computed with that field as zero.
    writeBigEndian(data + at + 22, 0);
    const std::uint32_t crc = oggCrc(data + at, pageSize);
    // The Ogg CRC is stored little-endian.
    data[at + 22] = static_cast<std::uint8_t>(crc);
    data[at + 23] = static_cast<std::uint8_t>(crc >> 8);
    data[at + 24] = static_cast<std::uint8_t>(crc >> 16);
    data[at + 25] = static_cast<std::uint8_t>(crc >> 24);
    at += pageSize;
  }
}

std::size_t mutateAndRepair(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                            unsigned int seed,
                            void (*repair)(std::uint8_t*, std::size_t)) {
  const std::size_t mutated = LLVMFuzzerMutate(data, size, maxSize);
  // Repairs for seven seeds in eight.
  if (seed % 8 != 0) repair(data, mutated);
  return mutated;
}

}  // namespace fuzz

// Run by hand without -artifact_prefix, libFuzzer would write what it finds
// (crash-*, leak-*, timeout-*, ...) into the working folder, often the
// repository's root: such a run keeps it in the build folder's
// fuzz-artifacts/ instead. libFuzzer reads its flags after this call.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static const char kFlag[] = "-artifact_prefix=";
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], kFlag, sizeof kFlag - 1) == 0) return 0;
  const std::filesystem::path folder = fuzz::buildFolder() / "fuzz-artifacts";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // These are static because libFuzzer goes on using *argv after this returns. The flag goes in
  // right after the program name, and the trailing nullptr keeps argv[argc] null.
  static std::string flag = kFlag + folder.string() + "/";
  static std::vector<char*> args(*argv, *argv + *argc);
  args.insert(args.begin() + 1, flag.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}
