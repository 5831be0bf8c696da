// Reading integers from text files, one "%d" at a time.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/testing.h"
#include "support/headless.h"

namespace {

constexpr int kUntouched = -777;

// One scan: its result and what the destination holds afterwards.
struct Step {
  int result;
  int value;
  bool operator==(const Step& o) const { return result == o.result && value == o.value; }
};

std::ostream& operator<<(std::ostream& os, const Step& s) { return os << "{" << s.result << ", " << s.value << "}"; }

// Scans `count` times into a destination that starts untouched and keeps
// what the scans leave in it, as the stage loader's cells do.
std::vector<Step> scanAll(int file, int count) {
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    int dest = kUntouched;
    int result = lib::scanInt(file, &dest);
    steps.push_back({result, dest});
  }
  return steps;
}

std::vector<Step> scanText(const std::string& text, int count) {
  headless::ScratchDir dir;
  int file = lib::openTextFile(dir.write("values.txt", text).c_str(), 0);
  EXPECT_GT(file, 0);
  std::vector<Step> steps = scanAll(file, count);
  lib::closeTextFile(file);
  return steps;
}

TEST(ScanInt, SameValuesInAnyLayoutOfSeparators) {
  const std::vector<Step> expected = {{1, 1}, {1, 0}, {1, -3}, {1, 25}, {1, 9}, {1, 100},
                                      {1, -1}, {1, 4}, {-1, kUntouched}, {-1, kUntouched}};
  const std::string layouts[] = {
      "1 0 -3 25\n9 100 -1 4\n",              // rows
      "1 0 -3 25 9 100 -1 4",                 // one long line, no final newline
      "1\r\n0\r\n-3\r\n25\r\n9\r\n100\r\n-1\r\n4\r\n",  // one a line, DOS line ends
      "\n\n  1\t0\t\t-3 \r25\r\n9\r100   -1\n\n\n4   \n\n",  // every kind of separator
  };
  for (const std::string& text : layouts) EXPECT_EQ(scanText(text, 10), expected) << text;
}

TEST(ScanInt, StopsForGoodAtACharacterThatCannotBeginANumber) {
  struct Case {
    const char* text;
    std::vector<Step> expected;
  };
  const Case cases[] = {
      {"1 2,3 4", {{1, 1}, {1, 2}, {0, kUntouched}, {0, kUntouched}, {0, kUntouched}}},
      {"7 x 8", {{1, 7}, {0, kUntouched}, {0, kUntouched}}},
      {"12abc", {{1, 12}, {0, kUntouched}, {0, kUntouched}}},
      // A sign with no digit after it is no number: the reading stays at the sign.
      {"5 - 6", {{1, 5}, {0, kUntouched}, {0, kUntouched}}},
      {"+", {{0, kUntouched}, {0, kUntouched}}},
      {"--5", {{0, kUntouched}, {0, kUntouched}}},
      {"-\n", {{0, kUntouched}, {0, kUntouched}}},
      {"3.5", {{1, 3}, {0, kUntouched}}},
      // White space that is no separator of a stage file ends it like a comma.
      {"1\v2", {{1, 1}, {0, kUntouched}, {0, kUntouched}}},
      {"1 \f 2", {{1, 1}, {0, kUntouched}, {0, kUntouched}}},
      {"\v7", {{0, kUntouched}, {0, kUntouched}}},
  };
  for (const Case& c : cases) EXPECT_EQ(scanText(c.text, int(c.expected.size())), c.expected) << c.text;
}

TEST(ScanInt, SignsAndValuesBeyondTheRangeOfInt) {
  // Values too large for an int are held at INT_MAX or INT_MIN; all their
  // digits are read, so the next value comes out right.
  const std::string text =
      "+7 -0 -2147483648 2147483647 2147483648 -2147483649 "
      "99999999999999999999999999 -99999999999999999999999999 0000000000000000000042 6";
  const std::vector<Step> expected = {{1, 7},       {1, 0},       {1, INT_MIN}, {1, INT_MAX}, {1, INT_MAX},
                                      {1, INT_MIN}, {1, INT_MAX}, {1, INT_MIN}, {1, 42},      {1, 6},
                                      {-1, kUntouched}};
  EXPECT_EQ(scanText(text, int(expected.size())), expected);
}

TEST(ScanInt, EmptyShortAndMissingFilesLeaveTheDestination) {
  EXPECT_EQ(scanText("", 2), (std::vector<Step>{{-1, kUntouched}, {-1, kUntouched}}));
  EXPECT_EQ(scanText(" \n\t\r\n ", 1), (std::vector<Step>{{-1, kUntouched}}));
  EXPECT_EQ(scanText("5 6", 3), (std::vector<Step>{{1, 5}, {1, 6}, {-1, kUntouched}}));

  headless::ScratchDir dir;
  EXPECT_EQ(lib::openTextFile(dir.path("missing.txt").c_str(), 0), 0);
  EXPECT_EQ(lib::openTextFile(dir.path("").c_str(), 0), 0) << "a folder is no text file";
  EXPECT_EQ(lib::openTextFile(nullptr, 0), 0);
  for (int handle : {0, -1, 12345})
    EXPECT_EQ(scanAll(handle, 2), (std::vector<Step>{{-1, kUntouched}, {-1, kUntouched}})) << handle;
}

TEST(ScanInt, ClosingFreesTheHandle) {
  headless::ScratchDir dir;
  const std::string path = dir.write("v.txt", std::string("1 2 3"));
  const int before = lib::testing::handleCount();
  const int a = lib::openTextFile(path.c_str(), 0);
  const int b = lib::openTextFile(path.c_str(), 0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(lib::testing::handleCount(), before + 2);
  // Each handle reads on its own.
  EXPECT_EQ(scanAll(a, 2), (std::vector<Step>{{1, 1}, {1, 2}}));
  EXPECT_EQ(scanAll(b, 1), (std::vector<Step>{{1, 1}}));
  lib::closeTextFile(a);
  EXPECT_EQ(lib::testing::handleCount(), before + 1);
  EXPECT_EQ(scanAll(a, 1), (std::vector<Step>{{-1, kUntouched}}));
  lib::closeTextFile(a);  // twice: nothing happens
  lib::closeTextFile(0);
  lib::closeTextFile(-1);
  EXPECT_EQ(scanAll(b, 1), (std::vector<Step>{{1, 2}}));
  lib::closeTextFile(b);
  EXPECT_EQ(lib::testing::handleCount(), before);
}

}  // namespace
