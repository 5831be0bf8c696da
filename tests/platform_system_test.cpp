// Start-up, the message pump, keys and pad, clock, random numbers and sleep.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/library.h"
#include "platform/pad.h"
#include "platform/testing.h"
#include "support/headless.h"

namespace {

TEST(PadMapping, KeysByTheirPlaceOnTheKeyboard) {
  struct Case {
    std::vector<SDL_Scancode> held;
    int bits;
  };
  const Case cases[] = {
      {{}, 0},
      {{SDL_SCANCODE_DOWN}, lib::kPadDown},
      {{SDL_SCANCODE_LEFT}, lib::kPadLeft},
      {{SDL_SCANCODE_RIGHT}, lib::kPadRight},
      {{SDL_SCANCODE_UP}, lib::kPadUp},
      {{SDL_SCANCODE_KP_2}, lib::kPadDown},
      {{SDL_SCANCODE_KP_4}, lib::kPadLeft},
      {{SDL_SCANCODE_KP_6}, lib::kPadRight},
      {{SDL_SCANCODE_KP_8}, lib::kPadUp},
      {{SDL_SCANCODE_Z}, lib::kPadButton1},
      {{SDL_SCANCODE_X}, lib::kPadButton2},
      {{SDL_SCANCODE_C}, lib::kPadButton3},
      {{SDL_SCANCODE_A}, lib::kPadButton4},
      {{SDL_SCANCODE_S}, lib::kPadButton5},
      {{SDL_SCANCODE_UP, SDL_SCANCODE_KP_8}, lib::kPadUp},
      {{SDL_SCANCODE_LEFT, SDL_SCANCODE_Z, SDL_SCANCODE_C, SDL_SCANCODE_S},
       lib::kPadLeft | lib::kPadButton1 | lib::kPadButton3 | lib::kPadButton5},
      {{SDL_SCANCODE_Y, SDL_SCANCODE_W, SDL_SCANCODE_Q, SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN,
        SDL_SCANCODE_ESCAPE, SDL_SCANCODE_KP_5},
       0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> keys(SDL_NUM_SCANCODES, 0);
    for (SDL_Scancode code : c.held) keys[code] = 1;
    EXPECT_EQ(lib::detail::keyboardPadBits(keys.data(), int(keys.size())), c.bits) << c.held.size();
  }
  // A state array too short to hold a key reads that key as up.
  std::vector<std::uint8_t> shortState(SDL_SCANCODE_Z, 1);
  EXPECT_EQ(lib::detail::keyboardPadBits(shortState.data(), int(shortState.size())),
            lib::kPadButton2 | lib::kPadButton3 | lib::kPadButton4 | lib::kPadButton5);
  EXPECT_EQ(lib::detail::keyboardPadBits(nullptr, 0), 0);
}

TEST(PadMapping, ControllerButtonsByPositionAndTheStickWithADeadZone) {
  using Reading = lib::detail::ControllerReading;
  const int dz = lib::detail::kStickDeadZone;
  struct Case {
    Reading reading;
    int bits;
  };
  auto with = [](auto set) {
    Reading r;
    set(r);
    return r;
  };
  const Case cases[] = {
      {Reading{}, 0},
      {with([](Reading& r) { r.dpadUp = true; }), lib::kPadUp},
      {with([](Reading& r) { r.dpadDown = true; }), lib::kPadDown},
      {with([](Reading& r) { r.dpadLeft = true; }), lib::kPadLeft},
      {with([](Reading& r) { r.dpadRight = true; }), lib::kPadRight},
      {with([](Reading& r) { r.south = true; }), lib::kPadButton1},
      {with([](Reading& r) { r.east = true; }), lib::kPadButton2},
      {with([](Reading& r) { r.west = true; }), lib::kPadButton3},
      {with([](Reading& r) { r.north = true; }), lib::kPadButton4},
      {with([](Reading& r) { r.leftShoulder = true; }), lib::kPadButton5},
      // The stick: inside the dead zone nothing, past it a direction.
      {with([&](Reading& r) { r.stickX = dz, r.stickY = -dz; }), 0},
      {with([&](Reading& r) { r.stickX = dz + 1; }), lib::kPadRight},
      {with([&](Reading& r) { r.stickX = -dz - 1; }), lib::kPadLeft},
      {with([&](Reading& r) { r.stickY = -32768; }), lib::kPadUp},
      {with([&](Reading& r) { r.stickY = 32767; }), lib::kPadDown},
      {with([&](Reading& r) { r.stickX = 32767, r.stickY = -32768; }), lib::kPadRight | lib::kPadUp},
      {with([&](Reading& r) { r.stickX = 30000, r.dpadLeft = true; }), lib::kPadLeft | lib::kPadRight},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(lib::detail::controllerPadBits(cases[i].reading), cases[i].bits) << "case " << i;
}

TEST(Pad, ScriptedStateAndKeysReplaceTheDevices) {
  ASSERT_EQ(headless::start(), 0);
  EXPECT_EQ(lib::padState(lib::kPadFirstWithKeyboard), 0) << "no keys held, no controller";
  lib::testing::scriptPad(lib::kPadUp | lib::kPadButton1);
  EXPECT_EQ(lib::padState(lib::kPadFirstWithKeyboard), lib::kPadUp | lib::kPadButton1);
  lib::testing::unscriptPad();
  EXPECT_EQ(lib::padState(lib::kPadFirstWithKeyboard), 0);

  EXPECT_EQ(lib::keyHeld(lib::kKeyEscape), 0);
  lib::testing::scriptKey(lib::kKeyEscape, true);
  EXPECT_NE(lib::keyHeld(lib::kKeyEscape), 0);
  EXPECT_EQ(lib::keyHeld(2), 0);
  lib::testing::scriptKey(lib::kKeyEscape, false);
  EXPECT_EQ(lib::keyHeld(lib::kKeyEscape), 0);
}

// A game controller plugged in while the library runs, as SDL's virtual
// device: buttons taken by position, the stick through its dead zone, and
// gone again when pulled out.
TEST(Pad, ControllerPluggedInAndOutWhileRunning) {
  ASSERT_EQ(headless::start(), 0);
  lib::testing::unscriptPad();
  // The headless window never has the focus, and SDL drops controller input
  // that arrives without it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.name = "test pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr) << SDL_GetError();
  auto padWith = [&](int button, int axis, Sint16 value) {
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(stick, b, b == button);
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) SDL_JoystickSetVirtualAxis(stick, a, a == axis ? value : 0);
    return lib::padState(lib::kPadFirstWithKeyboard);
  };
  const int none = SDL_CONTROLLER_BUTTON_INVALID;
  struct Case {
    int button, axis;
    Sint16 value;
    int bits;
  };
  const Case cases[] = {
      {none, -1, 0, 0},
      {SDL_CONTROLLER_BUTTON_A, -1, 0, lib::kPadButton1},
      {SDL_CONTROLLER_BUTTON_B, -1, 0, lib::kPadButton2},
      {SDL_CONTROLLER_BUTTON_X, -1, 0, lib::kPadButton3},
      {SDL_CONTROLLER_BUTTON_Y, -1, 0, lib::kPadButton4},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, -1, 0, lib::kPadButton5},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, -1, 0, 0},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, lib::kPadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, lib::kPadLeft},
      {none, SDL_CONTROLLER_AXIS_LEFTX, 32767, lib::kPadRight},
      {none, SDL_CONTROLLER_AXIS_LEFTX, 3000, 0},
      {none, SDL_CONTROLLER_AXIS_LEFTY, -32768, lib::kPadUp},
      {none, SDL_CONTROLLER_AXIS_RIGHTX, 32767, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(padWith(c.button, c.axis, c.value), c.bits) << "button " << c.button << " axis " << c.axis;
  EXPECT_EQ(lib::padState(0x1000), 0) << "the keyboard alone leaves the controller out";

  padWith(SDL_CONTROLLER_BUTTON_A, -1, 0);
  SDL_JoystickClose(stick);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  EXPECT_EQ(lib::padState(lib::kPadFirstWithKeyboard), 0) << "pulled out";

  const int again = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(again, 0);
  stick = SDL_JoystickOpen(again);
  EXPECT_EQ(padWith(SDL_CONTROLLER_BUTTON_Y, -1, 0), lib::kPadButton4) << "plugged in again";
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(again);
  EXPECT_EQ(lib::padState(lib::kPadFirstWithKeyboard), 0);
  SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

TEST(StartUp, TheSessionBusIsGivenUpOnlyWhenNoWayToItIsLeft) {
  // Where D-Bus has an address, a bus in the runtime folder, or a dbus-launch
  // to run, it is left to find its bus; only where none of them is there does
  // the game spare it the fork that would run nothing.
  headless::ScratchDir scratch;
  const std::string runtime = scratch.dir() + "/runtime", withBus = scratch.dir() + "/with-bus";
  const std::string launcher = scratch.dir() + "/bin", notRunnable = scratch.dir() + "/plain";
  for (const std::string& dir : {runtime, withBus, launcher, notRunnable}) ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  scratch.write("with-bus/bus", std::string());
  scratch.write("bin/dbus-launch", std::string("#!/bin/sh\n"));
  ASSERT_EQ(chmod((launcher + "/dbus-launch").c_str(), 0755), 0);
  scratch.write("plain/dbus-launch", std::string());
  struct Case {
    const char* address;
    std::string runtimeDir;  // empty: not set
    std::string searchPath;
    bool hopeless;
  };
  const std::string none = scratch.dir() + "/nowhere";
  const Case cases[] = {
      {nullptr, "", none, true},
      {nullptr, runtime, none + ":" + notRunnable, true},
      {"unix:path=/run/user/1000/bus", "", none, false},
      {"", "", none, false},
      {nullptr, withBus, none, false},
      {nullptr, "", none + ":" + launcher, false},
      {nullptr, "", launcher + ":", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lib::detail::busLaunchHopeless(c.address, c.runtimeDir.empty() ? nullptr : c.runtimeDir.c_str(),
                                             c.searchPath),
              c.hopeless)
        << (c.address ? c.address : "no address") << ", runtime " << c.runtimeDir << ", search " << c.searchPath;
  // An empty entry of the search path is the working folder.
  const std::string before = std::filesystem::current_path();
  std::filesystem::current_path(launcher);
  EXPECT_FALSE(lib::detail::busLaunchHopeless(nullptr, nullptr, none + "::" + none));
  EXPECT_TRUE(lib::detail::busLaunchHopeless(nullptr, nullptr, none + ":" + none));
  std::filesystem::current_path(before);
}

TEST(StartUp, KeysReachTheGameAsKeysNeverAsText) {
  // While SDL's text input is on, an input method gets every key first and
  // keeps those it composes with from the keyboard state.
  ASSERT_EQ(headless::start(), 0);
  EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST(StartUp, AnEmptyTableOfComposeSequencesIsForX11Only) {
  // Where SDL is to open X11 (named first in SDL_VIDEODRIVER, or an X display
  // with no driver named); never for Wayland, whose keyboard library reads the
  // same variable.
  struct Case {
    const char* videoDriver;
    const char* display;
    bool x11;
  };
  const Case cases[] = {
      {"x11", nullptr, true},           {"X11", ":0", true},          {"x11,wayland", nullptr, true},
      {nullptr, ":0", true},            {"", ":1", true},             {"wayland", ":0", false},
      {"wayland,x11", ":0", false},     {"dummy", nullptr, false},    {"x1", ":0", false},
      {"x11vnc", ":0", false},          {nullptr, nullptr, false},    {nullptr, "", false},
      {"KMSDRM", nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lib::detail::x11Ahead(c.videoDriver, c.display), c.x11)
        << (c.videoDriver ? c.videoDriver : "no driver named") << ", display " << (c.display ? c.display : "none");
}

TEST(InitDeathTest, TheComposeTableThePlayerNamesStands) {
  // The X11 driver asked for and no X server there: init fails after setting
  // the environment for it.
  struct Case {
    const char* videoDriver;
    const char* before;  // XCOMPOSEFILE before init; null: not set
    const char* after;
  };
  const Case cases[] = {
      {"x11", nullptr, "/dev/null"},
      {"x11", "/home/player/.XCompose", "/home/player/.XCompose"},
      {"dummy", nullptr, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(
        {
          setenv("SDL_VIDEODRIVER", c.videoDriver, 1);
          setenv("DISPLAY", ":99999", 1);  // no such server
          if (c.before)
            setenv("XCOMPOSEFILE", c.before, 1);
          else
            unsetenv("XCOMPOSEFILE");
          lib::setLogOutput(0);
          lib::init();
          const char* now = getenv("XCOMPOSEFILE");
          _exit((now && c.after && std::string(now) == c.after) || (!now && !c.after) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.videoDriver << ", " << (c.before ? c.before : "not set");
}

TEST(Clock, CountsIn31BitsAndSleepsMoveTheSetClock) {
  lib::testing::takeSleeps();
  lib::testing::setClock(INT_MAX - 2);
  EXPECT_EQ(lib::clockMs(), INT_MAX - 2);
  lib::sleepMs(2);
  EXPECT_EQ(lib::clockMs(), INT_MAX);
  lib::sleepMs(5);
  EXPECT_EQ(lib::clockMs(), 4) << "wraps to 0 after 2^31 - 1";
  lib::sleepMs(0);
  lib::sleepMs(-20);
  EXPECT_EQ(lib::clockMs(), 4) << "no sleep for 0 or less";
  EXPECT_EQ(lib::testing::takeSleeps(), (std::vector<int>{2, 5}));
  EXPECT_TRUE(lib::testing::takeSleeps().empty());
  lib::testing::setClock(-1);
  EXPECT_EQ(lib::clockMs(), INT_MAX) << "only the low 31 bits count";

  lib::testing::useRealClock();
  const int a = lib::clockMs();
  lib::sleepMs(20);
  const int b = lib::clockMs();
  EXPECT_GE(a, 0);
  EXPECT_GE(b, 0);
  EXPECT_GE((b - a) & INT_MAX, 20);
  EXPECT_LT((b - a) & INT_MAX, 2000);
}

TEST(Random, UniformFromZeroToNInclusive) {
  lib::testing::seedRandom(1);
  for (int n : {0, -1, INT_MIN}) EXPECT_EQ(lib::randomInt(n), 0) << n;

  int ones = 0;
  const int draws = 20000;
  for (int i = 0; i < draws; ++i) {
    const int v = lib::randomInt(1);
    ASSERT_TRUE(v == 0 || v == 1) << v;
    ones += v;
  }
  EXPECT_NEAR(ones, draws / 2, draws / 50);

  std::vector<int> seen(7, 0);
  for (int i = 0; i < 7000; ++i) {
    const int v = lib::randomInt(6);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 6);
    ++seen[v];
  }
  for (int count : seen) EXPECT_NEAR(count, 1000, 150);
  for (int i = 0; i < 100; ++i) EXPECT_GE(lib::randomInt(INT_MAX), 0);

  // A seed gives the same draws again.
  auto drawSome = [] {
    std::vector<int> v;
    for (int i = 0; i < 20; ++i) v.push_back(lib::randomInt(1000));
    return v;
  };
  lib::testing::seedRandom(99);
  const std::vector<int> first = drawSome();
  lib::testing::seedRandom(99);
  EXPECT_EQ(drawSome(), first);
}

TEST(MessagePump, RequestedQuitIsReportedOnce) {
  ASSERT_EQ(headless::start(), 0);
  EXPECT_EQ(lib::pumpMessages(), 0);
  lib::testing::requestQuit();
  EXPECT_NE(lib::pumpMessages(), 0);
  EXPECT_EQ(lib::pumpMessages(), 0);
}

TEST(MessagePumpDeathTest, ClosingTheWindowQuitsForGood) {
  // Runs in a child process: the quit stays with the library.
  EXPECT_EXIT(
      {
        headless::start();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        const bool reported = lib::pumpMessages() != 0 && lib::pumpMessages() != 0;
        _exit(reported ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InitDeathTest, NoDisplayMeansMinusOneAndAReasonOnStandardError) {
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        const int result = lib::init();
        // Nothing breaks afterwards: every operation does nothing.
        lib::clearScreen();
        lib::drawBox(0, 0, 10, 10, lib::colour(255, 255, 255), 1);
        lib::drawText(0, 0, "x", 0, 0);
        lib::flip();
        const bool quiet = lib::pumpMessages() == 0 && lib::loadImage("set/bexo.png", 0) == -1 &&
                           lib::padState(lib::kPadFirstWithKeyboard) == 0 &&
                           lib::testing::readPixels().size() == 640u * 480u;
        _exit(result == -1 && quiet ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "bexo: cannot start the video system: .+");
}

TEST(InitDeathTest, FallsBackToSoftwareDrawingWithoutAnAcceleratedRenderer) {
  // The dummy display has no accelerated renderer: drawing still works.
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("SDL_RENDER_DRIVER");
        const int result = lib::init();
        lib::drawBox(3, 4, 5, 6, lib::colour(10, 20, 30), 1);
        _exit(result == 0 && lib::testing::pixel(4, 5) == 0xff0a141eu ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "bexo: renderer software");
}

TEST(InitDeathTest, NoSoundIsSaidInOneLine) {
  // Without sound the game runs on, silent, and says so once: whether the
  // sound system cannot start or its device cannot be opened.
  struct Case {
    const char* driver;
    const char* file;  // where SDL's disk driver would write the sound
    const char* said;
  };
  const Case cases[] = {
      {"no-such-driver", nullptr, "bexo: no sound \\(.+\\): the game runs silent\n"},
      {"disk", "/nonexistent/folder/sound.raw", "bexo: no sound device \\(.+\\): the game runs silent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    EXPECT_EXIT(
        {
          // The start-up's standard error goes to a file, to count its lines,
          // and then on to the real one, where the test reads it.
          const int realError = dup(2);
          const std::string log = ::testing::TempDir() + "bexo-no-sound-" + std::to_string(getpid());
          if (realError < 0 || !std::freopen(log.c_str(), "w", stderr)) _exit(2);
          setenv("SDL_VIDEODRIVER", "dummy", 1);
          setenv("SDL_AUDIODRIVER", c.driver, 1);
          if (c.file) setenv("SDL_DISKAUDIOFILE", c.file, 1);
          const int result = lib::init();
          std::fflush(stderr);
          int silent = 0;
          if (std::FILE* in = std::fopen(log.c_str(), "r")) {
            for (char line[1024]; std::fgets(line, sizeof line, in);) {
              if (std::strstr(line, "silent")) ++silent;
              if (write(realError, line, std::strlen(line)) < 0) _exit(3);
            }
            std::fclose(in);
          }
          std::remove(log.c_str());
          _exit(result == 0 && silent == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), c.said);
  }
}

TEST(InitDeathTest, NoDesktopIsNotMadeUpByADriverThatDrawsNowhere) {
  // Without a display SDL would pick its offscreen driver by itself; only a
  // driver asked for by name may draw nowhere. The player hears what to do
  // first, then what SDL did.
  struct Case {
    const char* display;  // null: not set
    const char* said;
  };
  const Case cases[] = {
      {nullptr,
       "bexo: no desktop to open a window on: start BEXO from a desktop session \\(neither DISPLAY nor "
       "WAYLAND_DISPLAY is set\\); SDL fell back to its 'offscreen' driver\n"},
      {":9999",
       "bexo: no desktop to open a window on: start BEXO from a desktop session \\(DISPLAY=:9999 could not be "
       "reached\\); SDL fell back to its 'offscreen' driver\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "no DISPLAY");
    EXPECT_EXIT(
        {
          unsetenv("SDL_VIDEODRIVER");
          unsetenv("WAYLAND_DISPLAY");
          if (c.display)
            setenv("DISPLAY", c.display, 1);
          else
            unsetenv("DISPLAY");
          _exit(lib::init() == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), c.said);
  }
}

}  // namespace
