// Ogg Vorbis encoding of the song with a fixed stream serial, so the bytes are reproducible.
#include <vorbis/vorbisenc.h>

#include <cstring>

#include "song.h"

namespace {
// The page only points into the stream's own buffers, which later calls reuse, so both parts are
// copied at once.
void appendPage(std::vector<uint8_t>* out, const ogg_page& page) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}
}  // namespace

// Takes interleaved stereo samples and returns the whole file in memory, or an empty vector if the
// encoder rejects the settings.
std::vector<uint8_t> encodeSongOgg(const std::vector<float>& pcm, int rate) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Quality 0.5 (about 160 kbit/s): transparent for this material at a modest size.
  if (vorbis_encode_init_vbr(&vi, 2, rate, 0.5f) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "lumbrix");
  vorbis_comment_add_tag(&vc, "ARTIST", "VORN");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, static_cast<int>(songOggSerial));

  ogg_packet header, headerComm, headerCode;
  // A decoder needs these three packets first and in this order. Flushing them afterwards closes
  // their last page, so audio begins on a fresh one.
  vorbis_analysis_headerout(&vd, &vc, &header, &headerComm, &headerCode);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &headerComm);
  ogg_stream_packetin(&os, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) appendPage(&out, page);

  const long frames = static_cast<long>(pcm.size() / 2);
  const long chunk = 4096;
  bool eos = false;
  long pos = 0;
  while (!eos) {
    // 10000 frames go in as 4096, 4096 and 1808; the next round gets n = 0 and signals the end.
    long n = frames - pos < chunk ? frames - pos : chunk;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (long i = 0; i < n; ++i) {
        buffer[0][i] = pcm[2 * (pos + i)];
        buffer[1][i] = pcm[2 * (pos + i) + 1];
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      pos += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);  // end of stream
    }
    // The encoder buffers input, so one chunk may yield no block or several.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // The packet argument is null because packets are collected from the bitrate manager below.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        // pageout releases a page once enough data has gathered, or at the end of the stream.
        while (!eos && ogg_stream_pageout(&os, &page) != 0) {
          appendPage(&out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (n <= 0 && !eos) {
      // Everything is submitted; flush whatever the stream still holds.
      while (ogg_stream_flush(&os, &page) != 0) {
        appendPage(&out, page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  // Released in reverse order of dependence: the block uses the dsp state, which uses vi.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}
