// Files that once crashed or hung the library, kept in fixtures/regressions/
// (a fuzz run's find goes there, with a line here saying what it broke).
#include <gtest/gtest.h>

#include <string>

#include "platform/library.h"
#include "support/headless.h"

namespace {

struct Regression {
  const char* file;  // in tests/fixtures/regressions/
  const char* what;  // what it did before it was refused
};

// Sounds that the load must refuse (-1) before they reach the decoder.
const Regression kRefusedSounds[] = {
    {"incomplete-codebook.ogg",
     "good pages, but a codebook whose code lengths leave its prefix code incomplete: libvorbis "
     "1.3.7 builds it empty and divides by zero decoding the audio"},
};

TEST(Regressions, SoundsThatBrokeTheDecoderAreRefused) {
  ASSERT_EQ(headless::start(), 0);
  for (const Regression& r : kRefusedSounds) {
    const std::string path = std::string(BEXO_FIXTURES_DIR) + "/regressions/" + r.file;
    EXPECT_EQ(lib::loadSound(path.c_str(), 3, -1), -1) << r.file << ": " << r.what;
  }
}

}  // namespace
