// Sounds and the mixer. Each sound is held decoded in memory with a few
// playback buffers (cursors into the same frames), or, when long or carrying
// loop tags, streamed as one buffer. The audio device's callback sums every
// playing buffer at its gain and saturates.
//
// Three threads meet here, and none of them ever waits for another:
// - the game's thread loads sounds and asks their buffers to start or stop.
//   It keeps the sound's control (what each buffer was last asked to do) and
//   hands a copy of it to the mixer through a triple buffer: one atomic
//   exchange, no lock;
// - the mixer (the device's callback, or a test mixing by hand) takes the
//   latest control at every chunk it mixes, carries out the requests it has
//   not seen yet, mixes, and publishes each buffer's generation, playing flag
//   and position in one atomic word. The game decides what a play call does
//   from that word, or, while its own latest request is not carried out yet,
//   from the request itself;
// - one decoder thread decodes every streamed sound ahead of the mixer into a
//   ring of its own (one writer, one reader). The mixer only takes frames that
//   are ready; the seek of a start or a loop happens on the decoder thread.
#include <SDL.h>
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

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
// A stream is decoded up to this far ahead of the mixer (about 0.19 s), in
// chunks of kDecodeChunk frames.
constexpr std::uint64_t kRingFrames = 8192;
constexpr long kDecodeChunk = 1024;
static_assert((kRingFrames & (kRingFrames - 1)) == 0, "the ring wraps by masking");
// A test mixing by hand waits at most this long for the decoder.
constexpr auto kLongestDecoderWait = std::chrono::seconds(10);

// What the game last asked of one buffer. Every request has a generation of
// its own, one more than the buffer's request before it.
struct Request {
  std::uint32_t generation = 0;
  bool playing = false;
  bool looping = false;
  int volume = 255;
  float gain = 1.0f;
  // Where a starting buffer starts: at `position`; or, with `follow` set,
  // where buffer `follow` has reached when the mixer carries the request out,
  // provided it is then still playing what it played at its generation
  // `followGeneration` (else at `position`, where the game last saw it).
  long position = 0;
  int follow = -1;
  std::uint32_t followGeneration = 0;
};

struct Control {
  Request buffers[kMaxBuffers];
};

// One writer, one reader, always the latest complete control: the writer
// fills its own slot and swaps it with the middle one; the reader swaps its
// own with the middle one when that is fresh. Neither ever waits.
class ControlMailbox {
 public:
  Control& outgoing() { return slots_[writing_]; }
  void send() { writing_ = middle_.exchange(writing_ | kFresh, std::memory_order_acq_rel) & kIndex; }
  // The latest control, or null when nothing new was sent since the last take.
  const Control* take() {
    if (!(middle_.load(std::memory_order_relaxed) & kFresh)) return nullptr;
    reading_ = middle_.exchange(reading_, std::memory_order_acq_rel) & kIndex;
    return &slots_[reading_];
  }

 private:
  static constexpr unsigned kIndex = 3, kFresh = 4;
  Control slots_[3];
  std::atomic<unsigned> middle_{1};
  unsigned writing_ = 0;  // the game's thread's
  unsigned reading_ = 2;  // the mixer's
};

// A buffer as the mixer last left it, in one word: generation (low 31 bits),
// playing, position in the mixer's frames.
struct Seen {
  std::uint32_t generation;
  bool playing;
  long position;
};
constexpr std::uint64_t kGenerationMask = 0x7fffffffu;
std::uint64_t pack(std::uint32_t generation, bool playing, long position) {
  return ((generation & kGenerationMask) << 33) | (std::uint64_t{playing} << 32) |
         static_cast<std::uint32_t>(position);
}
Seen unpack(std::uint64_t word) {
  return {static_cast<std::uint32_t>(word >> 33), ((word >> 32) & 1) != 0, static_cast<long>(word & 0xffffffffu)};
}
bool sameGeneration(const Seen& seen, std::uint32_t generation) {
  return seen.generation == (generation & kGenerationMask);
}

// A buffer as the mixer plays it.
struct Voice {
  std::uint32_t generation = 0;
  bool playing = false;
  bool looping = false;
  float gain = 1.0f;
  long position = 0;  // in the mixer's frames; 0 while stopped
};

