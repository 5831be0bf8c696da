// The sound part of the library: loading Ogg Vorbis, the playback-buffer
// rules, volumes, streaming with loop points and the mixer's output. The Ogg
// files are made here with libvorbisenc; the expected samples come from
// decoding the same file straight with libvorbisfile.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/library.h"
#include "platform/testing.h"
#include "support/headless.h"
#include "support/ogg_writer.h"

namespace {

using ogg_writer::appendPage;
using ogg_writer::Bytes;
using ogg_writer::encodeOgg;
using ogg_writer::Tags;
using ogg_writer::tone;
using Samples = std::vector<std::int16_t>;  // interleaved stereo

// The file decoded straight, as stereo frames at its own rate.
Samples referenceDecode(const std::string& path) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return {};
  const int channels = ov_info(&vf, -1)->channels;
  Samples out;
  std::vector<std::int16_t> buffer(4096 * channels);
  int link = 0;
  const int bigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 1 : 0;
  long got;
  while ((got = ov_read(&vf, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size() * 2),
                        bigEndian, 2, 1, &link)) > 0) {
    for (long i = 0; i < got / (2 * channels); ++i) {
      out.push_back(buffer[i * channels]);
      out.push_back(buffer[i * channels + (channels > 1 ? 1 : 0)]);
    }
  }
  ov_clear(&vf);
  return out;
}

long framesOf(const Samples& s) { return static_cast<long>(s.size() / 2); }

std::int16_t saturate(double v) { return static_cast<std::int16_t>(std::clamp(std::lrint(v), -32768L, 32767L)); }

// Compares mixed frames with the expected ones and names the first difference.
void expectFrames(const Samples& mixed, const Samples& expected, int tolerance = 0) {
  ASSERT_EQ(mixed.size(), expected.size());
  for (std::size_t i = 0; i < mixed.size(); ++i)
    if (std::abs(mixed[i] - expected[i]) > tolerance) {
      FAIL() << "frame " << i / 2 << " channel " << i % 2 << ": mixed " << mixed[i] << ", expected "
             << expected[i];
    }
}

// Half a second at the mixer's rate, held in memory.
struct Effect {
  headless::ScratchDir dir;
  std::string path;
  Samples frames;
  int handle = -1;
  explicit Effect(float level = 0.3f) {
    path = dir.write("effect.ogg", encodeOgg(44100, 2, 22050, tone(44100, level)));
    frames = referenceDecode(path);
    handle = lib::loadSound(path.c_str(), 3, -1);
  }
};

std::vector<std::pair<bool, long>> buffersOf(int handle) {
  std::vector<std::pair<bool, long>> out;
  for (const auto& b : lib::testing::soundState(handle).buffers) out.emplace_back(b.playing, b.position);
  return out;
}

// Every test starts with the device's callback stopped, the decoder of
// streamed sounds free to run and no sound playing (earlier tests in the same
// process may have left some looping).
class Quiet : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::testing::holdDecoder(false);
    lib::testing::mixFrames(0);
    for (int h = 0; lib::testing::soundState(h).valid; ++h) lib::stopSound(h);
  }
  void TearDown() override { lib::testing::holdDecoder(false); }
};
using SoundLoad = Quiet;
using SoundPlay = Quiet;
using SoundStream = Quiet;

// ---- loading -----------------------------------------------------------------------

TEST_F(SoundLoad, HeldSoundMixesToExactlyItsDecodedFrames) {
  Effect effect;
  ASSERT_EQ(framesOf(effect.frames), 22050);
  const auto state = lib::testing::soundState(effect.handle);
  ASSERT_TRUE(state.valid);
  EXPECT_FALSE(state.streamed);
  EXPECT_EQ(state.lengthFrames, 22050);
  EXPECT_EQ(state.buffers.size(), 3u);
  EXPECT_EQ(state.nextBuffer, 0);
  EXPECT_EQ(state.pendingVolume, 255);

  ASSERT_EQ(lib::playSound(effect.handle, lib::kPlayOnce, 1), 0);
  Samples expected = effect.frames;
  expected.resize(expected.size() + 2 * 500, 0);  // a once-buffer stops at its end
  expectFrames(lib::testing::mixFrames(22050 + 500), expected);
  EXPECT_FALSE(lib::testing::soundState(effect.handle).buffers[0].playing);
}

TEST_F(SoundLoad, BufferCountIsClampedToOneToEight) {
  headless::ScratchDir dir;
  const auto path = dir.write("b.ogg", encodeOgg(44100, 1, 2000, tone(44100, 0.3f)));
  for (const auto& [asked, made] : std::vector<std::pair<int, std::size_t>>{{3, 3}, {1, 1}, {0, 1}, {-4, 1}, {8, 8}, {50, 8}}) {
    const int h = lib::loadSound(path.c_str(), asked, -1);
    EXPECT_EQ(lib::testing::soundState(h).buffers.size(), made) << asked;
  }
}

