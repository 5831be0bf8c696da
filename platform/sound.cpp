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
//   ring of its own (one writer, one reader), three quarters of a second
//   deep, at a raised priority where the system allows it: a busy machine
//   has to keep it from running that long before the music breaks up. The
//   mixer only takes frames that are ready; the seek of a start or a loop
//   happens on the decoder thread. So that a start need not wait for that
//   seek, the decoder also keeps each stream's first frames (its head),
//   decoded once in the background after the load: the game decides at the
//   play call whether the start plays from the head, and says so to the
//   mixer and the decoder alike; the mixer plays the head at once while the
//   decoder goes on from where the head ends.
#include <SDL.h>
#include <pthread.h>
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
#include <vector>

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
// A stream is decoded up to this far ahead of the mixer (about 0.74 s), in
// chunks of kDecodeChunk frames. The mixer wakes the decoder once
// kRefillFrames are free, and the decoder then fills the ring whole: a few
// short turns a second.
constexpr std::uint64_t kRingFrames = 32768;
constexpr std::uint64_t kRefillFrames = 4096;
constexpr long kDecodeChunk = 1024;
// The ring's frames come in pieces (see Piece): one a chunk, and one more
// wherever a loop wraps. A ring that runs out of pieces (a loop a few frames
// long) holds fewer frames.
constexpr std::uint64_t kRingPieces = 64;
// A stream's head (about 0.19 s): what a start plays while the decoder seeks.
constexpr long kHeadFrames = 8192;
static_assert((kRingFrames & (kRingFrames - 1)) == 0, "the ring wraps by masking");
static_assert((kRingPieces & (kRingPieces - 1)) == 0, "the pieces wrap by masking");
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
  // A stream's start: the frames of its head it plays first (0: none, the
  // ring has every frame).
  long head = 0;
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
  long headAt = 0, headEnd = 0;  // a stream's head: the next frame of it, its end
};