// One decoded frame of a stream, with the start request (run) it belongs to
// and where the stream has reached after it. A slot whose position is
// kEndOfRun holds no frame: the run ended there.
struct Slot {
  std::int16_t left = 0, right = 0;
  std::uint32_t run = 0;
  std::uint32_t position = 0;
};
constexpr std::uint32_t kEndOfRun = 0xffffffffu;

// True when run `a` was asked for before run `b`.
bool earlier(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

// A streamed sound's decoding: the decoder thread writes the ring, the mixer
// reads it.
struct Feed {
  explicit Feed(std::unique_ptr<detail::OggStream> s) : stream(std::move(s)), ring(kRingFrames) {}
  std::unique_ptr<detail::OggStream> stream;  // the decoder thread's
  std::vector<Slot> ring;
  std::atomic<std::uint64_t> written{0};  // frames ever written; the decoder's
  std::atomic<std::uint64_t> read{0};     // frames ever taken; the mixer's
  // The run the game wants decoded: run << 2 | playing << 1 | looping.
  std::atomic<std::uint64_t> wanted{0};
  std::atomic<Feed*> next{nullptr};
  // The decoder thread's own.
  std::uint32_t run = 0;
  bool active = false;
};

struct Sound {
  // Fixed at the load.
  std::vector<std::int16_t> frames;  // held sound: interleaved stereo
  std::unique_ptr<Feed> feed;        // streamed sound
  long length = 0;
  int bufferCount = 1;
  std::atomic<Sound*> next{nullptr};
  // The game's thread's own.
  Control control;
  int nextBuffer = 0;
  int pendingVolume = 255;
  // Between the two.
  ControlMailbox mailbox;
  std::atomic<std::uint64_t> seen[kMaxBuffers] = {};
  // The mixer's own.
  Voice voices[kMaxBuffers];
};

// The game never shuts the library down, so the device's thread and the
// decoder thread may still run while the process exits: what they use is
// never destroyed.
struct Mixer {
  // The game's thread's: a sound's handle is its index.
  std::vector<Sound*> handles;
  Sound* lastSound = nullptr;
  Feed* lastFeed = nullptr;
  // The lists the mixer and the decoder walk; sounds are only ever added.
  std::atomic<Sound*> firstSound{nullptr};
  std::atomic<Feed*> firstFeed{nullptr};

  // Held by whoever mixes: the device's callback (which only tries it and
  // plays silence when it cannot have it) or a test mixing by hand.
  std::mutex mixing;
  bool handMixed = false;  // guarded by `mixing`: the device then plays silence
  SDL_AudioDeviceID device = 0;

  // The decoder thread sleeps on `wake`; the game posts it for a start or a
  // stop of a stream, the mixer when it has taken frames.
  std::once_flag decoderStarted;
  sem_t wake;
  // Counts the decoder's chunks, for a test mixing by hand that waits for one.
  std::mutex progressLock;
  std::condition_variable progress;
  std::uint64_t chunks = 0;
};
Mixer& g = *new Mixer;

Sound* find(int handle) {
  if (handle < 0 || handle >= static_cast<int>(g.handles.size())) return nullptr;
  return g.handles[static_cast<std::size_t>(handle)];
}

// 50 x log10(v / 255) decibels, no lower than -100 dB; silent at 0.
float gainFor(int volume) {
  if (volume <= 0) return 0.0f;
  const double db = std::max(-100.0, 50.0 * std::log10(volume / 255.0));
  return static_cast<float>(std::pow(10.0, db / 20.0));
}

// ---- the decoder thread -----------------------------------------------------------------

std::uint64_t chunksDecoded() {
  std::lock_guard<std::mutex> lock(g.progressLock);
  return g.chunks;
}

// Decodes one chunk of `f` if it wants one and has room; true when it did.
bool decodeChunk(Feed& f) {
  const std::uint64_t wanted = f.wanted.load(std::memory_order_acquire);
  const auto run = static_cast<std::uint32_t>(wanted >> 2);
  if (run != f.run) {
    f.run = run;
    f.active = (wanted & 2) != 0;
    if (f.active) f.stream->start((wanted & 1) != 0);
  }
  if (!f.active) return false;
  const std::uint64_t written = f.written.load(std::memory_order_relaxed);
  const std::uint64_t room = kRingFrames - (written - f.read.load(std::memory_order_acquire));
  if (room == 0) return false;
  const long want = static_cast<long>(std::min<std::uint64_t>(room, kDecodeChunk));
  std::int16_t frames[2 * kDecodeChunk];
  long positions[kDecodeChunk];
  const long got = f.stream->read(frames, want, positions);
  std::uint64_t at = written;
  for (long i = 0; i < got; ++i, ++at)
    f.ring[at & (kRingFrames - 1)] = Slot{frames[2 * i], frames[2 * i + 1], run, static_cast<std::uint32_t>(positions[i])};
  if (got < want) {  // the stream has ended (at most want - 1 frames came, so there is room)
    f.ring[at++ & (kRingFrames - 1)] = Slot{0, 0, run, kEndOfRun};
    f.active = false;
  }
  f.written.store(at, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(g.progressLock);
    ++g.chunks;
  }
  g.progress.notify_all();
  return true;
}

void decodeAhead() {
  for (;;) {
    while (sem_wait(&g.wake) != 0 && errno == EINTR) {
    }
    for (bool busy = true; busy;) {
      busy = false;
      for (Feed* f = g.firstFeed.load(std::memory_order_acquire); f; f = f->next.load(std::memory_order_acquire))
        busy = decodeChunk(*f) || busy;
    }
  }
}

void startDecoder() {
  std::call_once(g.decoderStarted, [] {
    sem_init(&g.wake, 0, 0);
    std::thread(decodeAhead).detach();
  });
}

void wakeDecoder() { sem_post(&g.wake); }

// ---- the mixer --------------------------------------------------------------------------

// Carries out one request on its buffer.
void carryOut(Sound& s, int index, const Request& r) {
  Voice& v = s.voices[index];
  v.generation = r.generation;
  v.playing = r.playing;
  v.position = 0;
  if (!r.playing) return;
  v.looping = r.looping;
  v.gain = r.gain;
  v.position = r.position;
  if (r.follow >= 0) {
    const Voice& f = s.voices[r.follow];
    if (f.generation == r.followGeneration && f.playing) v.position = f.position;
  }
}

// Takes the sound's latest control and carries out the requests that are new
// to the mixer.
void takeControl(Sound& s) {
  const Control* c = s.mailbox.take();
  if (!c) return;
  for (int i = 0; i < s.bufferCount; ++i)
    if (c->buffers[i].generation != s.voices[i].generation) carryOut(s, i, c->buffers[i]);
}

// Adds `frames` frames of a held sound's buffer into `mix` at its gain.
void mixHeld(const Sound& s, Voice& v, float* mix, long frames) {
  long done = 0;
  while (done < frames) {
    if (v.position >= s.length) {
      if (!v.looping || s.length == 0) break;
      v.position = 0;
    }
    const long run = std::min(frames - done, s.length - v.position);
    const std::int16_t* src = s.frames.data() + 2 * v.position;
    float* dst = mix + 2 * done;
    for (long i = 0; i < 2 * run; ++i) dst[i] += src[i] * v.gain;
    done += run;
    v.position += run;
  }
  if (v.position >= s.length && !v.looping) {
    v.playing = false;
    v.position = 0;
  }
}

// Takes a stream's ready frames for its buffer: up to `frames` of them into
// `mix` while it plays, and drops what earlier runs left in the ring. The
// device's callback takes what is there; a test mixing by hand (`wait`) waits
// for the decoder until it has them all.
void mixStream(Feed& f, Voice& v, float* mix, long frames, bool wait) {
  std::uint64_t read = f.read.load(std::memory_order_relaxed);
  const std::uint64_t before = read;
  long done = 0;
  for (;;) {
    const std::uint64_t ticket = wait ? chunksDecoded() : 0;
    const std::uint64_t written = f.written.load(std::memory_order_acquire);
    while (read != written && done < frames) {
      const Slot& slot = f.ring[read & (kRingFrames - 1)];
      if (earlier(v.generation, slot.run)) break;  // a run this buffer has not started yet
      ++read;
      if (slot.run != v.generation || !v.playing) continue;  // left over
      if (slot.position == kEndOfRun) {
        v.playing = false;
        v.position = 0;
        break;
      }
      mix[2 * done] += slot.left * v.gain;
      mix[2 * done + 1] += slot.right * v.gain;
      v.position = slot.position;
      ++done;
    }
    if (!wait || !v.playing || done == frames || read != written) break;
    // Out of frames while mixing by hand: let the decoder go on and wait for it.
    f.read.store(read, std::memory_order_release);
    wakeDecoder();
    std::unique_lock<std::mutex> lock(g.progressLock);
    if (!g.progress.wait_for(lock, kLongestDecoderWait, [&] { return g.chunks != ticket; })) break;
  }
  f.read.store(read, std::memory_order_release);
  // The decoder is woken once the ring is half empty, and then fills it
  // whole: a few long turns instead of one short turn for every chunk mixed.
  if (read != before && f.written.load(std::memory_order_acquire) - read <= kRingFrames / 2) wakeDecoder();
}

// Mixes `frames` (at most kMixChunk) frames of every playing buffer. The
// caller holds g.mixing.
void mixChunk(std::int16_t* out, long frames, bool wait) {
  float mix[2 * kMixChunk] = {};
  for (Sound* s = g.firstSound.load(std::memory_order_acquire); s; s = s->next.load(std::memory_order_acquire)) {
    takeControl(*s);
    for (int i = 0; i < s->bufferCount; ++i) {
      Voice& v = s->voices[i];
      if (s->feed)
        mixStream(*s->feed, v, mix, frames, wait);
      else if (v.playing)
        mixHeld(*s, v, mix, frames);
      s->seen[i].store(pack(v.generation, v.playing, v.position), std::memory_order_release);
    }
  }
  for (long i = 0; i < 2 * frames; ++i)
    out[i] = static_cast<std::int16_t>(std::clamp(std::lrint(mix[i]), -32768L, 32767L));
}

void mix(std::int16_t* out, long frames, bool wait) {
  for (long done = 0; done < frames;) {
    const long n = std::min(frames - done, kMixChunk);
    mixChunk(out + 2 * done, n, wait);
    done += n;
  }
}

void audioCallback(void*, Uint8* stream, int bytes) {
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  const long frames = bytes / 4;
  std::unique_lock<std::mutex> lock(g.mixing, std::try_to_lock);
  if (!lock.owns_lock() || g.handMixed) {
    std::fill(out, out + 2 * frames, 0);
    return;
  }
  mix(out, frames, false);
}

// ---- the game's side ---------------------------------------------------------------------

// What a buffer is doing as far as the game can tell: the mixer's word when it
// has carried out the buffer's latest request, else that request.
Seen now(const Sound& s, int index) {
  const Request& r = s.control.buffers[index];
  const Seen seen = unpack(s.seen[index].load(std::memory_order_acquire));
  if (sameGeneration(seen, r.generation)) return seen;
  if (!r.playing) return {r.generation, false, 0};
  if (r.follow >= 0) {
    const Seen f = unpack(s.seen[r.follow].load(std::memory_order_acquire));
    if (sameGeneration(f, r.followGeneration) && f.playing) return {r.generation, true, f.position};
  }
  return {r.generation, true, r.position};
}


// Hands the sound's control to the mixer, and a stream's wish to the decoder.
void send(Sound& s) {
  std::copy(s.control.buffers, s.control.buffers + s.bufferCount, s.mailbox.outgoing().buffers);
  s.mailbox.send();
  if (s.feed) {
    const Request& r = s.control.buffers[0];
    s.feed->wanted.store(std::uint64_t{r.generation} << 2 | std::uint64_t{r.playing} << 1 | r.looping,
                         std::memory_order_release);
    wakeDecoder();
  }
}

}  // namespace