// Another rate or one channel: linear resampling to 44100 Hz, mono on both sides.
TEST_F(SoundLoad, OtherRatesAndMonoAreConvertedToTheMixerRate) {
  headless::ScratchDir dir;
  struct Case {
    int rate, channels;
    long frames;
  };
  for (const Case c : {Case{22050, 1, 11025}, Case{11025, 2, 5000}, Case{48000, 2, 24000}}) {
    SCOPED_TRACE(c.rate);
    const auto path = dir.write("r" + std::to_string(c.rate) + ".ogg", encodeOgg(c.rate, c.channels, c.frames, tone(c.rate, 0.3f)));
    const Samples ref = referenceDecode(path);
    const long n = framesOf(ref);
    const int h = lib::loadSound(path.c_str(), 3, -1);
    const long length = (n * 44100 + c.rate - 1) / c.rate;
    ASSERT_EQ(lib::testing::soundState(h).lengthFrames, length);
    lib::playSound(h, lib::kPlayOnce, 1);
    const Samples mixed = lib::testing::mixFrames(length);
    for (long k = 0; k < length; ++k) {
      // Output frame k lies at source position k * rate / 44100.
      const long i = k * c.rate / 44100;
      const double t = static_cast<double>(k * c.rate % 44100) / 44100;
      for (int ch = 0; ch < 2; ++ch) {
        const double a = ref[2 * i + ch], b = ref[2 * std::min(i + 1, n - 1) + ch];
        ASSERT_NEAR(mixed[2 * k + ch], a + (b - a) * t, 1.0) << "frame " << k;
      }
      if (c.channels == 1) {
        ASSERT_EQ(mixed[2 * k], mixed[2 * k + 1]);
      }
    }
    EXPECT_FALSE(lib::testing::soundState(h).buffers[0].playing);
  }
}

// Rewrites the checksum of every page, so damage inside a page reaches the decoder.
void fixChecksums(Bytes& file) {
  std::size_t pos = 0;
  while (pos + 27 <= file.size()) {
    const std::size_t segments = file[pos + 26];
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments && pos + 27 + i < file.size(); ++i) body += file[pos + 27 + i];
    if (pos + 27 + segments + body > file.size()) return;
    ogg_page page{file.data() + pos, static_cast<long>(27 + segments), file.data() + pos + 27 + segments,
                  static_cast<long>(body)};
    ogg_page_checksum_set(&page);
    pos += 27 + segments + body;
  }
}

// An Ogg file with good pages that holds no Vorbis.
Bytes oggOfGarbage() {
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  unsigned char data[300];
  for (int i = 0; i < 300; ++i) data[i] = static_cast<unsigned char>(i * 37);
  ogg_packet p{data, 300, 1, 1, 0, 0};
  ogg_stream_packetin(&os, &p);
  Bytes out;
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) appendPage(out, page);
  ogg_stream_clear(&os);
  return out;
}

TEST_F(SoundLoad, MissingEmptyTruncatedOrCorruptFilesGiveMinusOne) {
  headless::ScratchDir dir;
  const Bytes good = encodeOgg(44100, 2, 20000, tone(44100, 0.3f));
  const auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + n); };
  auto flipped = good;
  flipped[good.size() / 2] ^= 0x40;
  auto flippedHeader = good;
  flippedHeader[40] ^= 0x01;
  auto junkAfter = good;
  junkAfter.insert(junkAfter.end(), {'T', 'A', 'G', 0, 1, 2});
  auto brokenMagic = good;
  brokenMagic[0] = 'X';
  auto brokenHeaderPacket = good;
  brokenHeaderPacket[30] ^= 0xff;  // inside the identification packet, checksum fixed
  fixChecksums(brokenHeaderPacket);

  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"text", Bytes{'n', 'o', 't', ' ', 'o', 'g', 'g', '\n'}},
      {"cut in the first page", cut(20)},
      {"cut after the headers", cut(4000)},
      {"cut in the middle", cut(good.size() / 2)},
      {"one byte short", cut(good.size() - 1)},
      {"a flipped bit", flipped},
      {"a flipped header bit", flippedHeader},
      {"junk after the end", junkAfter},
      {"no capture pattern", brokenMagic},
      {"broken identification packet", brokenHeaderPacket},
      {"ogg without vorbis", oggOfGarbage()},
  };
  EXPECT_EQ(lib::loadSound((std::string(BEXO_FIXTURES_DIR) + "/ogg/missing.ogg").c_str(), 3, -1), -1);
  EXPECT_EQ(lib::loadSound(nullptr, 3, -1), -1);
  EXPECT_EQ(lib::loadSound(dir.dir().c_str(), 3, -1), -1);  // a folder
  const std::string fifo = dir.path("pipe.ogg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(lib::loadSound(fifo.c_str(), 3, -1), -1);  // no writer: refused, not waited for
  unlink(fifo.c_str());
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(lib::loadSound(dir.write("bad.ogg", bytes).c_str(), 3, -1), -1) << name;
  }
  EXPECT_NE(lib::loadSound(dir.write("good.ogg", good).c_str(), 3, -1), -1);
}

// Random damage with good checksums, so it reaches the decoder: every file
// either fails to load or loads and plays to its end.
TEST_F(SoundLoad, DamagedAudioNeverCrashesOrHangs) {
  headless::ScratchDir dir;
  // One held, one streamed.
  const Bytes goods[2] = {encodeOgg(22050, 2, 6000, tone(22050, 0.5f)),
                          encodeOgg(22050, 2, 6000, tone(22050, 0.5f), {{"LOOPSTART", "100"}})};
  std::mt19937 random(99);
  for (int round = 0; round < 200; ++round) {
    Bytes bad = goods[round % 2];
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) bad[random() % bad.size()] ^= static_cast<unsigned char>(1 + random() % 255);
    fixChecksums(bad);
    const int h = lib::loadSound(dir.write("fuzz.ogg", bad).c_str(), 3, -1);
    if (h == -1) continue;
    const auto state = lib::testing::soundState(h);
    ASSERT_LE(state.lengthFrames, 44100L * 3600) << round;
    lib::playSound(h, lib::kPlayOnce, 1);
    lib::testing::mixFrames(static_cast<int>(std::min(state.lengthFrames, 100000L)) + 10);
    lib::stopSound(h);
  }
}

// ---- playback buffers --------------------------------------------------------------

struct Step {
  enum Op { kPlay, kMix, kStop } op;
  int type, restart;  // kPlay: type and restart; kMix: frames in `type`
  std::vector<std::pair<bool, long>> after;  // each buffer: playing, position
  int nextBuffer;
};

