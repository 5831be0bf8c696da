/*
 * Turns text descriptions of sound effects and musics into float samples and encodes them as Ogg
 * Vorbis. renderEffect and renderMusic parse their files and fill in Tone values, which go to
 * renderTone. Its two overloads feed addTone with one or two output channels and their gains.
 * Musics are first gathered into Voice records and checked to be of equal step length. They are
 * then rendered with wrap on, so tails spill into the loop's start. Effects with a peak line and
 * every music are scaled by normalise to that peak before being passed to writeOgg.
 */
#include "tools/assetgen/sound.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <stdexcept>

namespace assetgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Floors for the attack and the fade; they also keep the divisions in envelopeAt away from zero.
constexpr double kMinAttack = 0.002;
constexpr double kMinRelease = 0.004;

// Level of the envelope at t seconds into a note of the given duration, from 0 to 1. With attack
// 0.005, t 0.0025 gives 0.5. With sustain 0.2 and decay 0.06, 0.06 s after the attack gives 0.2 +
// 0.8·e⁻¹ ≈ 0.49. Without a decay the level holds at 1.
double envelopeAt(const Envelope& env, double t, double duration) {
  double attack = std::max(env.attack, kMinAttack);
  double release = std::max(env.release, kMinRelease);
  double level;
  if (t < attack) {
    level = t / attack;
  } else if (env.decay > 0.0) {
    level = env.sustain + (1.0 - env.sustain) * std::exp(-(t - attack) / env.decay);
  } else {
    level = 1.0;
  }
  // The fade is applied on top of whichever stage is running. With duration 0.1 and release 0.02,
  // t 0.09 leaves 0.01 s, so the level is halved; past the end it is 0.
  double left = duration - t;
  if (left < release) level *= std::max(0.0, left / release);
  return level;
}