// True when run `a` was asked for before run `b`.
bool earlier(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

// Where a stream has reached after frame `frame` of a run that has not
// wrapped: the source frame the next one starts from.
long sourceAfterRunFrame(std::uint64_t frame, int rate) {
  return static_cast<long>((frame + 1) * static_cast<std::uint64_t>(rate) / kMixRate);
}
// A source position in the mixer's frames.
long mixerFrame(long source, int rate) {
  return static_cast<long>(static_cast<long long>(source) * kMixRate / rate);
}

// Consecutive frames of one run in a stream's ring, or none: the run ended
// there. Where the stream has reached after each frame follows from where it
// reached after the first one, by the resampler's steps; the decoder starts a
// new piece where it does not (a loop wraps).
struct Piece {
  std::uint32_t run = 0;
  std::uint32_t frames = 0;  // 0: the end of the run
  std::uint32_t phase = 0;   // the resampler's phase after the first frame
  long source = 0;           // where the stream reached after the first frame
};
// Where the stream has reached after frame `i` of piece `p`.
long sourceAfter(const Piece& p, long i, int rate) {
  return p.source + static_cast<long>((p.phase + static_cast<long long>(i) * rate) / kMixRate);
}
// The resampler's phase after frame `frame` of a run.
std::uint32_t phaseAfterRunFrame(std::uint64_t frame, int rate) {
  return static_cast<std::uint32_t>((frame + 1) % kMixRate * rate % kMixRate);
}

// A stream's ring, made when the stream first plays.
struct Ring {
  std::int16_t frames[2 * kRingFrames];  // interleaved stereo
  long reached[kDecodeChunk];            // the decoder's: for each frame of its last chunk
};

// A streamed sound's decoding: the decoder thread writes the ring and the
// head, the mixer reads them.
struct Feed {
  explicit Feed(std::unique_ptr<detail::OggStream> s) : stream(std::move(s)), rate(stream->rate()) {}
  std::unique_ptr<detail::OggStream> stream;  // the decoder thread's
  const int rate;
  // The frames in `ring` and the pieces they make: the mixer reads the
  // pieces that `piecesWritten` has published, and their frames.
  std::unique_ptr<Ring> ring;
  Piece pieces[kRingPieces];
  std::atomic<std::uint64_t> framesWritten{0}, piecesWritten{0};  // ever; the decoder's
  std::atomic<std::uint64_t> framesRead{0}, piecesRead{0};        // ever; the mixer's
  std::uint32_t pieceTaken = 0;  // the mixer's: frames taken of the piece it is in
  // The head: written once by the decoder thread before `headReady`.
  std::vector<std::int16_t> head;
  long headFrames = 0;
  std::atomic<bool> headReady{false};
  // The run the game wants decoded: run << 3 | from the head << 2 | playing << 1 | looping.
  std::atomic<std::uint64_t> wanted{0};
  std::atomic<Feed*> next{nullptr};
  // The decoder thread's own.
  std::uint32_t run = 0;
  bool active = false;
  bool headTried = false;
  // The last chunk decoded into the ring (from framesWritten - published on):
  // its first frame's place in its run, its frames, how many of them are
  // published, and whether the run ended after them (not published yet).
  std::uint64_t chunkRunFrame = 0;
  long chunkFrames = 0, published = 0;
  bool endPending = false;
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
  Mixer() { sem_init(&wake, 0, 0); }
  std::once_flag decoderStarted;
  bool decoderRunning = false;  // the game's thread's
  sem_t wake;
  // Set at the device's first callback: by then SDL has raised its own
  // thread's priority, and the decoder raises its own.
  std::atomic<bool> devicePlaying{false};
  // Held by the decoder thread through each of its turns, and by a test
  // that holds it still.
  std::mutex turn;
  bool heldByTest = false;  // the game's thread's
  // Counts the decoder's chunks, for a test mixing by hand that waits for
  // one; and answers a test that waits for the decoder to have done all it
  // can: the last request (`asked`) that a whole turn has started after.
  std::mutex progressLock;
  std::condition_variable progress;
  std::uint64_t chunks = 0;
  std::uint64_t asked = 0, answered = 0;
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

void chunkDone() {
  {
    std::lock_guard<std::mutex> lock(g.progressLock);
    ++g.chunks;
  }
  g.progress.notify_all();
}

// Publishes what is left of the last chunk decoded into f's ring, as far as
// there are pieces free; true when it published anything.
bool publish(Feed& f) {
  const std::uint64_t first = f.piecesWritten.load(std::memory_order_relaxed);
  const std::uint64_t free = kRingPieces - (first - f.piecesRead.load(std::memory_order_acquire));
  std::uint64_t next = first;
  Piece* open = nullptr;
  long i = f.published;
  for (; i < f.chunkFrames; ++i) {
    const long reached = f.ring->reached[i];
    if (open && reached == sourceAfter(*open, open->frames, f.rate)) {
      ++open->frames;
      continue;
    }
    if (next - first == free) break;
    open = &f.pieces[next++ & (kRingPieces - 1)];
    *open = Piece{f.run, 1, phaseAfterRunFrame(f.chunkRunFrame + static_cast<std::uint64_t>(i), f.rate), reached};
  }
  if (i == f.chunkFrames && f.endPending && next - first < free) {
    f.pieces[next++ & (kRingPieces - 1)] = Piece{f.run, 0, 0, 0};
    f.endPending = false;
  }
  if (next == first) return false;
  f.framesWritten.store(f.framesWritten.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(i - f.published),
                        std::memory_order_relaxed);
  f.published = i;
  f.piecesWritten.store(next, std::memory_order_release);
  chunkDone();
  return true;
}

// Takes up the run `f` wants, decodes a chunk of it when there is room and
// publishes it; true when it published anything.
bool decodeChunk(Feed& f) {
  const std::uint64_t wanted = f.wanted.load(std::memory_order_acquire);
  const auto run = static_cast<std::uint32_t>(wanted >> 3);
  if (run != f.run) {
    // What is left unpublished of the run before goes.
    f.run = run;
    f.chunkFrames = f.published = 0;
    f.endPending = false;
    f.active = (wanted & 2) != 0;
    if (f.active) {
      if (!f.ring) f.ring.reset(new Ring);
      f.chunkRunFrame = (wanted & 4) ? static_cast<std::uint64_t>(f.headFrames) : 0;
      f.stream->start((wanted & 1) != 0, static_cast<long>(f.chunkRunFrame));
    }
  }
  if (f.published == f.chunkFrames && !f.endPending) {
    if (!f.active) return false;
    const std::uint64_t written = f.framesWritten.load(std::memory_order_relaxed);
    const std::uint64_t used = written - f.framesRead.load(std::memory_order_acquire);
    const std::uint64_t toEnd = kRingFrames - (written & (kRingFrames - 1));
    const long want = static_cast<long>(std::min<std::uint64_t>({kRingFrames - used, toEnd, kDecodeChunk}));
    if (want == 0) return false;
    f.chunkRunFrame += static_cast<std::uint64_t>(f.chunkFrames);
    f.chunkFrames = f.stream->read(f.ring->frames + 2 * (written & (kRingFrames - 1)), want, f.ring->reached);
    f.published = 0;
    if (f.chunkFrames < want) {  // the stream has ended
      f.endPending = true;
      f.active = false;
    }
  }
  return publish(f);
}

// Decodes f's head: the frames that every start of the stream begins with,
// looping or not, up to kHeadFrames and up to where the stream first wraps.
void decodeHead(Feed& f) {
  f.headTried = true;
  std::vector<std::int16_t> head(2 * kHeadFrames);
  std::int16_t looped[2 * kDecodeChunk];
  long reached[kDecodeChunk];
  // Decodes up to `frames` frames from the start into `out` (or compares
  // them with `out` when `compare`): how many are there (and the same) with
  // the stream reaching where an unwrapped run reaches.
  const auto fromStart = [&](bool looping, std::int16_t* out, long frames, bool compare) {
    f.stream->start(looping);
    long have = 0;
    while (have < frames) {
      const long want = std::min(kDecodeChunk, frames - have);
      std::int16_t* into = compare ? looped : out + 2 * have;
      const long got = f.stream->read(into, want, reached);
      long same = 0;
      while (same < got && reached[same] == sourceAfterRunFrame(static_cast<std::uint64_t>(have + same), f.rate) &&
             (!compare || (into[2 * same] == out[2 * (have + same)] && into[2 * same + 1] == out[2 * (have + same) + 1])))
        ++same;
      have += same;
      if (same < want) break;
    }
    return have;
  };
  const long frames = fromStart(true, head.data(), fromStart(false, head.data(), kHeadFrames, false), true);
  if (frames == 0) return;
  head.resize(2 * static_cast<std::size_t>(frames));
  head.shrink_to_fit();
  f.head = std::move(head);
  f.headFrames = frames;
  f.headReady.store(true, std::memory_order_release);
}

// Raises the decoder thread's priority where the system lets it (setpriority,
// else RealtimeKit); nothing changes where it does not.
void raisePriority() { SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH); }

void decodeAhead() {
  pthread_setname_np(pthread_self(), "bexo decoder");
  bool raised = false;
  for (;;) {
    while (sem_wait(&g.wake) != 0 && errno == EINTR) {
    }
    std::uint64_t asked;
    {
      std::lock_guard<std::mutex> lock(g.progressLock);
      asked = g.asked;
    }
    {
      std::lock_guard<std::mutex> turn(g.turn);
      for (bool busy = true; busy;) {
        busy = false;
        for (Feed* f = g.firstFeed.load(std::memory_order_acquire); f; f = f->next.load(std::memory_order_acquire))
          busy = decodeChunk(*f) || busy;
        // Every ring is as full as it gets: a stream at rest gets its head.
        for (Feed* f = g.firstFeed.load(std::memory_order_acquire); f && !busy; f = f->next.load(std::memory_order_acquire))
          if (!f->active && !f->headTried) {
            decodeHead(*f);
            busy = true;
          }
      }
    }
    {
      std::lock_guard<std::mutex> lock(g.progressLock);
      g.answered = asked;
    }
    g.progress.notify_all();
    if (!raised && g.devicePlaying.load(std::memory_order_acquire)) {
      raised = true;
      raisePriority();
    }
  }
}

void startDecoder() {
  std::call_once(g.decoderStarted, [] {
    g.decoderRunning = true;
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
  v.headAt = 0;
  v.headEnd = r.head;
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
// `mix` while it plays, from its head first when it started from there, and
// drops what earlier runs left in the ring. The device's callback takes what
// is there; a test mixing by hand (`wait`) waits for the decoder until it has
// them all.
void mixStream(Feed& f, Voice& v, float* mix, long frames, bool wait) {
  long done = 0;
  if (v.playing && v.headAt < v.headEnd) {
    done = std::min(frames, v.headEnd - v.headAt);
    const std::int16_t* src = f.head.data() + 2 * v.headAt;
    for (long i = 0; i < 2 * done; ++i) mix[i] += src[i] * v.gain;
    v.headAt += done;
    v.position = mixerFrame(sourceAfterRunFrame(static_cast<std::uint64_t>(v.headAt - 1), f.rate), f.rate);
  }
  std::uint64_t pieces = f.piecesRead.load(std::memory_order_relaxed);
  std::uint64_t read = f.framesRead.load(std::memory_order_relaxed);
  const std::uint64_t before = read;
  for (;;) {
    const std::uint64_t ticket = wait ? chunksDecoded() : 0;
    const std::uint64_t written = f.piecesWritten.load(std::memory_order_acquire);
    for (; pieces != written; ++pieces, f.pieceTaken = 0) {
      const Piece& p = f.pieces[pieces & (kRingPieces - 1)];
      if (earlier(v.generation, p.run)) break;  // a run this buffer has not started yet
      if (p.run != v.generation || !v.playing) {  // left over
        read += p.frames - f.pieceTaken;
        continue;
      }
      if (done == frames) break;
      if (p.frames == 0) {
        v.playing = false;
        v.position = 0;
        continue;
      }
      const long n = std::min<long>(p.frames - f.pieceTaken, frames - done);
      for (long i = 0; i < n; ++i, ++read) {
        const std::int16_t* src = f.ring->frames + 2 * (read & (kRingFrames - 1));
        mix[2 * (done + i)] += src[0] * v.gain;
        mix[2 * (done + i) + 1] += src[1] * v.gain;
      }
      done += n;
      f.pieceTaken += static_cast<std::uint32_t>(n);
      v.position = mixerFrame(sourceAfter(p, f.pieceTaken - 1, f.rate), f.rate);
      if (f.pieceTaken < p.frames) break;  // this mix is done
    }
    if (!wait || !v.playing || done == frames || pieces != written) break;
    // Out of frames while mixing by hand: let the decoder go on and wait for it.
    f.framesRead.store(read, std::memory_order_release);
    f.piecesRead.store(pieces, std::memory_order_release);
    wakeDecoder();
    std::unique_lock<std::mutex> lock(g.progressLock);
    if (!g.progress.wait_for(lock, kLongestDecoderWait, [&] { return g.chunks != ticket; })) break;
  }
  f.framesRead.store(read, std::memory_order_release);
  f.piecesRead.store(pieces, std::memory_order_release);
  if (read != before && kRingFrames - (f.framesWritten.load(std::memory_order_relaxed) - read) >= kRefillFrames)
    wakeDecoder();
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
  if (!g.devicePlaying.load(std::memory_order_relaxed)) {
    g.devicePlaying.store(true, std::memory_order_release);
    wakeDecoder();
  }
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
    s.feed->wanted.store(std::uint64_t{r.generation} << 3 | std::uint64_t{r.head > 0} << 2 |
                             std::uint64_t{r.playing} << 1 | r.looping,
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
    wakeDecoder();  // for the head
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
  // Every start of a stream is from its first frame: from the head, once the
  // decoder has it.
  start.head = s->feed && s->feed->headReady.load(std::memory_order_acquire) ? s->feed->headFrames : 0;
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

namespace {
std::vector<std::int16_t> mixByHand(int frames, bool wait) {
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(std::max(frames, 0)));
  std::lock_guard<std::mutex> lock(g.mixing);
  g.handMixed = true;
  mix(out.data(), frames, wait);
  return out;
}
}  // namespace

std::vector<std::int16_t> mixFrames(int frames) { return mixByHand(frames, true); }
std::vector<std::int16_t> mixReadyFrames(int frames) { return mixByHand(frames, false); }

void holdDecoder(bool held) {
  if (held == g.heldByTest) return;
  g.heldByTest = held;
  if (!held) {
    g.turn.unlock();
    wakeDecoder();
    return;
  }
  if (g.decoderRunning) {
    std::unique_lock<std::mutex> lock(g.progressLock);
    const std::uint64_t request = ++g.asked;
    wakeDecoder();
    g.progress.wait_for(lock, kLongestDecoderWait, [&] { return g.answered >= request; });
  }
  g.turn.lock();  // not under progressLock: the decoder takes that inside its turns
}

void mixOnDevice() {
  std::lock_guard<std::mutex> lock(g.mixing);
  g.handMixed = false;
}

}  // namespace testing

}  // namespace lib
