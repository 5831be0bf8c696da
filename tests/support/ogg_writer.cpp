/*
 * Builds an Ogg Vorbis byte stream in memory from a sample function. encodeOgg sets up the
 * libvorbis encoder and writes the three header packets on pages of their own. It then feeds the
 * samples in chunks and appends each finished page to one vector through appendPage, header bytes
 * before body. tone supplies a ready-made sample function.
 */
#include "support/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

namespace ogg_writer {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

void appendPage(Bytes& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

Bytes encodeOgg(int rate, int channels, long frames, const std::function<float(long, int)>& wave,
                const Tags& tags, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // A nonzero result means libvorbisenc refused the rate, channel count or quality; only vi has
  // been initialised at this point, so only vi is cleared.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const auto& [name, value] : tags) vorbis_comment_add_tag(&vc, name.c_str(), value.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // A fixed serial number, so every page of the output carries the same value.
  ogg_stream_init(&os, 1234);
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  Bytes out;
  // Flushing right after the header packets closes their pages, so the audio packets start on a
  // fresh page as Vorbis requires.
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) appendPage(out, page);

  long done = 0;
  bool ended = false;
  while (!ended) {
    // At most 4096 frames per round; for example 10000 frames gives 4096, 4096 and 1808, and the
    // next round gets n of 0.
    const long n = std::min(4096L, frames - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      // The buffer is per channel: buffer[c][i] is frame i of this chunk, while wave is given the
      // absolute frame done + i.
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = wave(done + i, c);
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      // Writing 0 frames marks the end of input, so the encoder drains its last blocks and flags
      // the final packet end-of-stream.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) {
          appendPage(out, page);
          // Only the end-of-stream page stops the outer loop; with frames of 0 the first round
          // already writes 0.
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::function<float(long, int)> tone(int rate, float level) {
  return [rate, level](long i, int c) {
    const double t = static_cast<double>(i) / rate;
    return static_cast<float>(level * std::sin(2 * kPi * (330 + 110 * c) * t + 0.5 * std::sin(2 * kPi * 3 * t)));
  };
}

}  // namespace ogg_writer