void runSteps(int handle, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    if (s.op == Step::kPlay) {
      EXPECT_EQ(lib::playSound(handle, s.type, s.restart), 0);
    }
    if (s.op == Step::kMix) lib::testing::mixFrames(s.type);
    if (s.op == Step::kStop) lib::stopSound(handle);
    EXPECT_EQ(buffersOf(handle), s.after) << "after step " << i;
    EXPECT_EQ(lib::testing::soundState(handle).nextBuffer, s.nextBuffer) << "after step " << i;
  }
}

TEST_F(SoundPlay, EachCallMovesToTheNextBufferAndRestartDecides) {
  Effect effect;
  using S = Step;
  const int once = lib::kPlayOnce, loop = lib::kPlayLoop;
  runSteps(effect.handle, {
      // With restart 1 every call starts its buffer from the beginning.
      {S::kPlay, once, 1, {{true, 0}, {false, 0}, {false, 0}}, 1},
      {S::kMix, 100, 0, {{true, 100}, {false, 0}, {false, 0}}, 1},
      {S::kPlay, once, 1, {{true, 100}, {true, 0}, {false, 0}}, 2},
      {S::kMix, 100, 0, {{true, 200}, {true, 100}, {false, 0}}, 2},
      {S::kPlay, once, 1, {{true, 200}, {true, 100}, {true, 0}}, 0},
      {S::kMix, 100, 0, {{true, 300}, {true, 200}, {true, 100}}, 0},
      {S::kPlay, once, 1, {{true, 0}, {true, 200}, {true, 100}}, 1},
      {S::kStop, 0, 0, {{false, 0}, {false, 0}, {false, 0}}, 1},
      // With restart 0 a starting buffer joins the one before it in turn; a
      // playing one is left alone, but the turn still moves on.
      {S::kPlay, loop, 0, {{false, 0}, {true, 0}, {false, 0}}, 2},
      {S::kMix, 40, 0, {{false, 0}, {true, 40}, {false, 0}}, 2},
      {S::kPlay, loop, 0, {{false, 0}, {true, 40}, {true, 40}}, 0},
      {S::kMix, 10, 0, {{false, 0}, {true, 50}, {true, 50}}, 0},
      {S::kPlay, once, 0, {{true, 50}, {true, 50}, {true, 50}}, 1},
      {S::kMix, 10, 0, {{true, 60}, {true, 60}, {true, 60}}, 1},
      {S::kPlay, loop, 0, {{true, 60}, {true, 60}, {true, 60}}, 2},
      {S::kPlay, loop, 0, {{true, 60}, {true, 60}, {true, 60}}, 0},
      // Restart 1 on a playing buffer starts it again.
      {S::kPlay, loop, 1, {{true, 0}, {true, 60}, {true, 60}}, 1},
      // A buffer before it in turn that is stopped gives 0.
      {S::kStop, 0, 0, {{false, 0}, {false, 0}, {false, 0}}, 1},
      {S::kPlay, once, 0, {{false, 0}, {true, 0}, {false, 0}}, 2},
      // A looping buffer wraps at the end, a once-buffer stops.
      {S::kMix, 22000, 0, {{false, 0}, {true, 22000}, {false, 0}}, 2},
      {S::kPlay, loop, 0, {{false, 0}, {true, 22000}, {true, 22000}}, 0},
      {S::kMix, 100, 0, {{false, 0}, {false, 0}, {true, 50}}, 0},
  });
}

// Calls made one after another with no mixing between them act as if each
// had been mixed at once: a buffer started without restart joins the one
// before it in turn where that one is about to start, playing or stopped.
TEST_F(SoundPlay, CallsBetweenTwoMixesActInTheOrderTheyWereMade) {
  Effect effect;
  using S = Step;
  const int once = lib::kPlayOnce, loop = lib::kPlayLoop;
  runSteps(effect.handle, {
      {S::kPlay, once, 1, {{true, 0}, {false, 0}, {false, 0}}, 1},
      {S::kPlay, loop, 0, {{true, 0}, {true, 0}, {false, 0}}, 2},
      {S::kPlay, loop, 0, {{true, 0}, {true, 0}, {true, 0}}, 0},
      {S::kMix, 30, 0, {{true, 30}, {true, 30}, {true, 30}}, 0},
      // Restarted, then stopped, then started again before any mixing.
      {S::kPlay, loop, 1, {{true, 0}, {true, 30}, {true, 30}}, 1},
      {S::kStop, 0, 0, {{false, 0}, {false, 0}, {false, 0}}, 1},
      {S::kPlay, once, 0, {{false, 0}, {true, 0}, {false, 0}}, 2},
      {S::kPlay, loop, 1, {{false, 0}, {true, 0}, {true, 0}}, 0},
      {S::kMix, 22060, 0, {{false, 0}, {false, 0}, {true, 10}}, 0},
      // The first joins the third where it plays; the second joins the first
      // before the mixer has seen it start.
      {S::kPlay, once, 0, {{true, 10}, {false, 0}, {true, 10}}, 1},
      {S::kPlay, loop, 0, {{true, 10}, {true, 10}, {true, 10}}, 2},
      {S::kPlay, loop, 0, {{true, 10}, {true, 10}, {true, 10}}, 0},
      {S::kMix, 40, 0, {{true, 50}, {true, 50}, {true, 50}}, 0},
  });
}

