#include "platform/sound_ogg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace lib::detail {

namespace {

// Sensible limits for a game's sound: anything outside is refused, so a
// damaged header cannot ask for absurd amounts of memory or time.
constexpr int kMinRate = 1000, kMaxRate = 192000;
constexpr int kMaxChannels = 8;
constexpr long kLongestSeconds = 24L * 60 * 60;
constexpr long kChunkFrames = 4096;
// A loop this short or shorter is decoded once and held (256 KiB at most).
constexpr long kHeldLoopFrames = 65536;

// ---- page check ---------------------------------------------------------------

// The page checksum (CRC-32, polynomial 0x04c11db7, most significant bit
// first), four bytes a step after the page's first 26: tables[k] gives a
// byte's share of the checksum k bytes further on.
std::uint32_t pageCrc(const unsigned char* page, std::size_t size) {
  static const auto tables = [] {
    std::vector<std::uint32_t> t(4 * 256);
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    for (std::size_t i = 256; i < t.size(); ++i) t[i] = (t[i - 256] << 8) ^ t[t[i - 256] >> 24];
    return t;
  }();
  const std::uint32_t* t = tables.data();
  std::uint32_t crc = 0;
  std::size_t i = 0;
  for (; i < size && i < 26; ++i) {
    // The checksum field itself (bytes 22..25) counts as zero.
    const unsigned char byte = i >= 22 ? 0 : page[i];
    crc = (crc << 8) ^ t[((crc >> 24) ^ byte) & 0xff];
  }
  for (; i + 4 <= size; i += 4) {
    crc ^= (std::uint32_t{page[i]} << 24) | (std::uint32_t{page[i + 1]} << 16) | (std::uint32_t{page[i + 2]} << 8) |
           page[i + 3];
    crc = t[768 + (crc >> 24)] ^ t[512 + ((crc >> 16) & 0xff)] ^ t[256 + ((crc >> 8) & 0xff)] ^ t[crc & 0xff];
  }
  for (; i < size; ++i) crc = (crc << 8) ^ t[((crc >> 24) ^ page[i]) & 0xff];
  return crc;
}

// The lengths of an Ogg page's header (its 27 bytes and segment table) and
// body, read from the header at `page`, whose segment table must be there.
struct PageLengths {
  std::size_t header, body;
};
PageLengths pageLengths(const unsigned char* page) {
  const std::size_t segments = page[26];
  std::size_t body = 0;
  for (std::size_t i = 0; i < segments; ++i) body += page[27 + i];
  return {27 + segments, body};
}

// ---- reading from memory -------------------------------------------------------

struct Bytes {
  std::vector<unsigned char> data;
  std::size_t pos = 0;
};

size_t readBytes(void* dst, size_t size, size_t count, void* source) {
  auto* b = static_cast<Bytes*>(source);
  if (size == 0) return 0;
  const size_t left = b->data.size() - b->pos;
  const size_t items = std::min(count, left / size);
  std::memcpy(dst, b->data.data() + b->pos, items * size);
  b->pos += items * size;
  return items;
}

int seekBytes(void* source, ogg_int64_t offset, int whence) {
  auto* b = static_cast<Bytes*>(source);
  const auto size = static_cast<ogg_int64_t>(b->data.size());
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(b->pos);
  else if (whence == SEEK_END) base = size;
  else if (whence != SEEK_SET) return -1;
  if (offset < -base || offset > size - base) return -1;
  b->pos = static_cast<std::size_t>(base + offset);
  return 0;
}

long tellBytes(void* source) { return static_cast<long>(static_cast<Bytes*>(source)->pos); }

// A tag's value: decimal digits only, within a long.
bool parseCount(const char* text, std::size_t length, long& value) {
  if (length == 0 || length > 18) return false;
  long v = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = v;
  return true;
}

// Finds "NAME=" (any case) among the comments; true when present, with the
// value parsed into `value` when it is a valid count (else `value` stays -1).
bool findTag(const vorbis_comment* vc, const char* name, long& value) {
  value = -1;
  if (!vc) return false;
  const std::size_t nameLength = std::strlen(name);
  bool found = false;
  for (int i = 0; i < vc->comments; ++i) {
    const char* c = vc->user_comments[i];
    const int length = vc->comment_lengths[i];
    if (!c || length < 0 || static_cast<std::size_t>(length) <= nameLength || c[nameLength] != '=') continue;
    bool same = true;
    for (std::size_t k = 0; k < nameLength && same; ++k)
      same = std::toupper(static_cast<unsigned char>(c[k])) == name[k];
    if (!same) continue;
    found = true;
    long v = 0;
    if (parseCount(c + nameLength + 1, static_cast<std::size_t>(length) - nameLength - 1, v)) value = v;
  }
  return found;
}

// ---- setup header check ------------------------------------------------------------

int bitsFor(long v) {
  int bits = 0;
  while (v > 0) {
    ++bits;
    v >>= 1;
  }
  return bits;
}

// The greatest r with r^dims <= entries.
long lookup1Values(long entries, long dims) {
  long r = static_cast<long>(std::floor(std::pow(static_cast<double>(entries), 1.0 / dims)));
  const auto fits = [&](long base) {
    double p = 1;
    for (long i = 0; i < dims && p <= entries; ++i) p *= base;
    return p <= entries;
  };
  while (r > 0 && !fits(r)) --r;
  while (fits(r + 1)) ++r;
  return r;
}

// The codebooks at the start of a setup header, read as far as needed to
// refuse the ones the decoder would trip over: a codebook without dimensions,
// or whose code lengths do not make a whole prefix code, is left empty by the
// decoder, which then divides by its zero dimension while decoding audio.
bool codebooksSane(unsigned char* packet, long bytes) {
  if (bytes < 7 || packet[0] != 5 || std::memcmp(packet + 1, "vorbis", 6) != 0) return false;
  oggpack_buffer b;
  oggpack_readinit(&b, packet + 7, static_cast<int>(bytes - 7));
  const long totalBits = (bytes - 7) * 8;
  const long books = oggpack_read(&b, 8) + 1;
  for (long book = 0; book < books; ++book) {
    if (oggpack_read(&b, 24) != 0x564342) return false;
    const long dims = oggpack_read(&b, 16);
    const long entries = oggpack_read(&b, 24);
    if (dims < 1 || entries < 1) return false;
    // Kraft sum of the used entries' lengths, in units of 2^-32.
    constexpr std::uint64_t kWhole = std::uint64_t{1} << 32;
    std::uint64_t kraft = 0;
    long used = 0, lastLength = 0;
    const auto use = [&](long length, long count) {
      if (length < 1 || length > 32) return false;
      kraft += static_cast<std::uint64_t>(count) << (32 - length);
      used += count;
      lastLength = length;
      return kraft <= kWhole;
    };
    if (oggpack_read(&b, 1) == 0) {  // lengths one by one
      const long sparse = oggpack_read(&b, 1);
      for (long e = 0; e < entries; ++e)
        if ((!sparse || oggpack_read(&b, 1) == 1) && !use(oggpack_read(&b, 5) + 1, 1)) return false;
    } else {  // lengths in runs
      long length = oggpack_read(&b, 5) + 1;
      for (long e = 0; e < entries; ++length) {
        const long run = oggpack_read(&b, bitsFor(entries - e));
        if (run < 0 || (run > 0 && !use(length, run))) return false;
        e += run;
        if (e > entries) return false;
      }
    }
    // A lone entry is coded in one bit; otherwise the code must be whole.
    if (used == 1 ? lastLength != 1 : kraft != kWhole) return false;
    const long lookup = oggpack_read(&b, 4);
    if (lookup == 1 || lookup == 2) {
      oggpack_read(&b, 32);
      oggpack_read(&b, 32);
      const long valueBits = oggpack_read(&b, 4) + 1;
      oggpack_read(&b, 1);
      const long long values = lookup == 1 ? lookup1Values(entries, dims) : static_cast<long long>(entries) * dims;
      const long long skip = values * valueBits;
      if (skip > totalBits - oggpack_bits(&b)) return false;
      oggpack_adv(&b, static_cast<int>(skip));
    } else if (lookup != 0) {
      return false;
    }
    if (oggpack_bits(&b) > totalBits) return false;
  }
  return true;
}

// Checks the setup header of every Vorbis stream in the file, whose pages
// oggPagesIntact has found whole and back to back. Only the first three
// packets of each stream are looked at, so a stream's later pages are passed
// over, not copied.
bool setupHeadersSane(const std::vector<unsigned char>& file) {
  struct Stream {
    int serial;
    ogg_stream_state state;
    int packets;
    bool vorbis;
  };
  std::vector<Stream> streams;
  bool sane = true;
  for (std::size_t pos = 0; sane && pos < file.size();) {
    ogg_page page;
    const PageLengths lengths = pageLengths(file.data() + pos);
    page.header = const_cast<unsigned char*>(file.data() + pos);
    page.header_len = static_cast<long>(lengths.header);
    page.body = page.header + page.header_len;
    page.body_len = static_cast<long>(lengths.body);
    pos += lengths.header + lengths.body;
    const int serial = ogg_page_serialno(&page);
    auto it = std::find_if(streams.begin(), streams.end(), [&](const Stream& s) { return s.serial == serial; });
    if (it == streams.end()) {
      if (streams.size() >= 16) {
        sane = false;
        break;
      }
      streams.push_back(Stream{serial, {}, 0, false});
      it = streams.end() - 1;
      ogg_stream_init(&it->state, serial);
    }
    if (it->packets >= 3) continue;
    ogg_stream_pagein(&it->state, &page);
    ogg_packet packet;
    while (sane && it->packets < 3 && ogg_stream_packetout(&it->state, &packet) == 1) {
      if (it->packets == 0)
        it->vorbis = packet.bytes >= 7 && packet.packet[0] == 1 && std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
      else if (it->packets == 2 && it->vorbis)
        sane = codebooksSane(packet.packet, packet.bytes);
      ++it->packets;
    }
  }
  for (auto& s : streams) ogg_stream_clear(&s.state);
  return sane;
}

}  // namespace

