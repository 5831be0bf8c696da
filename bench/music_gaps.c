/* Finds where the music broke up in a capture of the game's sound.
 *
 *   music_gaps CAPTURE MUSIC.ogg ... [-e EFFECT.ogg ...]
 *
 * CAPTURE is what SDL's disk audio driver wrote: signed 16-bit stereo frames
 * at 44100 Hz, little-endian. The game's musics never hold two silent frames
 * in a row (every sample 0) at the volumes it plays them at, and besides them
 * only short effects play, so a run of two or more silent frames is one of:
 *   - a start: the frames after it are a music's first frames (at some
 *     volume), as before the title music and, when the effect that starts a
 *     stage has ended first, before the stage music;
 *   - an effect's own silence: the frames on both sides of it are an effect's
 *     at one volume, with as many silent frames between them;
 *   - the end of the capture;
 *   - else a gap: the mixer had no frames of the playing music.
 * Prints one line: "frames=F gaps=N gap_frames=G longest_gap=L
 * starts=S1,S2,..." (the silent frames before each start). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vorbis/vorbisfile.h>

enum { kCompare = 256, kLeastCompared = 16, kLeadTried = 16, kAround = 32 };

typedef struct {
  short* frames; /* interleaved stereo */
  long count;
} Music;

static Music decode(const char* path) {
  Music m = {NULL, 0};
  OggVorbis_File vf;
  if (ov_fopen(path, &vf) != 0) {
    fprintf(stderr, "cannot decode %s\n", path);
    exit(2);
  }
  const int channels = ov_info(&vf, -1)->channels;
  long capacity = 1 << 20;
  m.frames = malloc(sizeof(short) * 2 * capacity);
  short buffer[4096 * 8];
  int link = 0;
  long got;
  while ((got = ov_read(&vf, (char*)buffer, sizeof buffer, 0, 2, 1, &link)) > 0) {
    for (long i = 0; i < got / (2 * channels); ++i) {
      if (m.count == capacity) m.frames = realloc(m.frames, sizeof(short) * 2 * (capacity *= 2));
      m.frames[2 * m.count] = buffer[i * channels];
      m.frames[2 * m.count + 1] = buffer[i * channels + (channels > 1 ? 1 : 0)];
      ++m.count;
    }
  }
  ov_clear(&vf);
  return m;
}

/* True when the `n` frames at `at` are, within rounding, music frames from
 * `first` on at one volume. */
static int scaledCopy(const short* at, long n, const short* music, long first) {
  double cr = 0, rr = 0;
  for (long i = 0; i < 2 * n; ++i) {
    cr += (double)at[i] * music[2 * first + i];
    rr += (double)music[2 * first + i] * music[2 * first + i];
  }
  if (rr < 1e5) return 0; /* too quiet to tell */
  const double gain = cr / rr;
  if (gain < 0.001) return 0;
  for (long i = 0; i < 2 * n; ++i) {
    const double d = at[i] - gain * music[2 * first + i];
    if (d > 1.5 || d < -1.5) return 0;
  }
  return 1;
}

/* Sample `i` of an effect, silent before and after it. */
static short sampleOf(const Music* effect, long i) { return i >= 0 && i < 2 * effect->count ? effect->frames[i] : 0; }

/* True when the silent run of `run` frames at `at` lies in one of the
 * effects: the kAround frames on each side of it are that effect's at one
 * volume (silent past its ends), and its frames between them are silent at
 * that volume. */
static int effectSilence(const short* at, long run, const Music* effects, int count) {
  for (int e = 0; e < count; ++e) {
    const Music* effect = &effects[e];
    for (long k = 0; k + run <= effect->count; ++k) {
      double cr = 0, rr = 0;
      for (int side = 0; side < 2; ++side) {
        const long from = side ? run : -kAround;
        for (long i = 2 * from; i < 2 * (from + kAround); ++i) {
          const short s = sampleOf(effect, 2 * k + i);
          cr += (double)at[i] * s;
          rr += (double)s * s;
        }
      }
      if (rr < 16) continue; /* nothing to tell the volume by */
      const double gain = cr / rr;
      int fits = gain > 0.001;
      for (int side = 0; side < 2 && fits; ++side) {
        const long from = side ? run : -kAround;
        for (long i = 2 * from; i < 2 * (from + kAround) && fits; ++i) {
          const double d = at[i] - gain * sampleOf(effect, 2 * k + i);
          fits = d <= 1.5 && d >= -1.5;
        }
      }
      for (long i = 0; i < 2 * run && fits; ++i) {
        const double v = gain * sampleOf(effect, 2 * k + i);
        fits = v < 0.5 && v > -0.5;
      }
      if (fits) return 1;
    }
  }
  return 0;
}

/* True when the frames at `at` (with `left` frames of capture from there) are
 * a music's beginning: its first frames, or its first after a few that are
 * silent at the volume it plays at; up to kCompare of them, or up to the next
 * silence (a gap may follow a start closely). */
static int musicStarts(const short* at, long left, const Music* musics, int count) {
  long n = 0;
  while (n < kCompare && n + 1 < left && (at[2 * n] || at[2 * n + 1] || at[2 * n + 2] || at[2 * n + 3])) ++n;
  if (n < kLeastCompared) return 0;
  for (int m = 0; m < count; ++m)
    for (long first = 0; first < kLeadTried && first + n <= musics[m].count; ++first)
      if (scaledCopy(at, n, musics[m].frames, first)) return 1;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s CAPTURE MUSIC.ogg ...\n", argv[0]);
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  fseek(f, 0, SEEK_END);
  const long frames = ftell(f) / 4;
  fseek(f, 0, SEEK_SET);
  short* capture = malloc(sizeof(short) * 2 * (frames + 1));
  if (fread(capture, 4, (size_t)frames, f) != (size_t)frames) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  fclose(f);

  Music* sounds = calloc((size_t)argc, sizeof(Music));
  int count = 0, effects = 0;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "-e") == 0) {
      effects = count + 1; /* from the next file on */
      continue;
    }
    sounds[count++] = decode(argv[i]);
  }
  const int musicCount = effects ? effects - 1 : count;
  const Music* musics = sounds;
  const Music* effectSounds = sounds + musicCount;
  const int effectCount = count - musicCount;

  long gaps = 0, gapFrames = 0, longest = 0;
  char starts[4096] = "";
  size_t used = 0;
  for (long t = 0; t < frames;) {
    if (capture[2 * t] != 0 || capture[2 * t + 1] != 0) {
      ++t;
      continue;
    }
    long end = t;
    while (end < frames && capture[2 * end] == 0 && capture[2 * end + 1] == 0) ++end;
    const long run = end - t;
    if (run >= 2 && end < frames) {
      if (musicStarts(capture + 2 * end, frames - end, musics, musicCount)) {
        used += (size_t)snprintf(starts + used, used < sizeof starts ? sizeof starts - used : 0, "%s%ld",
                                 used ? "," : "", run);
      } else if (t < kAround || end + kAround > frames ||
                 !effectSilence(capture + 2 * t, run, effectSounds, effectCount)) {
        ++gaps;
        gapFrames += run;
        if (run > longest) longest = run;
      }
    }
    t = end;
  }
  printf("frames=%ld gaps=%ld gap_frames=%ld longest_gap=%ld starts=%s\n", frames, gaps, gapFrames, longest,
         used ? starts : "-");
  return 0;
}