TEST_F(SoundPlay, EffectsWithRestartOverlapThreeDeep) {
  Effect effect;
  const Samples& ref = effect.frames;
  lib::playSound(effect.handle, lib::kPlayOnce, 1);
  lib::testing::mixFrames(300);
  lib::playSound(effect.handle, lib::kPlayOnce, 1);
  lib::testing::mixFrames(200);
  lib::playSound(effect.handle, lib::kPlayOnce, 1);
  const Samples mixed = lib::testing::mixFrames(1000);
  Samples expected(mixed.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = saturate(ref[i + 2 * 500] + ref[i + 2 * 200] + ref[i]);
  expectFrames(mixed, expected);

  // A fourth play takes the first buffer back to the beginning: still three deep.
  lib::playSound(effect.handle, lib::kPlayOnce, 1);
  const Samples again = lib::testing::mixFrames(100);
  for (std::size_t i = 0; i < again.size(); ++i)
    ASSERT_EQ(again[i], saturate(ref[i] + ref[i + 2 * 1200] + ref[i + 2 * 1000])) << i;
}

// The game's music: volume 150, played looped without restart every frame.
TEST_F(SoundPlay, MusicPlayedEveryFrameStartsThreeBuffersInStepThenNothingChanges) {
  Effect music;
  const Samples& ref = music.frames;
  constexpr int kFrame = 735;  // 1/60 s
  std::vector<std::vector<std::pair<bool, long>>> seen;
  for (int frame = 0; frame < 8; ++frame) {
    lib::setNextPlayVolume(frame < 5 ? 150 : 40, music.handle);
    lib::playSound(music.handle, lib::kPlayLoop, 0);
    seen.push_back(buffersOf(music.handle));
    lib::testing::mixFrames(kFrame);
  }
  using B = std::vector<std::pair<bool, long>>;
  EXPECT_EQ(seen[0], (B{{true, 0}, {false, 0}, {false, 0}}));
  EXPECT_EQ(seen[1], (B{{true, 735}, {true, 735}, {false, 0}}));
  EXPECT_EQ(seen[2], (B{{true, 1470}, {true, 1470}, {true, 1470}}));
  for (int frame = 3; frame < 8; ++frame) {
    const long p = 735L * frame;
    EXPECT_EQ(seen[frame], (B{{true, p}, {true, p}, {true, p}})) << frame;
  }
  for (const auto& b : lib::testing::soundState(music.handle).buffers) {
    EXPECT_EQ(b.volume, 150);
    EXPECT_TRUE(b.looping);
  }
  // Three copies in step at the gain of 150.
  const double gain = std::pow(10.0, 50 * std::log10(150 / 255.0) / 20);
  const Samples mixed = lib::testing::mixFrames(200);
  for (std::size_t i = 0; i < mixed.size(); ++i)
    ASSERT_NEAR(mixed[i], 3 * gain * ref[i + 2 * 735 * 8], 1.0) << i;
}

TEST_F(SoundPlay, AStartingBufferTakesThePendingVolumeAndKeepsIt) {
  Effect effect;
  const auto volumes = [&] {
    std::vector<int> v;
    for (const auto& b : lib::testing::soundState(effect.handle).buffers) v.push_back(b.playing ? b.volume : -1);
    return v;
  };
  lib::setNextPlayVolume(100, effect.handle);
  lib::playSound(effect.handle, lib::kPlayLoop, 1);
  lib::setNextPlayVolume(200, effect.handle);
  EXPECT_EQ(volumes(), (std::vector<int>{100, -1, -1}));
  EXPECT_EQ(lib::testing::soundState(effect.handle).pendingVolume, 200);
  lib::playSound(effect.handle, lib::kPlayLoop, 0);
  lib::playSound(effect.handle, lib::kPlayLoop, 0);
  EXPECT_EQ(volumes(), (std::vector<int>{100, 200, 200}));
  lib::setNextPlayVolume(30, effect.handle);
  lib::playSound(effect.handle, lib::kPlayLoop, 0);  // playing, left alone
  EXPECT_EQ(volumes(), (std::vector<int>{100, 200, 200}));
  lib::playSound(effect.handle, lib::kPlayLoop, 1);  // started again: takes 30
  EXPECT_EQ(volumes(), (std::vector<int>{100, 30, 200}));

  // What is heard: one buffer at volume 150.
  lib::stopSound(effect.handle);
  lib::setNextPlayVolume(150, effect.handle);
  lib::playSound(effect.handle, lib::kPlayOnce, 1);
  float gain = 0;
  for (const auto& b : lib::testing::soundState(effect.handle).buffers)
    if (b.playing) gain = b.gain;
  EXPECT_NEAR(gain, std::pow(10.0, 50 * std::log10(150 / 255.0) / 20), 1e-6);
  const Samples mixed = lib::testing::mixFrames(1000);
  for (std::size_t i = 0; i < mixed.size(); ++i) ASSERT_EQ(mixed[i], saturate(effect.frames[i] * gain)) << i;
}

TEST_F(SoundPlay, VolumeIsFiftyLog10DecibelsClampedAtMinusHundred) {
  headless::ScratchDir dir;
  const int h = lib::loadSound(dir.write("v.ogg", encodeOgg(44100, 1, 2000, tone(44100, 0.3f))).c_str(), 1, -1);
  const double floorGain = 1e-5;  // -100 dB
  const std::vector<std::pair<int, double>> cases = {
      {255, 1.0},
      {300, 1.0},  // above the scale: as 255
      {150, std::pow(10.0, 50 * std::log10(150 / 255.0) / 20)},
      {3, std::pow(10.0, 50 * std::log10(3 / 255.0) / 20)},  // -96.5 dB
      {2, floorGain},                                          // -105.3 dB
      {1, floorGain},                                          // -120.3 dB
      {0, 0.0},
      {-20, 0.0},
  };
  for (const auto& [volume, gain] : cases) {
    lib::setNextPlayVolume(volume, h);
    lib::playSound(h, lib::kPlayOnce, 1);
    const auto b = lib::testing::soundState(h).buffers[0];
    EXPECT_NEAR(b.gain, gain, gain * 1e-6) << volume;
    EXPECT_EQ(b.volume, std::clamp(volume, 0, 255));
  }
}

TEST_F(SoundPlay, TheMixSaturatesInsteadOfWrapping) {
  Effect loud(0.95f);
  lib::playSound(loud.handle, lib::kPlayOnce, 1);
  lib::playSound(loud.handle, lib::kPlayOnce, 1);
  const Samples mixed = lib::testing::mixFrames(4000);
  int clipped = 0;
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    const int sum = 2 * loud.frames[i];
    ASSERT_EQ(mixed[i], std::clamp(sum, -32768, 32767)) << i;
    clipped += sum > 32767 || sum < -32768;
  }
  EXPECT_GT(clipped, 100);
}