bool oggPagesIntact(const unsigned char* data, std::size_t size) {
  std::size_t pos = 0;
  bool lastWasEnd = false;
  while (pos < size) {
    if (size - pos < 27 || std::memcmp(data + pos, "OggS", 4) != 0 || data[pos + 4] != 0) return false;
    if (size - pos < 27 + std::size_t{data[pos + 26]}) return false;
    const PageLengths lengths = pageLengths(data + pos);
    const std::size_t pageSize = lengths.header + lengths.body;
    if (size - pos < pageSize) return false;
    const std::uint32_t stored = data[pos + 22] | (data[pos + 23] << 8) | (data[pos + 24] << 16) |
                                 (static_cast<std::uint32_t>(data[pos + 25]) << 24);
    if (pageCrc(data + pos, pageSize) != stored) return false;
    lastWasEnd = (data[pos + 5] & 0x04) != 0;
    pos += pageSize;
  }
  return size > 0 && lastWasEnd;
}

void Resampler::reset(int sourceRate, long skipped) {
  *this = Resampler();
  rate_ = sourceRate;
  phase_ = static_cast<long>(static_cast<long long>(skipped) * sourceRate % kMixRate);
}

// ---- decoder ----------------------------------------------------------------------

struct OggDecoder::Impl {
  Bytes bytes;
  OggVorbis_File file;
  bool open = false;
  ~Impl() {
    if (open) ov_clear(&file);
  }
};