namespace detail {

bool startAudio() {
  if (g.device != 0) return true;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    logLine("no sound (%s): the game runs silent", SDL_GetError());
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
    logLine("no sound device (%s): the game runs silent", SDL_GetError());
    return false;
  }
  logLine("sound: %s, %d Hz stereo", SDL_GetCurrentAudioDriver(), have.freq);
  SDL_PauseAudioDevice(g.device, 0);
  return true;
}

int soundHandleCount() { return static_cast<int>(g.handles.size()); }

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
    sound->feed = std::make_unique<Feed>(std::make_unique<detail::OggStream>(std::move(decoder)));
  } else {
    sound->frames = detail::decodeWhole(*decoder);
    if (sound->frames.empty()) return -1;
    sound->length = static_cast<long>(sound->frames.size() / 2);
    sound->bufferCount = std::clamp(buffers, 1, kMaxBuffers);
  }

  Sound* s = sound.release();
  if (g.lastSound) g.lastSound->next.store(s, std::memory_order_release);
  else g.firstSound.store(s, std::memory_order_release);
  g.lastSound = s;
  if (Feed* f = s->feed.get()) {
    startDecoder();
    if (g.lastFeed) g.lastFeed->next.store(f, std::memory_order_release);
    else g.firstFeed.store(f, std::memory_order_release);
    g.lastFeed = f;
  }
  g.handles.push_back(s);
  return static_cast<int>(g.handles.size()) - 1;
}

