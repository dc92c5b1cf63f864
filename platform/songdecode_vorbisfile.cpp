// The song decoder on libvorbisfile (Linux): reads from memory through its callbacks.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/audio.h"
#include "platform/songdecode.h"

namespace {
struct MemoryFile {
  const unsigned char* data;
  size_t length;
  size_t position;
  OggVorbis_File file;
};

size_t memoryRead(void* into, size_t size, size_t count, void* source) {
  MemoryFile* m = static_cast<MemoryFile*>(source);
  size_t want = size * count;
  size_t n = std::min(want, m->length - m->position);
  std::memcpy(into, m->data + m->position, n);
  m->position += n;
  return size ? n / size : 0;
}

int memorySeek(void* source, ogg_int64_t offset, int whence) {
  MemoryFile* m = static_cast<MemoryFile*>(source);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->length;
  ogg_int64_t to = base + offset;
  if (to < 0 || to > static_cast<ogg_int64_t>(m->length)) return -1;
  m->position = static_cast<size_t>(to);
  return 0;
}

long memoryTell(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->position); }

int errorOfVorbis(int code) {
  switch (code) {
    case OV_ENOTVORBIS: return audioErrFileFormat;
    case OV_EVERSION: return audioErrFileVersion;
    default: return audioErrFileLoad;
  }
}

int openVorbisfile(const unsigned char* data, size_t length, void** decoder, int* channels,
                   long* rate, int64_t* claimedFrames) {
  MemoryFile* m = new (std::nothrow) MemoryFile{data, length, 0, {}};
  if (!m) return audioErrMemory;
  ov_callbacks callbacks{memoryRead, memorySeek, nullptr, memoryTell};
  int opened = ov_open_callbacks(m, &m->file, nullptr, 0, callbacks);
  if (opened != 0) {
    delete m;  // ov_open_callbacks has cleared what it made
    return errorOfVorbis(opened);
  }
  vorbis_info* info = ov_info(&m->file, -1);
  *channels = info->channels;
  *rate = info->rate;
  *claimedFrames = ov_pcm_total(&m->file, -1);
  *decoder = m;
  return audioErrNone;
}

long readVorbisfile(void* decoder, float*** channelData, int* channels, long* rate) {
  MemoryFile* m = static_cast<MemoryFile*>(decoder);
  for (;;) {
    int link = 0;
    long n = ov_read_float(&m->file, channelData, 4096, &link);
    if (n == OV_HOLE) continue;  // a gap in the data: the pages around it still decode
    if (n < 0) return -errorOfVorbis(static_cast<int>(n));
    if (n == 0) return 0;
    vorbis_info* info = ov_info(&m->file, link);
    *channels = info->channels;
    *rate = info->rate;
    return n;
  }
}

void closeVorbisfile(void* decoder) {
  MemoryFile* m = static_cast<MemoryFile*>(decoder);
  ov_clear(&m->file);
  delete m;
}

// libvorbisfile's seek decodes the block before the frame too, so the overlap that the samples
// from there on are made of is the same as in a read from the start.
bool seekVorbisfile(void* decoder, int64_t frame) {
  return ov_pcm_seek(&static_cast<MemoryFile*>(decoder)->file, frame) == 0;
}
}  // namespace

const SongDecoderApi songDecoderVorbisfile = {"libvorbisfile", openVorbisfile, readVorbisfile,
                                              closeVorbisfile, seekVorbisfile};
