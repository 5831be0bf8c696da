// How long the game's sound calls take while the audio device mixes a music
// that streams and loops: the stage frame's pair of calls (next-play volume
// 150, then play looped without restart) on that music and on a held sound,
// and the play with restart of an effect, each timed one by one. Headless:
// SDL's dummy audio driver, whose callback runs on its own thread in real
// time, as a sound card's would.
//
// 10,000 calls a run, one every half millisecond: five seconds, in which the
// music passes its loop point three times. The counters, in microseconds:
// the slowest call (max_us), the 99.9th and 99th percentiles and the median;
// how many calls took over 20 us; how many calls had the thread wait
// (`waited`: it gave up the processor, as on a lock held elsewhere) or be
// preempted by the system (`preempted`: the processor taken from it, which on
// a busy machine says nothing of the call), and the slowest call that was not
// preempted. The same loop timing a busy wait as long as a call shows what the
// machine itself adds (on a virtual machine, pauses that the guest never sees).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/library.h"
#include "platform/testing.h"
#include "support/ogg_writer.h"

namespace {

constexpr int kCalls = 10000;
constexpr auto kBetweenCalls = std::chrono::microseconds(500);

struct Sounds {
  int music = -1;   // streamed: loop tags, a loop too long to be held
  int held = -1;    // a held sound with three buffers
  int effect = -1;  // a short held effect
};

int loadMade(const char* name, const ogg_writer::Bytes& bytes) {
  const std::string path = "/tmp/bexo-bench-" + std::to_string(getpid()) + "-" + name + ".ogg";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  const int sound = lib::loadSound(path.c_str(), 3, -1);
  std::remove(path.c_str());
  return sound;
}

// The library started headless with the sounds loaded and the music looping
// on the device: once per process.
const Sounds& sounds() {
  static const Sounds loaded = [] {
    Sounds s;
    lib::testing::useHeadless();
    if (lib::init() != 0) return s;
    lib::setLogOutput(0);
    constexpr int kRate = 44100;
    // 3.5 s of music whose loop, from 0.25 s, lasts 1.5 s.
    s.music = loadMade("music", ogg_writer::encodeOgg(kRate, 2, kRate * 7 / 2, ogg_writer::tone(kRate, 0.2f),
                                                      {{"LOOPSTART", "11025"}, {"LOOPLENGTH", "66150"}}));
    s.held = loadMade("held", ogg_writer::encodeOgg(kRate, 2, kRate * 2, ogg_writer::tone(kRate, 0.2f)));
    s.effect = loadMade("effect", ogg_writer::encodeOgg(kRate, 2, kRate / 4, ogg_writer::tone(kRate, 0.2f)));
    lib::testing::mixOnDevice();
    lib::setNextPlayVolume(150, s.music);
    lib::playSound(s.music, lib::kPlayLoop, 0);
    return s;
  }();
  return loaded;
}

struct Timing {
  double micros = 0;
  bool waited = false, preempted = false;
};

// Times one call, with the thread's context switches during it.
template <class Call>
Timing timeCall(Call&& call) {
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  const auto start = std::chrono::steady_clock::now();
  call();
  const auto end = std::chrono::steady_clock::now();
  getrusage(RUSAGE_THREAD, &after);
  return {std::chrono::duration<double, std::micro>(end - start).count(), after.ru_nvcsw != before.ru_nvcsw,
          after.ru_nivcsw != before.ru_nivcsw};
}

// Times kCalls calls of `call` and reports their spread.
template <class Call>
void timeCalls(benchmark::State& state, int sound, Call&& call) {
  if (sound == -1 || sounds().music == -1) {
    state.SkipWithError("the sounds did not load");
    return;
  }
  std::vector<double> micros;
  micros.reserve(kCalls);
  int waited = 0, preempted = 0;
  double slowestKept = 0;
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < kCalls; ++i) {
      const Timing t = timeCall([&] { call(sound); });
      micros.push_back(t.micros);
      waited += t.waited;
      preempted += t.preempted;
      if (!t.preempted) slowestKept = std::max(slowestKept, t.micros);
      std::this_thread::sleep_for(kBetweenCalls);
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["max_us"] = micros.back();
  state.counters["p999_us"] = micros[micros.size() * 999 / 1000];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["over_20us"] = static_cast<double>(micros.end() - std::upper_bound(micros.begin(), micros.end(), 20.0));
  state.counters["waited"] = waited;
  state.counters["preempted"] = preempted;
  state.counters["max_unpreempted_us"] = slowestKept;
}

// The stage frame's music calls.
void stageMusicCalls(int sound) {
  lib::setNextPlayVolume(150, sound);
  lib::playSound(sound, lib::kPlayLoop, 0);
}

void BM_SoundCallWhileMusicStreams_StreamedMusic(benchmark::State& state) {
  timeCalls(state, sounds().music, stageMusicCalls);
}
void BM_SoundCallWhileMusicStreams_HeldMusic(benchmark::State& state) {
  timeCalls(state, sounds().held, stageMusicCalls);
}
// A hit or a pick-up: once, restarted, so every call starts a buffer.
void BM_SoundCallWhileMusicStreams_EffectRestart(benchmark::State& state) {
  timeCalls(state, sounds().effect, [](int sound) { lib::playSound(sound, lib::kPlayOnce, 1); });
}

// No sound call, but a wait of half a microsecond (about as long as a sound
// call): what the machine adds to any call of that length.
void BM_SoundCallWhileMusicStreams_NoCall(benchmark::State& state) {
  timeCalls(state, sounds().music, [](int) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(500);
    while (std::chrono::steady_clock::now() < until) {
    }
  });
}

BENCHMARK(BM_SoundCallWhileMusicStreams_NoCall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundCallWhileMusicStreams_StreamedMusic)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundCallWhileMusicStreams_HeldMusic)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundCallWhileMusicStreams_EffectRestart)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