std::unique_ptr<OggDecoder> OggDecoder::open(std::vector<unsigned char> bytes) {
  if (!oggPagesIntact(bytes.data(), bytes.size()) || !setupHeadersSane(bytes)) return nullptr;
  std::unique_ptr<OggDecoder> d(new OggDecoder());
  d->impl_ = std::make_unique<Impl>();
  d->impl_->bytes.data = std::move(bytes);
  const ov_callbacks callbacks = {readBytes, seekBytes, nullptr, tellBytes};
  if (ov_open_callbacks(&d->impl_->bytes, &d->impl_->file, nullptr, 0, callbacks) != 0) return nullptr;
  d->impl_->open = true;
  OggVorbis_File* vf = &d->impl_->file;
  const vorbis_info* info = ov_info(vf, 0);
  if (!info || info->rate < kMinRate || info->rate > kMaxRate || info->channels < 1 ||
      info->channels > kMaxChannels)
    return nullptr;
  d->rate_ = static_cast<int>(info->rate);
  d->channels_ = info->channels;
  const ogg_int64_t total = ov_pcm_total(vf, -1);
  if (total <= 0 || total > static_cast<ogg_int64_t>(kLongestSeconds) * d->rate_) return nullptr;
  d->total_ = static_cast<long>(total);

  long start = -1, length = -1;
  const vorbis_comment* comments = ov_comment(vf, 0);
  const bool hasStart = findTag(comments, "LOOPSTART", start);
  const bool hasLength = findTag(comments, "LOOPLENGTH", length);
  d->loopTagged_ = hasStart || hasLength;
  d->loopStart_ = (start >= 0 && start < d->total_) ? start : 0;
  d->loopEnd_ = (length > 0 && length <= d->total_ - d->loopStart_) ? d->loopStart_ + length : d->total_;
  d->scratch_.resize(static_cast<std::size_t>(kChunkFrames) * d->channels_);
  return d;
}

OggDecoder::~OggDecoder() = default;

long OggDecoder::mixLength() const {
  // Every source frame starts an output frame at rate / kMixRate steps.
  return static_cast<long>((static_cast<long long>(total_) * kMixRate + rate_ - 1) / rate_);
}

long OggDecoder::read(std::int16_t* stereo, long frames) {
  OggVorbis_File* vf = &impl_->file;
  frames = std::min(frames, kChunkFrames);
  constexpr int bigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 1 : 0;
  for (int tries = 0; tries < 8; ++tries) {
    int link = 0;
    const long got = ov_read(vf, reinterpret_cast<char*>(scratch_.data()),
                             static_cast<int>(frames * channels_ * 2), bigEndian, 2, 1, &link);
    if (got == OV_HOLE) continue;
    if (got <= 0) return 0;
    // A chained file whose later part changes format ends where it changes.
    const vorbis_info* info = ov_info(vf, link);
    if (!info || info->channels != channels_ || info->rate != rate_) return 0;
    const long n = got / (2 * channels_);
    const std::int16_t* s = scratch_.data();
    for (long i = 0; i < n; ++i, s += channels_) {
      stereo[2 * i] = s[0];
      // Vorbis orders three and five or more channels left, centre, right.
      const int right = channels_ == 1 ? 0 : (channels_ == 3 || channels_ >= 5) ? 2 : 1;
      stereo[2 * i + 1] = s[right];
    }
    return n;
  }
  return 0;
}

