// Sounds for the asset generator: a tiny synthesiser (square, triangle and
// noise voices with envelopes), the text formats of effects and musics, and
// Ogg Vorbis output (effects mono, musics stereo).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace assetgen {

constexpr int kSampleRate = 44100;

enum class Wave { Square, Triangle, Noise };

// Attack, decay to the sustain level, and a fade-out at the end of the note.
// The attack and the fade are never shorter than a few milliseconds, so no note
// starts or stops with a click.
struct Envelope {
  double attack = 0.005;
  double decay = 0.0;
  double sustain = 1.0;
  double release = 0.02;
};

struct Tone {
  Wave wave = Wave::Square;
  double duty = 0.5;         // square only: share of the period spent high
  double startHz = 440.0;    // pitch at the start, gliding exponentially to endHz
  double endHz = 440.0;
  double start = 0.0;        // seconds
  double duration = 0.1;     // seconds, fade included
  double volume = 0.3;
  double vibratoHz = 0.0;
  double vibratoDepth = 0.0; // semitones
  Envelope envelope;
  unsigned seed = 1;         // noise source
  double pan = 0.0;          // stereo only: -1 left, 0 centre, 1 right
};

// Two channels of equal length.
struct Stereo {
  std::vector<float> left, right;
};

// Adds the tone into `out` (mono samples). With `wrap` the part that runs past
// the end continues at the beginning, so a loop joins seamlessly.
void renderTone(const Tone& tone, std::vector<float>& out, bool wrap);
// The same into two channels, placed by the tone's pan at equal power.
void renderTone(const Tone& tone, Stereo& out, bool wrap);

// A sound effect file: "length <seconds>", "peak <level>" and "tone <wave> key=value ..."
// lines. Returns the samples.
std::vector<float> renderEffect(const std::string& path);

// A music file: "tempo", "steps", "peak", "voice <name> <wave> key=value ..."
// and "<name>| notes ..." lines (see tools/assets/music/README). Every voice
// must add up to the same number of steps: that is the loop. Returns exactly
// one loop.
Stereo renderMusic(const std::string& path);

// Encodes the channels (one or two, of equal length) as Ogg Vorbis (44100 Hz,
// fixed quality and stream serial) with the given comments. Throws on failure.
void writeOgg(const std::vector<std::vector<float>>& channels,
              const std::vector<std::pair<std::string, std::string>>& comments, const std::string& path);

}  // namespace assetgen
