// Sounds and the mixer. Each sound is held decoded in memory with a few
// playback buffers (cursors into the same frames), or, when long or carrying
// loop tags, streamed as one buffer decoded while it plays. The audio
// device's callback sums every playing buffer at its gain and saturates.
//
// One mutex guards everything here: the game's thread takes it for each
// operation, the device's thread for each callback.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/internal.h"
#include "platform/library.h"
#include "platform/sound_ogg.h"
#include "platform/state.h"
#include "platform/testing.h"

namespace lib {

namespace {

using detail::kMixRate;

// Ogg files are read whole into memory; a bigger one is refused.
constexpr std::size_t kLargestFile = 128u * 1024 * 1024;
constexpr int kMaxBuffers = 8;
constexpr long kMixChunk = 1024;

struct Buffer {
  bool playing = false;
  bool looping = false;
  int volume = 255;
  float gain = 1.0f;
  long position = 0;  // in the mixer's frames; 0 while stopped
};

struct Sound {
  std::vector<std::int16_t> frames;             // held sound: interleaved stereo
  std::unique_ptr<detail::OggStream> stream;    // streamed sound
  long length = 0;
  std::vector<Buffer> buffers;
  int nextBuffer = 0;
  int pendingVolume = 255;
};

// The game never shuts the library down, so the device's thread may still be
// mixing while the process exits: what it uses is never destroyed.
struct Mixer {
  std::mutex mutex;
  std::vector<std::unique_ptr<Sound>> sounds;  // a sound's handle is its index
  SDL_AudioDeviceID device = 0;
  bool handMixed = false;  // set by the test seam: the device then plays silence
};
Mixer& g = *new Mixer;

Sound* find(int handle) {
  if (handle < 0 || handle >= static_cast<int>(g.sounds.size())) return nullptr;
  return g.sounds[static_cast<std::size_t>(handle)].get();
}

int clampVolume(int volume) { return std::clamp(volume, 0, 255); }

// 50 x log10(v / 255) decibels, no lower than -100 dB; silent at 0.
float gainFor(int volume) {
  if (volume <= 0) return 0.0f;
  const double db = std::max(-100.0, 50.0 * std::log10(volume / 255.0));
  return static_cast<float>(std::pow(10.0, db / 20.0));
}

void stopBuffer(Buffer& b) {
  b.playing = false;
  b.position = 0;
}

// Adds `frames` frames of one buffer into `mix` at the buffer's gain.
void mixBuffer(Sound& s, Buffer& b, float* mix, long frames) {
  if (s.stream) {
    std::int16_t part[2 * kMixChunk];
    long done = 0;
    while (done < frames) {
      const long want = std::min(kMixChunk, frames - done);
      const long got = s.stream->read(part, want);
      for (long i = 0; i < 2 * got; ++i) mix[2 * done + i] += part[i] * b.gain;
      done += got;
      if (got < want) {
        stopBuffer(b);
        return;
      }
    }
    b.position = s.stream->position();
    return;
  }
  long done = 0;
  while (done < frames) {
    if (b.position >= s.length) {
      if (!b.looping || s.length == 0) {
        stopBuffer(b);
        return;
      }
      b.position = 0;
    }
    const long run = std::min(frames - done, s.length - b.position);
    const std::int16_t* src = s.frames.data() + 2 * b.position;
    float* dst = mix + 2 * done;
    for (long i = 0; i < 2 * run; ++i) dst[i] += src[i] * b.gain;
    done += run;
    b.position += run;
  }
  if (b.position >= s.length && !b.looping) stopBuffer(b);
}

// Mixes `frames` (at most kMixChunk) frames of every playing buffer. Caller holds g.mutex.
void mixLocked(std::int16_t* out, long frames) {
  float mix[2 * kMixChunk] = {};
  for (auto& sound : g.sounds)
    for (auto& b : sound->buffers)
      if (b.playing) mixBuffer(*sound, b, mix, frames);
  for (long i = 0; i < 2 * frames; ++i)
    out[i] = static_cast<std::int16_t>(std::clamp(std::lrint(mix[i]), -32768L, 32767L));
}

void audioCallback(void*, Uint8* stream, int bytes) {
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  long frames = bytes / 4;
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.handMixed) {
    std::fill(out, out + 2 * frames, 0);
    return;
  }
  while (frames > 0) {
    const long n = std::min(frames, kMixChunk);
    mixLocked(out, n);
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace

namespace detail {

bool startAudio() {
  if (g.device != 0) return true;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    logLine("sound: no audio (%s); running silent", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kMixRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = audioCallback;
  g.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g.device == 0) {
    logLine("sound: no audio device (%s); running silent", SDL_GetError());
    return false;
  }
  logLine("sound: %s, %d Hz stereo", SDL_GetCurrentAudioDriver(), have.freq);
  SDL_PauseAudioDevice(g.device, 0);
  return true;
}

int soundHandleCount() {
  std::lock_guard<std::mutex> lock(g.mutex);
  return static_cast<int>(g.sounds.size());
}

}  // namespace detail

int loadSound(const char* path, int buffers, int) {
  std::vector<unsigned char> bytes;
  if (!detail::readWholeFile(path, bytes, kLargestFile)) return -1;
  auto decoder = detail::OggDecoder::open(std::move(bytes));
  if (!decoder) return -1;

  auto sound = std::make_unique<Sound>();
  const bool longSound = decoder->totalFrames() > detail::kLongestHeldSeconds * decoder->rate();
  if (longSound || decoder->hasLoopTags()) {
    sound->length = decoder->mixLength();
    sound->stream = std::make_unique<detail::OggStream>(std::move(decoder));
    sound->buffers.resize(1);
  } else {
    sound->frames = detail::decodeWhole(*decoder);
    if (sound->frames.empty()) return -1;
    sound->length = static_cast<long>(sound->frames.size() / 2);
    sound->buffers.resize(static_cast<std::size_t>(std::clamp(buffers, 1, kMaxBuffers)));
  }
  std::lock_guard<std::mutex> lock(g.mutex);
  g.sounds.push_back(std::move(sound));
  return static_cast<int>(g.sounds.size()) - 1;
}

int playSound(int handle, int type, int restart) {
  std::lock_guard<std::mutex> lock(g.mutex);
  Sound* s = find(handle);
  if (!s || (type != kPlayOnce && type != kPlayLoop)) return -1;
  const int count = static_cast<int>(s->buffers.size());
  const int index = s->nextBuffer;
  s->nextBuffer = (index + 1) % count;
  Buffer& b = s->buffers[static_cast<std::size_t>(index)];
  if (b.playing && !restart) return 0;

  long start = 0;
  if (!b.playing && !restart && count > 1) {
    const Buffer& before = s->buffers[static_cast<std::size_t>((index + count - 1) % count)];
    if (before.playing) start = before.position;
  }
  b.playing = true;
  b.looping = type == kPlayLoop;
  b.volume = s->pendingVolume;
  b.gain = gainFor(b.volume);
  b.position = start;
  if (s->stream) s->stream->start(b.looping);
  return 0;
}

void setNextPlayVolume(int volume, int handle) {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (Sound* s = find(handle)) s->pendingVolume = clampVolume(volume);
}

void stopSound(int handle) {
  std::lock_guard<std::mutex> lock(g.mutex);
  if (Sound* s = find(handle))
    for (auto& b : s->buffers) stopBuffer(b);
}

namespace testing {

SoundState soundState(int handle) {
  std::lock_guard<std::mutex> lock(g.mutex);
  SoundState state;
  const Sound* s = find(handle);
  if (!s) return state;
  state.valid = true;
  state.streamed = s->stream != nullptr;
  state.lengthFrames = s->length;
  for (const auto& b : s->buffers) {
    BufferState bs;
    bs.playing = b.playing;
    bs.looping = b.looping;
    bs.volume = b.volume;
    bs.gain = b.gain;
    bs.position = b.position;
    state.buffers.push_back(bs);
  }
  state.nextBuffer = s->nextBuffer;
  state.pendingVolume = s->pendingVolume;
  return state;
}

std::vector<std::int16_t> mixFrames(int frames) {
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(std::max(frames, 0)));
  std::lock_guard<std::mutex> lock(g.mutex);
  g.handMixed = true;
  for (long done = 0; done < frames;) {
    const long n = std::min(static_cast<long>(frames) - done, kMixChunk);
    mixLocked(out.data() + 2 * done, n);
    done += n;
  }
  return out;
}

void mixOnDevice() {
  std::lock_guard<std::mutex> lock(g.mutex);
  g.handMixed = false;
}

}  // namespace testing

}  // namespace lib