int playSound(int handle, int type, int restart) {
  Sound* s = find(handle);
  if (!s || (type != kPlayOnce && type != kPlayLoop)) return -1;
  const int count = s->bufferCount;
  const int index = s->nextBuffer;
  s->nextBuffer = (index + 1) % count;
  const Seen was = now(*s, index);
  if (was.playing && !restart) return 0;

  Request start = s->control.buffers[index];
  start.playing = true;
  start.looping = type == kPlayLoop;
  start.volume = s->pendingVolume;
  start.gain = gainFor(start.volume);
  start.position = 0;
  start.follow = -1;
  // A buffer started without restart starts where the one before it in turn
  // has reached.
  if (!was.playing && !restart && count > 1) {
    const int before = (index + count - 1) % count;
    const Request& b = s->control.buffers[before];
    const Seen seen = unpack(s->seen[before].load(std::memory_order_acquire));
    if (!sameGeneration(seen, b.generation)) {
      // Not carried out yet: the mixer carries out both before it mixes
      // again, so this one starts where that one starts.
      if (b.playing) {
        start.position = b.position;
        start.follow = b.follow;
        start.followGeneration = b.followGeneration;
      }
    } else if (seen.playing) {
      start.position = seen.position;
      start.follow = before;
      start.followGeneration = b.generation;
    }
  }
  ++start.generation;
  s->control.buffers[index] = start;
  send(*s);
  return 0;
}

