// Benchmarks of the game as it runs: a play frame without and with drawing,
// the flip that shows it, a stage load, and start-up to the first title frame.
// Headless by default: SDL's dummy video driver, drawing in software into the
// 640 x 480 picture. With BEXO_BENCH_RENDERER=software or opengl and a
// DISPLAY (Xvfb will do), the game's window on that display with that
// renderer; the drawn-frame and flip cases of the other renderer then skip.
// Run from anywhere: the benchmarks change into the source folder, whose set/
// holds the game's assets.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "game/Game.h"
#include "game/RunState.h"
#include "game/Stage.h"
#include "platform/library.h"
#include "platform/state.h"
#include "platform/testing.h"

extern char** environ;

namespace {

const char* g_self = nullptr;

// The fullest stage as play finds it: stage 5 loaded, with all its coins and
// enemies, and two seconds of walking behind it.
std::unique_ptr<Stage> playingStage() {
  resetRunState();
  lib::testing::seedRandom(1);
  auto stage = std::make_unique<Stage>();
  runState().stageNumber = 5;
  stage->loadStage("stageData", "5");
  for (int i = 0; i < 120; ++i) {
    lib::testing::scriptPad(lib::kPadRight);
    stage->playFrame();
  }
  return stage;
}

// Walks right and left by turns, jumping now and then; keeps the player alive
// so that every measured frame is a normal one. No shots: they would empty
// the stage of its enemies.
int padFor(long iteration) {
  const bool right = (iteration / 200) % 2 == 0;
  return (right ? lib::kPadRight : lib::kPadLeft) | ((iteration / 50) % 2 ? lib::kPadButton1 : 0);
}

// One normal play frame without its drawing: every step of the frame but the
// music and the draw, in the frame's order.
void BM_PlayFrameWithoutDrawing(benchmark::State& state) {
  auto stage = playingStage();
  long i = 0;
  for (auto _ : state) {
    lib::testing::scriptPad(padFor(i++));
    stage->player.health = 50;
    stage->player.move(stage->grid);
    stage->fire();
    stage->moveShots();
    for (std::size_t s = 0; s < stage->shots.size(); ++s) {
      stage->shots[s].x += stage->shots[s].vx;
      stage->shots[s].y += stage->shots[s].vy;
    }
    stage->moveEnemies();
    stage->touchEnemies();
    stage->collectCoins();
    stage->scroll(stage->player.x, stage->player.y);
  }
  state.counters["enemies"] = static_cast<double>(stage->enemies.size());
  state.counters["coins"] = static_cast<double>(stage->items.size());
}
BENCHMARK(BM_PlayFrameWithoutDrawing);

// True when the library draws with `renderer` ("software" or "opengl");
// otherwise the case is skipped, saying how to run it.
bool drawsWith(benchmark::State& state, const std::string& renderer) {
  const bool software = lib::detail::library().software;
  if (software == (renderer == "software")) return true;
  state.SkipWithError(("not this run's renderer: BEXO_BENCH_RENDERER=" + renderer + " with a DISPLAY").c_str());
  return false;
}

// One whole normal play frame drawn into the 640 x 480 picture, with the
// screen clear before it, as the frame loop draws it.
void BM_DrawnPlayFrame(benchmark::State& state, const std::string& renderer) {
  if (!drawsWith(state, renderer)) return;
  auto stage = playingStage();
  long i = 0;
  for (auto _ : state) {
    lib::testing::scriptPad(padFor(i++));
    stage->player.health = 50;
    lib::clearScreen();
    benchmark::DoNotOptimize(stage->playFrame());
  }
}
BENCHMARK_CAPTURE(BM_DrawnPlayFrame, software, std::string("software"));
BENCHMARK_CAPTURE(BM_DrawnPlayFrame, opengl, std::string("opengl"));

// The flip that shows a drawn play frame in the window (the frame loop's last
// step); the frame itself is drawn outside the measured time.
void BM_Present(benchmark::State& state, const std::string& renderer) {
  if (!drawsWith(state, renderer)) return;
  auto stage = playingStage();
  long i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lib::testing::scriptPad(padFor(i++));
    stage->player.health = 50;
    lib::clearScreen();
    benchmark::DoNotOptimize(stage->playFrame());
    state.ResumeTiming();
    lib::flip();
  }
}
BENCHMARK_CAPTURE(BM_Present, software, std::string("software"));
BENCHMARK_CAPTURE(BM_Present, opengl, std::string("opengl"));

// Loading a stage as a door does: the lists emptied, the file read, the
// images loaded (already loaded ones come back at once), coins and enemies made.
void BM_StageLoad(benchmark::State& state) {
  resetRunState();
  Stage stage;
  int number = 1;
  for (auto _ : state) {
    stage.items.clear();
    stage.enemies.clear();
    stage.shots.clear();
    stage.loadStage("stageData", std::to_string(number));
    number = number % 5 + 1;
  }
}
BENCHMARK(BM_StageLoad);

// Start-up of a fresh process to the end of its first title frame: the
// library's start, every asset load, the long-lived objects and one frame
// (without the first frame's pacing sleep). Measured from outside, over the
// process's whole life.
void BM_StartUpToFirstTitleFrame(benchmark::State& state) {
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    char arg0[] = "bexo_bench";
    char arg1[] = "--start-up-once";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, g_self, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start a process");
      return;
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the start-up process failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
}
BENCHMARK(BM_StartUpToFirstTitleFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The child of the start-up benchmark.
int startUpOnce() {
  lib::testing::useHeadless();
  Game game;
  if (game.startUp() != 0) return 1;
  lib::testing::setClock(lib::clockMs());  // no pacing sleep in the frame
  return game.frame() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  g_self = "/proc/self/exe";
  static char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    g_self = self;
  }
  if (chdir(BEXO_SOURCE_DIR) != 0) {
    std::perror(BEXO_SOURCE_DIR);
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--start-up-once") == 0) return startUpOnce();

  const char* renderer = std::getenv("BEXO_BENCH_RENDERER");
  if (renderer && *renderer && std::getenv("DISPLAY")) {
    setenv("SDL_RENDER_DRIVER", renderer, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  } else {
    lib::testing::useHeadless();
  }
  if (lib::init() != 0) {
    std::fprintf(stderr, "the library did not start\n");
    return 1;
  }
  lib::setLogOutput(0);
  lib::setDrawTarget(lib::kBackBuffer);
  lib::setDefaultFontSize(18);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