TEST_F(SoundPlay, BadHandlesAndTypesAreIgnored) {
  Effect effect;
  for (int bad : {-1, -7, effect.handle + 1, 1 << 30}) {
    EXPECT_EQ(lib::playSound(bad, lib::kPlayOnce, 1), -1);
    lib::setNextPlayVolume(10, bad);
    lib::stopSound(bad);
    EXPECT_FALSE(lib::testing::soundState(bad).valid);
  }
  EXPECT_EQ(lib::playSound(effect.handle, 2, 1), -1);
  EXPECT_EQ(buffersOf(effect.handle), (std::vector<std::pair<bool, long>>(3, {false, 0})));
}

// ---- streaming -----------------------------------------------------------------------

// What a stream looping between `start` and `end` plays for `frames` frames.
Samples loopedFrom(const Samples& ref, long start, long end, long frames) {
  Samples out;
  for (long k = 0, i = 0; k < frames; ++k, ++i) {
    if (i == end) i = start;
    out.push_back(ref[2 * i]);
    out.push_back(ref[2 * i + 1]);
  }
  return out;
}

// Loops of up to 65536 frames are decoded once and held, longer ones seek the
// decoder back at every wrap: both kinds are among these.
TEST_F(SoundStream, LoopTagsStreamTheSoundAndLoopSampleExactly) {
  headless::ScratchDir dir;
  constexpr long kLength = 100000;
  struct Case {
    const char* name;
    Tags tags;
    long start, end;
  };
  const std::vector<Case> cases = {
      {"both", {{"LOOPSTART", "12345"}, {"LOOPLENGTH", "20003"}}, 12345, 32348},
      {"any case", {{"LoopStart", "7001"}, {"looplength", "30000"}}, 7001, 37001},
      {"start only", {{"LOOPSTART", "30000"}}, 30000, kLength},
      {"length only", {{"LOOPLENGTH", "25000"}}, 0, 25000},
      {"length past the end", {{"LOOPSTART", "90000"}, {"LOOPLENGTH", "10001"}}, 90000, kLength},
      {"not numbers", {{"LOOPSTART", "soon"}, {"LOOPLENGTH", "-5"}}, 0, kLength},
      {"start past the end", {{"LOOPSTART", "150000"}}, 0, kLength},
      {"a long loop", {{"LOOPSTART", "12345"}, {"LOOPLENGTH", "70000"}}, 12345, 82345},
      {"one frame", {{"LOOPSTART", "20000"}, {"LOOPLENGTH", "1"}}, 20000, 20001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.write("loop.ogg", encodeOgg(44100, 2, kLength, tone(44100, 0.3f), c.tags));
    const Samples ref = referenceDecode(path);
    ASSERT_EQ(framesOf(ref), kLength);
    const int h = lib::loadSound(path.c_str(), 3, -1);
    const auto state = lib::testing::soundState(h);
    ASSERT_TRUE(state.streamed);
    EXPECT_EQ(state.lengthFrames, kLength);
    ASSERT_EQ(state.buffers.size(), 1u);

    lib::playSound(h, lib::kPlayLoop, 0);
    const long frames = c.end + 2 * (c.end - c.start) + 777;
    expectFrames(lib::testing::mixFrames(static_cast<int>(frames)), loopedFrom(ref, c.start, c.end, frames));
    const auto b = lib::testing::soundState(h).buffers[0];
    EXPECT_TRUE(b.playing);
    EXPECT_EQ(b.position, c.start + 777 % (c.end - c.start));
    lib::stopSound(h);
  }
}

TEST_F(SoundStream, OneBufferRestartRulesAndPlayOnceEndsAtTheFileEnd) {
  headless::ScratchDir dir;
  const auto path = dir.write("s.ogg", encodeOgg(44100, 2, 30000, tone(44100, 0.3f),
                                                  {{"LOOPSTART", "1000"}, {"LOOPLENGTH", "2000"}}));
  const Samples ref = referenceDecode(path);
  const int h = lib::loadSound(path.c_str(), 3, -1);
  using B = std::vector<std::pair<bool, long>>;

  lib::setNextPlayVolume(200, h);
  lib::playSound(h, lib::kPlayLoop, 0);
  lib::testing::mixFrames(3500);
  lib::setNextPlayVolume(10, h);
  lib::playSound(h, lib::kPlayLoop, 0);  // playing: nothing changes
  EXPECT_EQ(buffersOf(h), (B{{true, 1500}}));
  EXPECT_EQ(lib::testing::soundState(h).buffers[0].volume, 200);
  EXPECT_EQ(lib::testing::soundState(h).nextBuffer, 0);

  lib::setNextPlayVolume(255, h);
  lib::playSound(h, lib::kPlayOnce, 1);  // restarted from the beginning, now once
  EXPECT_EQ(buffersOf(h), (B{{true, 0}}));
  Samples expected = ref;
  expected.resize(expected.size() + 2 * 300, 0);
  expectFrames(lib::testing::mixFrames(30000 + 300), expected);
  EXPECT_EQ(buffersOf(h), (B{{false, 0}}));

  // Stopped, then played again: from the beginning.
  lib::playSound(h, lib::kPlayLoop, 0);
  lib::testing::mixFrames(100);
  lib::stopSound(h);
  lib::playSound(h, lib::kPlayLoop, 0);
  expectFrames(lib::testing::mixFrames(3500), loopedFrom(ref, 1000, 3000, 3500));
}

// Longer than 180 s (here 181 s at 8000 Hz, mono): streamed without tags,
// looping the whole file; resampled as it plays.
TEST_F(SoundStream, ALongSoundIsStreamedAndLoopsWhole) {
  headless::ScratchDir dir;
  constexpr long kFrames = 181L * 8000;
  const auto path = dir.write("long.ogg", encodeOgg(8000, 1, kFrames, tone(8000, 0.3f), {}, 0.0f));
  const Samples ref = referenceDecode(path);
  ASSERT_EQ(framesOf(ref), kFrames);
  const int h = lib::loadSound(path.c_str(), 3, -1);
  const auto state = lib::testing::soundState(h);
  ASSERT_TRUE(state.streamed);
  EXPECT_EQ(state.lengthFrames, 181L * 44100);
  EXPECT_EQ(state.buffers.size(), 1u);

  lib::playSound(h, lib::kPlayLoop, 0);
  const long total = state.lengthFrames + 441 * 100;
  const Samples mixed = lib::testing::mixFrames(static_cast<int>(total));
  // Every 441st output frame lies exactly on every 80th source frame.
  for (long k = 0; k < total; k += 441) {
    const long i = (k / 441 * 80) % kFrames;
    ASSERT_EQ(mixed[2 * k], ref[2 * i]) << k;
    ASSERT_EQ(mixed[2 * k + 1], ref[2 * i]) << k;
  }
  EXPECT_TRUE(lib::testing::soundState(h).buffers[0].playing);
  EXPECT_EQ(lib::testing::soundState(h).buffers[0].position, 441 * 100);
}

// Lets the decoder of streamed sounds do all it can, a stream's first frames
// (its head) among it.
void settleDecoder() {
  lib::testing::holdDecoder(true);
  lib::testing::holdDecoder(false);
}

Samples framesFrom(const Samples& all, long first, long count) {
  return Samples(all.begin() + 2 * first, all.begin() + 2 * (first + count));
}

// 100,000 frames of music that loops whole: streamed, for its loop tag.
struct Music {
  headless::ScratchDir dir;
  std::string path;
  Samples frames;
  int handle = -1;
  Music() {
    path = dir.write("music.ogg", encodeOgg(44100, 2, 100000, tone(44100, 0.3f), {{"LOOPSTART", "0"}}));
    frames = referenceDecode(path);
    handle = lib::loadSound(path.c_str(), 3, -1);
  }
};

// Every start of a stream plays its first frames at once, from its head, with
// no wait for the decoder's seek: right after a restart of a playing music,
// or a start after a stop, the device's callback finds the music's beginning
// (here with the decoder held still). The decoder then goes on where the head
// ends, sample for sample.
TEST_F(SoundStream, AStartPlaysAtOnceWhileTheDecoderIsHeldUp) {
  Music music;
  const Samples& ref = music.frames;
  ASSERT_TRUE(lib::testing::soundState(music.handle).streamed);
  settleDecoder();
  lib::playSound(music.handle, lib::kPlayLoop, 0);
  expectFrames(lib::testing::mixFrames(5000), framesFrom(ref, 0, 5000));

  constexpr long kAtOnce = 4096;  // four of the device's callbacks
  const std::vector<std::pair<const char*, std::function<void()>>> starts = {
      {"restart while playing", [&] { lib::playSound(music.handle, lib::kPlayLoop, 1); }},
      {"start after a stop", [&] {
         lib::stopSound(music.handle);
         lib::testing::mixFrames(300);
         lib::playSound(music.handle, lib::kPlayLoop, 0);
       }},
      {"start once after a stop", [&] {
         lib::stopSound(music.handle);
         lib::playSound(music.handle, lib::kPlayOnce, 0);
       }},
  };
  for (const auto& [name, start] : starts) {
    SCOPED_TRACE(name);
    lib::testing::holdDecoder(true);
    start();
    expectFrames(lib::testing::mixReadyFrames(kAtOnce), framesFrom(ref, 0, kAtOnce));
    lib::testing::holdDecoder(false);
    expectFrames(lib::testing::mixFrames(20000), framesFrom(ref, kAtOnce, 20000));
    EXPECT_EQ(buffersOf(music.handle), (std::vector<std::pair<bool, long>>{{true, kAtOnce + 20000}}));
  }
}

// A playing stream keeps over half a second decoded ahead of the mixer: a
// decoder held up that long (on a busy machine) costs the music nothing, at
// any rate, loop wraps included. What plays is what the same start plays with
// the decoder free.
TEST_F(SoundStream, HalfASecondPlaysOnWhileTheDecoderIsHeldUp) {
  headless::ScratchDir dir;
  constexpr int kBefore = 3000, kHalfSecond = 22050;
  const std::vector<std::pair<int, Tags>> cases = {
      {44100, {{"LOOPSTART", "0"}}},
      {44100, {{"LOOPSTART", "1000"}, {"LOOPLENGTH", "9000"}}},  // wraps three times
      {22050, {{"LOOPSTART", "0"}}},
      {48000, {{"LOOPSTART", "100"}, {"LOOPLENGTH", "20000"}}},
  };
  for (const auto& [rate, tags] : cases) {
    SCOPED_TRACE(std::to_string(rate) + " Hz, loop from " + tags[0].second);
    const auto path = dir.write("music.ogg", encodeOgg(rate, 2, 100000, tone(rate, 0.3f), tags));
    const int h = lib::loadSound(path.c_str(), 3, -1);
    lib::playSound(h, lib::kPlayLoop, 0);
    const Samples expected = lib::testing::mixFrames(kBefore + kHalfSecond);
    lib::playSound(h, lib::kPlayLoop, 1);
    expectFrames(lib::testing::mixFrames(kBefore), framesFrom(expected, 0, kBefore));
    lib::testing::holdDecoder(true);
    expectFrames(lib::testing::mixReadyFrames(kHalfSecond), framesFrom(expected, kBefore, kHalfSecond));
    lib::testing::holdDecoder(false);
    lib::stopSound(h);
  }
}

// A start from the head plays the frames and reports the positions that a
// start without it does (before the decoder has had the time to decode the
// head), at any rate, looping or not, with the loop inside the head or
// beyond it.
TEST_F(SoundStream, AStartFromTheHeadPlaysWhatAStartWithoutItPlays) {
  headless::ScratchDir dir;
  struct Case {
    int rate, channels;
    long frames;
    Tags tags;
  };
  const std::vector<Case> cases = {
      {44100, 2, 30000, {{"LOOPSTART", "100"}, {"LOOPLENGTH", "3000"}}},
      {44100, 2, 30000, {{"LOOPSTART", "20000"}, {"LOOPLENGTH", "1"}}},
      {22050, 2, 20000, {{"LOOPSTART", "5000"}}},
      {48000, 2, 30000, {{"LOOPSTART", "2000"}, {"LOOPLENGTH", "7001"}}},
      {8000, 1, 9000, {{"LOOPSTART", "10"}, {"LOOPLENGTH", "333"}}},
      {11025, 1, 4000, {{"LOOPLENGTH", "3999"}}},
  };
  const std::vector<int> steps = {700, 1000, 4096, 30000, 5000};
  int made = 0;
  for (const auto& c : cases) {
    for (const int type : {lib::kPlayLoop, lib::kPlayOnce}) {
      SCOPED_TRACE(std::to_string(c.rate) + " Hz, case " + std::to_string(made) +
                   (type == lib::kPlayLoop ? ", looping" : ", once"));
      const auto path = dir.write("s" + std::to_string(made++) + ".ogg",
                                  encodeOgg(c.rate, c.channels, c.frames, tone(c.rate, 0.3f), c.tags));
      // Plays the steps after `first` (the first step, mixed already): the
      // frames, and the buffer after each step.
      const auto rest = [&](int h, Samples first) {
        std::pair<Samples, std::vector<std::pair<bool, long>>> heard{std::move(first), {buffersOf(h)[0]}};
        for (std::size_t i = 1; i < steps.size(); ++i) {
          const Samples mixed = lib::testing::mixFrames(steps[i]);
          heard.first.insert(heard.first.end(), mixed.begin(), mixed.end());
          heard.second.push_back(buffersOf(h)[0]);
        }
        lib::stopSound(h);
        return heard;
      };
      // Loaded and started with the decoder held: it has not decoded the head.
      lib::testing::holdDecoder(true);
      const int h = lib::loadSound(path.c_str(), 3, -1);
      ASSERT_TRUE(lib::testing::soundState(h).streamed);
      lib::playSound(h, type, 1);
      lib::testing::holdDecoder(false);
      const auto without = rest(h, lib::testing::mixFrames(steps[0]));
      // Started again from the head, decoded while the sound was at rest.
      settleDecoder();
      lib::testing::holdDecoder(true);
      lib::playSound(h, type, 1);
      Samples first = lib::testing::mixReadyFrames(steps[0]);
      lib::testing::holdDecoder(false);
      const auto fromHead = rest(h, std::move(first));
      expectFrames(fromHead.first, without.first);
      EXPECT_EQ(fromHead.second, without.second);
    }
  }
}

// A sound just under the limit is held in memory.
TEST_F(SoundStream, ASoundOfUpToThreeMinutesIsHeld) {
  headless::ScratchDir dir;
  const auto path = dir.write("held.ogg", encodeOgg(8000, 1, 180L * 8000, tone(8000, 0.3f), {}, 0.0f));
  const auto state = lib::testing::soundState(lib::loadSound(path.c_str(), 3, -1));
  EXPECT_TRUE(state.valid);
  EXPECT_FALSE(state.streamed);
  EXPECT_EQ(state.buffers.size(), 3u);
  EXPECT_EQ(state.lengthFrames, 180L * 44100);
}

}  // namespace

