#include "shell/scratch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shell/errors.h"

alignas(16) static unsigned char scratchRegion[scratchPoolSize];
static unsigned char* scratchCursor = scratchRegion;

void* tempmalloc(uint32_t size) {
  uintptr_t cursor = reinterpret_cast<uintptr_t>(scratchCursor);
  cursor += (0 - cursor) & 15u;  // round up to the next multiple of 16
  scratchCursor = reinterpret_cast<unsigned char*>(cursor);
  uintptr_t end = reinterpret_cast<uintptr_t>(scratchRegion + scratchPoolSize);
  if (cursor > end || end - cursor < size) vornFatal("out of tempmalloc");
  scratchCursor += size;
  return reinterpret_cast<void*>(cursor);
}

void tmpfree(void* pointer) {
  unsigned char* p = static_cast<unsigned char*>(pointer);
  // A pointer above the cursor was released already or out of order; one below the region was
  // never ours. Both would corrupt the stack discipline.
  if (reinterpret_cast<uintptr_t>(p) > reinterpret_cast<uintptr_t>(scratchCursor) ||
      reinterpret_cast<uintptr_t>(p) < reinterpret_cast<uintptr_t>(scratchRegion))
    vornFatal("tmpfree error");
  scratchCursor = p;
}

uint32_t vornScratchInUse() { return static_cast<uint32_t>(scratchCursor - scratchRegion); }

FILE* vornOpenFile(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) vornFatalf("error opening file: %s", path);
  return file;
}

static long measure(FILE* file, const char* path) {
  if (std::fseek(file, 0, SEEK_END) != 0) vornFatalf("error reading file: %s", path);
  long length = std::ftell(file);
  // A directory opens on Linux but cannot be measured; neither can a file past 2 GiB.
  if (length < 0 || length > 0x7fffffffL) vornFatalf("error reading file: %s", path);
  std::fseek(file, 0, SEEK_SET);
  return length;
}

unsigned char* vornReadFile(const char* path) {
  FILE* file = vornOpenFile(path);
  long length = measure(file, path);
  unsigned char* buffer = static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1));
  if (!buffer) vornFatalf("out of memory reading file: %s", path);
  if (length > 0 && std::fread(buffer, 1, length, file) != static_cast<size_t>(length))
    vornFatalf("error reading file: %s", path);
  std::fclose(file);
  return buffer;
}

int32_t vornFileLength(const char* path) {
  FILE* file = vornOpenFile(path);
  long length = measure(file, path);
  std::fclose(file);
  return static_cast<int32_t>(length);
}