void setNextPlayVolume(int volume, int handle) {
  if (Sound* s = find(handle)) s->pendingVolume = std::clamp(volume, 0, 255);
}

void stopSound(int handle) {
  Sound* s = find(handle);
  if (!s) return;
  bool stopped = false;
  for (int i = 0; i < s->bufferCount; ++i) {
    if (!now(*s, i).playing) continue;
    Request& r = s->control.buffers[i];
    ++r.generation;
    r.playing = false;
    stopped = true;
  }
  if (stopped) send(*s);
}

namespace testing {

SoundState soundState(int handle) {
  SoundState state;
  const Sound* s = find(handle);
  if (!s) return state;
  state.valid = true;
  state.streamed = s->feed != nullptr;
  state.lengthFrames = s->length;
  for (int i = 0; i < s->bufferCount; ++i) {
    const Request& r = s->control.buffers[i];
    const Seen seen = now(*s, i);
    BufferState bs;
    bs.playing = seen.playing;
    bs.looping = r.looping;
    bs.volume = r.volume;
    bs.gain = r.gain;
    bs.position = seen.position;
    state.buffers.push_back(bs);
  }
  state.nextBuffer = s->nextBuffer;
  state.pendingVolume = s->pendingVolume;
  return state;
}

std::vector<std::int16_t> mixFrames(int frames) {
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(std::max(frames, 0)));
  std::lock_guard<std::mutex> lock(g.mixing);
  g.handMixed = true;
  mix(out.data(), frames, true);
  return out;
}

void mixOnDevice() {
  std::lock_guard<std::mutex> lock(g.mixing);
  g.handMixed = false;
}

}  // namespace testing

}  // namespace lib