namespace {

// ---- the device and the game's own sounds ------------------------------------------

// With SDL's dummy driver the device's callback runs in real time, a held
// sound from memory, a streamed one from what is decoded ahead of it: a third
// of a second is more than is ever decoded ahead at once.
TEST_F(SoundPlay, TheDeviceMixesInRealTime) {
  lib::testing::useHeadless();
  ASSERT_EQ(lib::init(), 0);
  Effect effect;
  headless::ScratchDir dir;
  const auto path = dir.write("stream.ogg", encodeOgg(44100, 2, 100000, tone(44100, 0.3f), {{"LOOPSTART", "0"}}));
  const int stream = lib::loadSound(path.c_str(), 3, -1);
  ASSERT_TRUE(lib::testing::soundState(stream).streamed);
  lib::testing::mixOnDevice();
  for (const int sound : {effect.handle, stream}) {
    SCOPED_TRACE(sound == stream ? "streamed" : "held");
    lib::playSound(sound, lib::kPlayLoop, 1);
    long position = 0;
    for (int i = 0; i < 300 && position < 14700; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      position = lib::testing::soundState(sound).buffers[0].position;
    }
    EXPECT_GE(position, 14700);
    lib::stopSound(sound);
  }
  lib::testing::mixFrames(0);
}

// The game's calls and the device's callback at once (this is what the
// ThreadSanitizer build watches): every call's effect is in the sound's state
// as soon as it returns, whatever the mixer is doing meanwhile.
TEST_F(SoundPlay, CallsWhileTheDeviceMixesTakeEffectAtOnce) {
  lib::testing::useHeadless();
  ASSERT_EQ(lib::init(), 0);
  Effect effect;
  headless::ScratchDir dir;
  const auto path = dir.write("music.ogg", encodeOgg(22050, 2, 30000, tone(22050, 0.3f),
                                                      {{"LOOPSTART", "2000"}, {"LOOPLENGTH", "9000"}}));
  const int music = lib::loadSound(path.c_str(), 3, -1);
  ASSERT_TRUE(lib::testing::soundState(music).streamed);
  lib::testing::mixOnDevice();
  for (int i = 0; i < 2000; ++i) {
    const int volume = 1 + i % 255;
    lib::setNextPlayVolume(volume, effect.handle);
    lib::playSound(effect.handle, lib::kPlayOnce, 1);
    const auto state = lib::testing::soundState(effect.handle);
    const auto& started = state.buffers[static_cast<std::size_t>((state.nextBuffer + 2) % 3)];
    ASSERT_TRUE(started.playing) << i;
    ASSERT_EQ(started.volume, volume) << i;
    ASSERT_LT(started.position, 22050) << i;

    lib::setNextPlayVolume(150, music);
    lib::playSound(music, lib::kPlayLoop, 0);
    ASSERT_TRUE(lib::testing::soundState(music).buffers[0].playing) << i;
    if (i % 7 == 0) {
      lib::stopSound(music);
      lib::stopSound(effect.handle);
      ASSERT_EQ(buffersOf(music), (std::vector<std::pair<bool, long>>{{false, 0}})) << i;
      ASSERT_EQ(buffersOf(effect.handle), (std::vector<std::pair<bool, long>>(3, {false, 0}))) << i;
    }
    if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  lib::stopSound(music);
  lib::testing::mixFrames(0);
}

// The nice value of this process's thread named `name`, or 0 when none is.
int niceOfThread(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (!std::getline(comm, line) || line != name) continue;
    std::ifstream stat(task.path() / "stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // After the name in brackets: state, then fields 4 to 19, the nice value last.
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
    }
    return std::stoi(field);
  }
  return 0;
}

// Where the system lets the process raise a thread's priority, the decoder of
// streamed sounds runs above the game's own priority once the device plays,
// so that a busy machine does not keep it from filling the rings in time.
TEST_F(SoundStream, TheDecoderRunsAtARaisedPriorityOnceTheDevicePlays) {
  bool allowed = false;
  std::thread([&] { allowed = setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -1) == 0; }).join();
  if (!allowed) GTEST_SKIP() << "this process may not raise a thread's priority";
  lib::testing::useHeadless();
  ASSERT_EQ(lib::init(), 0);
  Music music;
  lib::testing::mixOnDevice();
  lib::playSound(music.handle, lib::kPlayLoop, 0);
  const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  int decoder = normal;
  for (int i = 0; i < 500 && decoder >= normal; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    decoder = niceOfThread("bexo decoder");
  }
  EXPECT_LT(decoder, normal);
  lib::stopSound(music.handle);
  lib::testing::mixFrames(0);
}