bool OggDecoder::seek(long frame) { return ov_pcm_seek(&impl_->file, frame) == 0; }

std::vector<std::int16_t> decodeWhole(OggDecoder& decoder) {
  std::vector<std::int16_t> source(static_cast<std::size_t>(decoder.totalFrames()) * 2);
  long have = 0;
  while (have < decoder.totalFrames()) {
    const long got = decoder.read(source.data() + 2 * have, decoder.totalFrames() - have);
    if (got <= 0) break;
    have += got;
  }
  if (have == 0) return {};
  source.resize(static_cast<std::size_t>(have) * 2);
  if (decoder.rate() == kMixRate) return source;

  Resampler resampler;
  resampler.reset(decoder.rate());
  long next = 0;
  auto pull = [&](Resampler::Frame& f) {
    if (next >= have) return false;
    f.left = source[2 * next];
    f.right = source[2 * next + 1];
    f.index = next++;
    return true;
  };
  const long length = static_cast<long>((static_cast<long long>(have) * kMixRate + decoder.rate() - 1) /
                                        decoder.rate());
  std::vector<std::int16_t> out(static_cast<std::size_t>(length) * 2);
  out.resize(static_cast<std::size_t>(resampler.produce(out.data(), length, pull)) * 2);
  return out;
}

// ---- stream -------------------------------------------------------------------------

OggStream::OggStream(std::unique_ptr<OggDecoder> decoder)
    : decoder_(std::move(decoder)), chunk_(static_cast<std::size_t>(kChunkFrames) * 2) {
  const long loopLength = decoder_->loopEnd() - decoder_->loopStart();
  if (loopLength <= kHeldLoopFrames && decoder_->seek(decoder_->loopStart())) {
    heldLoop_.resize(static_cast<std::size_t>(loopLength) * 2);
    long have = 0;
    for (long got = 1; have < loopLength && got > 0; have += got)
      got = decoder_->read(heldLoop_.data() + 2 * have, loopLength - have);
    heldLoop_.resize(static_cast<std::size_t>(have) * 2);
  }
  start(false);
}

void OggStream::start(bool looping, long from) {
  looping_ = looping;
  resampler_.reset(decoder_->rate(), from);
  span_ = nullptr;
  spanFrames_ = spanRead_ = 0;
  // Output frame `from` starts from this source frame.
  decodePos_ = static_cast<long>(static_cast<long long>(from) * decoder_->rate() / kMixRate);
  failed_ = !decoder_->seek(decodePos_) && from > 0;
}

void OggStream::play(const std::int16_t* frames, long count, long firstIndex) {
  span_ = frames;
  spanFrames_ = count;
  spanRead_ = 0;
  spanFirst_ = firstIndex;
}

bool OggStream::refill() {
  const long loopStart = decoder_->loopStart();
  const long end = looping_ ? decoder_->loopEnd() : decoder_->totalFrames();
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (looping_ && decodePos_ >= end) {
      if (!heldLoop_.empty()) {
        play(heldLoop_.data(), static_cast<long>(heldLoop_.size() / 2), loopStart);
        return true;
      }
      if (!decoder_->seek(loopStart)) return false;
      decodePos_ = loopStart;
    }
    const long want = std::min(kChunkFrames, end - decodePos_);
    const long got = want > 0 ? decoder_->read(chunk_.data(), want) : 0;
    if (got > 0) {
      play(chunk_.data(), got, decodePos_);
      decodePos_ += got;
      return true;
    }
    // The file gave out before its stated end: a looping stream that has got
    // past its loop start wraps from here, anything else ends.
    if (!looping_ || decodePos_ <= loopStart) return false;
    decodePos_ = end;
  }
  return false;
}

bool OggStream::pull(Resampler::Frame& frame) {
  if (spanRead_ == spanFrames_ && !refill()) return false;
  frame.left = span_[2 * spanRead_];
  frame.right = span_[2 * spanRead_ + 1];
  frame.index = spanFirst_ + spanRead_;
  ++spanRead_;
  return true;
}

long OggStream::read(std::int16_t* out, long frames, long* reached) {
  if (failed_) return 0;
  return resampler_.produce(out, frames, [this](Resampler::Frame& f) { return pull(f); }, reached);
}

}  // namespace lib::detail
