/*
 * Synthesizes a kick on each beat, encodes it as Ogg Vorbis in memory, and writes byte buffers to
 * disk. Samples pass through the Vorbis analysis into blocks, then packets, then Ogg pages, whose
 * bytes are appended to the result. The encoder's state lives only for one call.
 */
#include "testsong.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {
// One sample of the kick at `t` seconds after its beat.
double kick(double t) {
  // The envelope has decayed to about 0.03 here. At 130 beats a minute a beat lasts about 0.46 s,
  // so silence follows each kick.
  if (t > 0.35) return 0.0;
  // Frequency 55 + 95 e^(-30 t) Hz; the phase is its integral.
  double phase = 2 * M_PI * (55.0 * t + 95.0 * (1.0 - std::exp(-t * 30.0)) / 30.0);
  return 0.7 * std::exp(-t * 9.0) * std::sin(phase);
}

// The page only points into the stream's own storage, which later calls reuse, so its bytes are
// copied out at once.
void appendPage(std::vector<unsigned char>* out, const ogg_page& page) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}
}  // namespace

std::vector<unsigned char> vornTestSong(const TestSongDesc& desc) {
  std::vector<unsigned char> out;
  vorbis_info info;
  vorbis_info_init(&info);
  // Settings the encoder rejects give an empty result, which make_testsong takes as failure.
  if (vorbis_encode_init_vbr(&info, desc.channels, desc.rate, 0.4f) != 0) return out;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // A fixed serial number, where a random one would make the bytes differ from run to run.
  ogg_stream_init(&stream, 1);

  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  // Flushing forces the headers out now, so that audio starts on a fresh page as Vorbis in Ogg
  // requires.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) appendPage(&out, page);

  const long total = std::lround(desc.seconds * desc.rate);
  const double beat = 60.0 / desc.bpm;
  long done = 0;
  bool eos = false;
  while (!eos) {
    // The default 3 s at 44100 Hz is 132300 frames: 32 chunks of 4096, then one of 1228. The next
    // pass finds n at 0 and signals the end.
    long n = std::min(4096L, total - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (long i = 0; i < n; ++i) {
        double t = static_cast<double>(done + i) / desc.rate;
        // The time since the last beat restarts the kick, and each channel gets the same sample.
        float v = static_cast<float>(kick(std::fmod(t, beat)));
        for (int ch = 0; ch < desc.channels; ++ch) buffer[ch][i] = v;
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&dsp, 0);  // end of stream
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) {
          appendPage(&out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // Once the end is signalled, pages still held back are flushed; eos is then set regardless, so
    // the loop finishes even if no page carried the end flag.
    if (n <= 0 && !eos) {
      while (ogg_stream_flush(&stream, &page)) {
        appendPage(&out, page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  // Cleared in reverse order of setup, since the block refers to the dsp state and that to the
  // info.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

std::string vornTestWriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  // Written under a name of its own and renamed over the path, so no reader sees a half-written
  // file.
  std::string partial = path + "." + std::to_string(getpid()) + ".part";
  FILE* f = std::fopen(partial.c_str(), "wb");
  if (!f) return std::string();
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so the file is closed even after a short write; it can
  // also report buffered data that failed to reach the disk.
  written = std::fclose(f) == 0 && written;
  if (written && std::rename(partial.c_str(), path.c_str()) == 0) return path;
  std::remove(partial.c_str());
  return std::string();
}