// No sound device at all: the library still starts and every operation works
// on the sounds' state.
TEST_F(SoundPlay, WithoutADeviceEveryOperationStillWorks) {
  lib::testing::useHeadless();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_EQ(lib::init(), 0);
  Effect effect;
  ASSERT_NE(effect.handle, -1);
  lib::setNextPlayVolume(99, effect.handle);
  EXPECT_EQ(lib::playSound(effect.handle, lib::kPlayLoop, 0), 0);
  EXPECT_EQ(lib::playSound(effect.handle, lib::kPlayLoop, 0), 0);
  EXPECT_EQ(buffersOf(effect.handle), (std::vector<std::pair<bool, long>>{{true, 0}, {true, 0}, {false, 0}}));
  EXPECT_EQ(lib::testing::soundState(effect.handle).buffers[1].volume, 99);
  lib::testing::mixFrames(300);
  EXPECT_EQ(buffersOf(effect.handle), (std::vector<std::pair<bool, long>>{{true, 300}, {true, 300}, {false, 0}}));
  lib::stopSound(effect.handle);
  EXPECT_EQ(buffersOf(effect.handle), (std::vector<std::pair<bool, long>>(3, {false, 0})));
}

// Every sound the game ships loads: the effects are held with their three
// buffers; the musics ("...bgm") carry loop tags and are streamed.
TEST_F(SoundLoad, TheGamesSoundsLoad) {
  int musics = 0, effects = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(BEXO_SOURCE_DIR) + "/set/soundData")) {
    const std::string path = entry.path().string();
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (entry.path().extension() != ".ogg") continue;
    const bool music = name.find("bgm") != std::string::npos;
    (music ? musics : effects)++;
    const auto state = lib::testing::soundState(lib::loadSound(path.c_str(), 3, -1));
    EXPECT_TRUE(state.valid) << path;
    EXPECT_EQ(state.streamed, music) << path;
    EXPECT_EQ(state.buffers.size(), music ? 1u : 3u) << path;
  }
  EXPECT_EQ(musics, 3);
  EXPECT_EQ(effects, 5);
}

}  // namespace
