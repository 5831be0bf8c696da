// Ogg Vorbis files made on the spot with libvorbisenc, for the sound tests
// and the sound benchmark.
#pragma once

#include <ogg/ogg.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ogg_writer {

using Bytes = std::vector<unsigned char>;
using Tags = std::vector<std::pair<std::string, std::string>>;

// Appends one page, header and body, to `out`.
void appendPage(Bytes& out, const ogg_page& page);

// Encodes `frames` frames of `channels` channels with the comment tags given;
// `wave(frame, channel)` gives each sample in -1..1. Empty when libvorbisenc
// refuses the rate, channels or quality.
Bytes encodeOgg(int rate, int channels, long frames, const std::function<float(long, int)>& wave,
                const Tags& tags = {}, float quality = 0.3f);

// A tone with a little movement in it, different in each channel.
std::function<float(long, int)> tone(int rate, float level);

}  // namespace ogg_writer
