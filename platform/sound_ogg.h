// Ogg Vorbis for the mixer: reading and checking a file, decoding it to
// 44100 Hz stereo signed 16-bit frames, whole or as a looping stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lib::detail {

constexpr int kMixRate = 44100;
// A sound longer than this (in seconds of its own rate) is streamed.
constexpr long kLongestHeldSeconds = 180;

// True when `data` is a whole Ogg file: pages back to back from the first byte
// to the last, each complete with a good checksum, the last one marking the end
// of its stream. A truncated or damaged file fails.
bool oggPagesIntact(const unsigned char* data, std::size_t size);

// Turns frames at one rate into frames at the mixer's rate by linear
// interpolation. At the mixer's own rate it passes frames through unchanged.
class Resampler {
 public:
  // A source frame and where it lies in its sound (in the source's frames).
  struct Frame {
    std::int16_t left = 0, right = 0;
    long index = 0;
  };
  // Starts over: the next source frame pulled is the first, and the phase
  // between two source frames is where `skipped` output frames leave it (the
  // caller starts the source at the frame they end on).
  void reset(int sourceRate, long skipped = 0);
  // Fills up to `frames` stereo frames into `out`, pulling source frames with
  // `pull(Frame&)`, which returns false at the end. Returns the frames made;
  // fewer than asked only once the source has ended. `reached`, when given,
  // receives for each frame made where the output has reached after it: the
  // index of the source frame that the next output frame starts from.
  template <class Pull>
  long produce(std::int16_t* out, long frames, Pull&& pull, long* reached = nullptr);

 private:
  int rate_ = kMixRate;
  long phase_ = 0;  // in 1/kMixRate of a source frame
  bool primed_ = false, curValid_ = false, nextValid_ = false;
  Frame cur_, next_;
};

template <class Pull>
long Resampler::produce(std::int16_t* out, long frames, Pull&& pull, long* reached) {
  if (!primed_) {
    primed_ = true;
    curValid_ = pull(cur_);
    nextValid_ = curValid_ && pull(next_);
    if (!nextValid_) next_ = cur_;
  }
  long made = 0;
  while (made < frames && curValid_) {
    if (phase_ == 0) {
      out[2 * made] = cur_.left;
      out[2 * made + 1] = cur_.right;
    } else {
      const float t = static_cast<float>(phase_) / kMixRate;
      out[2 * made] = static_cast<std::int16_t>(
          __builtin_lrintf(cur_.left + (next_.left - cur_.left) * t));
      out[2 * made + 1] = static_cast<std::int16_t>(
          __builtin_lrintf(cur_.right + (next_.right - cur_.right) * t));
    }
    ++made;
    phase_ += rate_;
    while (phase_ >= kMixRate) {
      phase_ -= kMixRate;
      if (!nextValid_) {
        curValid_ = false;
        break;
      }
      cur_ = next_;
      nextValid_ = pull(next_);
      if (!nextValid_) next_ = cur_;
    }
    if (reached) reached[made - 1] = cur_.index;
  }
  return made;
}

// One Vorbis file decoded from its bytes in memory.
class OggDecoder {
 public:
  // Null when the bytes are not a whole, decodable Vorbis file of a sensible
  // rate, channel count and length.
  static std::unique_ptr<OggDecoder> open(std::vector<unsigned char> bytes);
  ~OggDecoder();
  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  int rate() const { return rate_; }
  long totalFrames() const { return total_; }          // in the file's frames
  long mixLength() const;                              // in the mixer's frames
  bool hasLoopTags() const { return loopTagged_; }
  long loopStart() const { return loopStart_; }        // in the file's frames
  long loopEnd() const { return loopEnd_; }

  // Decodes up to `frames` frames as stereo at the file's rate; 0 at the end.
  long read(std::int16_t* stereo, long frames);
  bool seek(long frame);

 private:
  OggDecoder() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int rate_ = 0, channels_ = 0;
  long total_ = 0;
  bool loopTagged_ = false;
  long loopStart_ = 0, loopEnd_ = 0;
  std::vector<std::int16_t> scratch_;
};

// The whole sound at the mixer's rate, interleaved stereo. Empty on failure.
std::vector<std::int16_t> decodeWhole(OggDecoder& decoder);

// A sound decoded a little at a time while it plays, looping between its
// loop points (the whole file without tags). A short loop is decoded once and
// held, so that wrapping never means a seek in every few frames.
class OggStream {
 public:
  explicit OggStream(std::unique_ptr<OggDecoder> decoder);
  int rate() const { return decoder_->rate(); }
  // Back to the first frame, or on to the mixer-rate frame `from` when the
  // frames before it hold no loop wrap (a start that plays them from
  // elsewhere); `looping` decides what the end does.
  void start(bool looping, long from = 0);
  // Mixer-rate frames into `out`; fewer than asked once a non-looping stream
  // ends. `reached` receives for each frame where the stream has reached
  // after it: the source frame that the next frame starts from.
  long read(std::int16_t* out, long frames, long* reached);

 private:
  bool refill();
  bool pull(Resampler::Frame& frame);
  void play(const std::int16_t* frames, long count, long firstIndex);
  std::unique_ptr<OggDecoder> decoder_;
  Resampler resampler_;
  bool looping_ = false;
  bool failed_ = false;  // a start part-way whose seek failed: nothing to play
  std::vector<std::int16_t> chunk_;
  std::vector<std::int16_t> heldLoop_;
  // The frames being handed out: the last chunk decoded, or the held loop.
  const std::int16_t* span_ = nullptr;
  long spanFrames_ = 0, spanRead_ = 0, spanFirst_ = 0;
  long decodePos_ = 0;  // the file frame that the next decode gives
};

}  // namespace lib::detail