// Reads the remaining words of a line as key=value pairs. A word starting with '#' ends the list,
// so the rest of the line is a comment. A repeated key keeps its last value, and a word without
// '=' throws.
std::map<std::string, std::string> keyValues(std::istringstream& words, const std::string& where) {
  std::map<std::string, std::string> out;
  std::string word;
  while (words >> word) {
    if (word[0] == '#') break;
    auto eq = word.find('=');
    if (eq == std::string::npos) throw std::runtime_error(where + ": expected key=value, got " + word);
    out[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return out;
}

// Returns the fallback when the key is absent. Otherwise the whole value must be a number: "0.5s"
// throws here, and text that does not start with a number makes std::stod throw.
double number(const std::map<std::string, std::string>& kv, const std::string& key, double fallback) {
  auto it = kv.find(key);
  if (it == kv.end()) return fallback;
  size_t used = 0;
  double v = std::stod(it->second, &used);
  if (used != it->second.size()) throw std::runtime_error("bad number for " + key + ": " + it->second);
  return v;
}

Wave parseWave(const std::string& name, const std::string& where) {
  if (name == "square") return Wave::Square;
  if (name == "triangle") return Wave::Triangle;
  if (name == "noise") return Wave::Noise;
  throw std::runtime_error(where + ": unknown wave " + name);
}

// Sets the tone's shape from key=value settings (pitch and timing are the caller's).
void applyShape(Tone& tone, const std::map<std::string, std::string>& kv) {
  tone.duty = number(kv, "duty", tone.duty);
  tone.volume = number(kv, "vol", tone.volume);
  tone.vibratoHz = number(kv, "vib", tone.vibratoHz);
  tone.vibratoDepth = number(kv, "vibdepth", tone.vibratoDepth);
  tone.envelope.attack = number(kv, "attack", tone.envelope.attack);
  tone.envelope.decay = number(kv, "decay", tone.envelope.decay);
  tone.envelope.sustain = number(kv, "sustain", tone.envelope.sustain);
  tone.envelope.release = number(kv, "release", tone.envelope.release);
  // The seed passes through the double reader and is cast back, so "seed=7.9" gives 7.
  tone.seed = static_cast<unsigned>(number(kv, "seed", tone.seed));
}

// Scales the channels together so that their loudest sample is `peak`.
void normalise(std::initializer_list<std::vector<float>*> channels, double peak) {
  // A single gain shared by all channels keeps the stereo balance; e.g. loudest 0.4 and peak 0.8
  // give gain 2. Silent input is left untouched, so nothing is divided by zero.
  float most = 0.0f;
  for (const std::vector<float>* samples : channels)
    for (float s : *samples) most = std::max(most, std::fabs(s));
  if (most <= 0.0f) return;
  float gain = static_cast<float>(peak / most);
  for (std::vector<float>* samples : channels)
    for (float& s : *samples) s *= gain;
}

// Note name to MIDI number: a letter A–G, an optional '#' or lowercase 'b', then one octave digit
// 0–8. "A4" gives 12·5 + 9 = 69, and "C#5" gives 12·6 + 1 = 73. Anything else throws.
int midiOf(const std::string& name, const std::string& where) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::runtime_error(where + ": bad note " + name);
  int semitone = base[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') {
    ++semitone;
    ++i;
  } else if (name[i] == 'b') {
    --semitone;
    ++i;
  }
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') throw std::runtime_error(where + ": bad note " + name);
  int octave = name[i] - '0';
  return 12 * (octave + 1) + semitone;
}

// Equal temperament with MIDI 69 at 440 Hz, so 81 gives 880 Hz and 57 gives 220 Hz.
double hzOf(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Adds the tone into each of `channels` outputs of equal length, scaled by its gain.
void addTone(const Tone& tone, std::vector<float>* const outs[], const double gains[], int channels, bool wrap) {
  // All outputs are assumed as long as the first; an empty buffer receives nothing.
  const long size = static_cast<long>(outs[0]->size());
  if (size == 0) return;
  const long first = std::lround(tone.start * kSampleRate);
  const long count = std::lround(tone.duration * kSampleRate);
  double phase = 0.0;
  // The noise register is 15 bits and seeded from the tone's seed. An all-zero register would
  // never change under the XOR feedback, so it is forced to 1.
  unsigned lfsr = (tone.seed * 2654435761u) & 0x7fffu;
  if (lfsr == 0) lfsr = 1;
  double noiseLevel = 1.0;
  double smooth = 0.0;
  // Coefficient of a one-pole low-pass near 7000 Hz, applied to every wave to soften its hard
  // edges.
  const double lowpass = 1.0 - std::exp(-2.0 * kPi * 7000.0 / kSampleRate);
  for (long i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    // Exponential glide: from 220 to 880 Hz, halfway through the tone is at 440 Hz.
    double hz = tone.startHz * std::pow(tone.endHz / tone.startHz, t / tone.duration);
    if (tone.vibratoDepth != 0.0)
      hz *= std::pow(2.0, tone.vibratoDepth * std::sin(2.0 * kPi * tone.vibratoHz * t) / 12.0);
    // Phase runs from 0 to 1 once per period. For noise, each wrap draws a new register bit, so
    // startHz sets how often the noise changes, not a pitch.
    phase += hz / kSampleRate;
    bool wrapped = false;
    while (phase >= 1.0) {
      phase -= 1.0;
      wrapped = true;
    }
    double raw;
    switch (tone.wave) {
      case Wave::Square: raw = phase < tone.duty ? 1.0 : -1.0; break;
      case Wave::Triangle: raw = 1.0 - 4.0 * std::fabs(phase - 0.5); break;
      default:
        if (wrapped) {
          unsigned bit = (lfsr ^ (lfsr >> 1)) & 1u;
          lfsr = (lfsr >> 1) | (bit << 14);
          noiseLevel = (lfsr & 1u) ? 1.0 : -1.0;
        }
        raw = noiseLevel;
        break;
    }
    smooth += lowpass * (raw - smooth);
    double sample = smooth * tone.volume * envelopeAt(tone.envelope, t, tone.duration);
    long at = first + i;
    // With wrap, samples past the end land at the start of the buffer, which lets loop tails join
    // up. Without it, the tone is cut at the buffer's end.
    if (wrap) {
      at %= size;
    } else if (at >= size) {
      break;
    }
    for (int c = 0; c < channels; ++c) (*outs[c])[static_cast<size_t>(at)] += static_cast<float>(sample * gains[c]);
  }
}

}  // namespace

void renderTone(const Tone& tone, std::vector<float>& out, bool wrap) {
  std::vector<float>* const outs[] = {&out};
  const double gains[] = {1.0};
  addTone(tone, outs, gains, 1, wrap);
}

void renderTone(const Tone& tone, Stereo& out, bool wrap) {
  // Equal-power pan: pan −1 gives angle 0 and gains 1 and 0; pan 0 gives about 0.707 on each side,
  // so the squared gains always sum to 1.
  const double angle = (std::clamp(tone.pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
  std::vector<float>* const outs[] = {&out.left, &out.right};
  const double gains[] = {std::cos(angle), std::sin(angle)};
  addTone(tone, outs, gains, 2, wrap);
}


// Builds a mono effect. "length" allocates a zeroed buffer and discards anything rendered before
// it, so it must come before the tone lines; tones into an empty buffer add nothing. A file with
// no length, or a length of zero, throws.
std::vector<float> renderEffect(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<float> samples;
  double peak = 0.0;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::string where = path + ":" + std::to_string(lineNumber);
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    if (first == "length") {
      double seconds = 0;
      words >> seconds;
      samples.assign(static_cast<size_t>(std::lround(seconds * kSampleRate)), 0.0f);
    } else if (first == "peak") {
      words >> peak;
    } else if (first == "tone") {
      std::string waveName;
      words >> waveName;
      Tone tone;
      tone.wave = parseWave(waveName, where);
      auto kv = keyValues(words, where);
      applyShape(tone, kv);
      // Tone defaults: 440 Hz, no glide (to equals from), starting at 0 and lasting 0.1 s.
      tone.startHz = number(kv, "from", 440.0);
      tone.endHz = number(kv, "to", tone.startHz);
      tone.start = number(kv, "at", 0.0);
      tone.duration = number(kv, "dur", 0.1);
      renderTone(tone, samples, false);
    } else {
      throw std::runtime_error(where + ": unknown line");
    }
  }
  if (samples.empty()) throw std::runtime_error(path + ": no length");
  // A peak of 0, the default, leaves the effect at its rendered level.
  if (peak > 0.0) normalise({&samples}, peak);
  return samples;
}

namespace {

struct Voice {
  bool drums = false;
  Tone shape;          // wave, volume, envelope and pan of every note
  // With legato 1.5, a 4-step note sounds for 6 steps' worth of time.
  double legato = 0.9; // share of the note's steps that sounds; above 1 it rings into the next
  double detune = 0.0; // cents between the two tones of each note; 0: one tone
  struct Note {
    std::vector<int> midi;  // empty: a rest; drums: 0 kick, 1 snare, 2 hat
    int start = 0;
    int steps = 1;
  };
  std::vector<Note> notes;
  // The running step total is the start of the next note. lastLength carries over until a token
  // gives a new "/N" length.
  int steps = 0;       // total so far
  int lastLength = 4;
};

// Expands "[ ... ]xN" repeats into a flat list of note tokens.
std::vector<std::string> expandRepeats(const std::vector<std::string>& tokens, const std::string& where) {
  // A stack of token lists: '[' opens a new list, and "]xN" pops it and appends it N times to the
  // enclosing one. "[ C4 [ D4 ]x2 ]x2" gives C4 D4 D4 C4 D4 D4. "]x0" drops the body, and a
  // non-numeric count makes std::stoi throw.
  std::vector<std::vector<std::string>> stack(1);
  for (const std::string& token : tokens) {
    if (token == "[") {
      stack.emplace_back();
    } else if (token.size() >= 2 && token[0] == ']' && token[1] == 'x') {
      if (stack.size() < 2) throw std::runtime_error(where + ": ']' without '['");
      int times = std::stoi(token.substr(2));
      std::vector<std::string> body = std::move(stack.back());
      stack.pop_back();
      for (int i = 0; i < times; ++i) stack.back().insert(stack.back().end(), body.begin(), body.end());
    } else {
      stack.back().push_back(token);
    }
  }
  if (stack.size() != 1) throw std::runtime_error(where + ": '[' without ']'");
  return stack[0];
}

// Each token becomes one note at the voice's current step. "C4+E4+G4/8" is a three-note chord of 8
// steps that also sets 8 as the length for later tokens. "-" is a rest that still takes its steps.
// In a drums voice the single letters k, s and h become 0, 1 and 2.
void addNotes(Voice& voice, const std::vector<std::string>& tokens, const std::string& where) {
  for (const std::string& token : expandRepeats(tokens, where)) {
    std::string pitch = token;
    auto slash = token.find('/');
    if (slash != std::string::npos) {
      pitch = token.substr(0, slash);
      voice.lastLength = std::stoi(token.substr(slash + 1));
      if (voice.lastLength <= 0) throw std::runtime_error(where + ": bad length in " + token);
    }
    Voice::Note note;
    note.start = voice.steps;
    note.steps = voice.lastLength;
    if (pitch != "-") {
      if (voice.drums) {
        static const std::string kinds = "ksh";
        if (pitch.size() != 1 || kinds.find(pitch[0]) == std::string::npos)
          throw std::runtime_error(where + ": bad drum " + pitch);
        note.midi.push_back(static_cast<int>(kinds.find(pitch[0])));
      } else {
        size_t from = 0;
        while (true) {
          size_t plus = pitch.find('+', from);
          note.midi.push_back(midiOf(pitch.substr(from, plus - from), where));
          if (plus == std::string::npos) break;
          from = plus + 1;
        }
      }
    }
    voice.notes.push_back(note);
    voice.steps += note.steps;
  }
}

// Each drum kind is a fixed recipe of one or two tones, scaled by the voice's volume and placed at
// its pan. The snare renders its body first and then its noise. Wrap is on, so hits near the
// loop's end ring on at the start.
void renderDrum(int kind, double start, double volume, double pan, unsigned seed, Stereo& out) {
  Tone tone;
  tone.start = start;
  tone.seed = seed;
  tone.pan = pan;
  if (kind == 0) {  // kick: a falling triangle thump
    tone.wave = Wave::Triangle;
    tone.startHz = 150.0;
    tone.endHz = 42.0;
    tone.duration = 0.16;
    tone.volume = volume * 1.6;
    tone.envelope = Envelope{0.002, 0.06, 0.2, 0.05};
  } else if (kind == 1) {  // snare: a noise burst over a short body
    Tone body;
    body.wave = Wave::Triangle;
    body.startHz = 220.0;
    body.endHz = 150.0;
    body.start = start;
    body.pan = pan;
    body.duration = 0.08;
    body.volume = volume * 0.8;
    body.envelope = Envelope{0.002, 0.03, 0.1, 0.03};
    renderTone(body, out, true);
    tone.wave = Wave::Noise;
    tone.startHz = tone.endHz = 9000.0;
    tone.duration = 0.14;
    tone.volume = volume * 0.7;
    tone.envelope = Envelope{0.002, 0.04, 0.1, 0.05};
  } else {  // hat: a short high hiss
    tone.wave = Wave::Noise;
    tone.startHz = tone.endHz = 16000.0;
    tone.duration = 0.045;
    tone.volume = volume * 0.35;
    tone.envelope = Envelope{0.002, 0.015, 0.15, 0.02};
  }
  renderTone(tone, out, true);
}

}  // namespace

// A line whose text before '|' has no blank is a note line for an already declared voice; other
// lines are settings or voice declarations. `order` keeps voices in file order, which fixes both
// the rendering order and the seeds.
Stereo renderMusic(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  double tempo = 120.0;
  int stepsPerBeat = 4;
  double peak = 0.8;
  std::map<std::string, Voice> voices;
  std::vector<std::string> order;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::string where = path + ":" + std::to_string(lineNumber);
    auto bar = line.find('|');
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    if (bar != std::string::npos && line.substr(0, bar).find_first_of(" \t") == std::string::npos) {
      std::string name = line.substr(0, bar);
      auto it = voices.find(name);
      if (it == voices.end()) throw std::runtime_error(where + ": unknown voice " + name);
      std::istringstream notes(line.substr(bar + 1));
      std::vector<std::string> tokens;
      std::string token;
      while (notes >> token && token[0] != '#') tokens.push_back(token);
      addNotes(it->second, tokens, where);
    } else if (first == "tempo") {
      words >> tempo;
    } else if (first == "steps") {
      words >> stepsPerBeat;
    } else if (first == "peak") {
      words >> peak;
    } else if (first == "voice") {
      std::string name, waveName;
      words >> name >> waveName;
      Voice voice;
      voice.drums = waveName == "drums";
      if (!voice.drums) voice.shape.wave = parseWave(waveName, where);
      auto kv = keyValues(words, where);
      applyShape(voice.shape, kv);
      voice.legato = number(kv, "legato", voice.legato);
      voice.detune = number(kv, "detune", voice.detune);
      voice.shape.pan = number(kv, "pan", voice.shape.pan);
      voices[name] = voice;
      order.push_back(name);
    } else {
      throw std::runtime_error(where + ": unknown line");
    }
  }
  if (order.empty()) throw std::runtime_error(path + ": no voices");
  const int totalSteps = voices[order[0]].steps;
  for (const std::string& name : order)
    if (voices[name].steps != totalSteps)
      throw std::runtime_error(path + ": voice " + name + " has " + std::to_string(voices[name].steps) +
                               " steps, " + order[0] + " has " + std::to_string(totalSteps));
  // Tempo 120 with 4 steps per beat gives 44100·60/120/4 = 5512.5 samples per step.
  const double samplesPerStep = kSampleRate * 60.0 / tempo / stepsPerBeat;
  // Each boundary is rounded from its absolute step, so rounding never builds up. Step 1 is sample
  // 5513 and step 2 is 11025, so those two steps last 5513 and 5512 samples.
  auto sampleOf = [&](int step) { return std::llround(step * samplesPerStep); };
  Stereo music;
  music.left.assign(static_cast<size_t>(sampleOf(totalSteps)), 0.0f);
  music.right = music.left;
  unsigned seed = 1;
  for (const std::string& name : order) {
    const Voice& voice = voices[name];
    for (const Voice::Note& note : voice.notes) {
      double start = static_cast<double>(sampleOf(note.start)) / kSampleRate;
      double length = static_cast<double>(sampleOf(note.start + note.steps) - sampleOf(note.start)) / kSampleRate;
      for (int midi : note.midi) {
        // The seed rises once per sounded tone in a fixed order, so each noise hit differs while
        // every run gives the same samples.
        ++seed;
        if (voice.drums) {
          renderDrum(midi, start, voice.shape.volume, voice.shape.pan, seed, music);
          continue;
        }
        Tone tone = voice.shape;
        tone.startHz = tone.endHz = hzOf(midi);
        tone.start = start;
        tone.duration = length * voice.legato;
        tone.seed = seed;
        if (voice.detune == 0.0) {
          renderTone(tone, music, true);
          continue;
        }
        // A detuned pair, the lower tone to the left of the voice's place and
        // the higher to the right: a wider, livelier sound.
        tone.volume *= 0.5;
        for (int side : {-1, 1}) {
          Tone half = tone;
          // detune/2400 octaves is half the detune in cents, so detune 10 puts the two tones 5
          // cents below and above. Their pans of ±0.5 around the voice are clamped later in
          // renderTone.
          half.startHz = half.endHz = hzOf(midi) * std::pow(2.0, side * voice.detune / 2400.0);
          half.pan = tone.pan + 0.5 * side;
          renderTone(half, music, true);
        }
      }
    }
  }
  normalise({&music.left, &music.right}, peak);
  return music;
}

// Set-up, three header packets, audio in chunks, end of stream, final flush, then library
// teardown. Failed writes are only reported after everything is cleared and the file is closed.
void writeOgg(const std::vector<std::vector<float>>& channels,
              const std::vector<std::pair<std::string, std::string>>& comments, const std::string& path) {
  const int channelCount = static_cast<int>(channels.size());
  if (channelCount < 1 || channelCount > 2) throw std::runtime_error(path + ": one or two channels");
  for (const std::vector<float>& channel : channels)
    if (channel.size() != channels[0].size()) throw std::runtime_error(path + ": channels of unequal length");
  const size_t frames = channels[0].size();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  vorbis_info info;
  vorbis_info_init(&info);
  // Variable bit rate at a fixed quality of 0.3.
  if (vorbis_encode_init_vbr(&info, channelCount, kSampleRate, 0.3f) != 0) {
    std::fclose(file);
    throw std::runtime_error("vorbis encoder set-up failed");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (const auto& [key, value] : comments) vorbis_comment_add_tag(&comment, key.c_str(), value.c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x4245584f);  // a fixed serial: equal input, equal bytes
  bool ok = true;
  auto writePage = [&](const ogg_page& page) {
    ok = ok && std::fwrite(page.header, 1, page.header_len, file) == static_cast<size_t>(page.header_len);
    ok = ok && std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
  };
  ogg_packet header, headerComment, headerCode;
  // The three Vorbis header packets are flushed onto their own pages before any audio, as the
  // stream format requires.
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) writePage(page);

  const size_t chunk = 4096;
  size_t done = 0;
  bool finished = false;
  while (!finished) {
    // Frames go in 4096 at a time. A final pass with zero frames tells the encoder the input is
    // over, which makes it emit the end-of-stream page.
    size_t n = std::min(chunk, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (int c = 0; c < channelCount; ++c)
        for (size_t i = 0; i < n; ++i) buffer[c][i] = std::clamp(channels[c][done + i], -1.0f, 1.0f);
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          writePage(page);
          if (ogg_page_eos(&page)) finished = true;
        }
      }
    }
    // The loop also ends after the zero-frame pass, even if no end-of-stream page came out in it.
    if (n == 0) finished = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) writePage(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  if (std::fclose(file) != 0 || !ok) throw std::runtime_error("cannot finish " + path);
}

}  // namespace assetgen
