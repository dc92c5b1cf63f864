// Scratch memory and file helpers.
//
// The scratch pool is one 32 MiB region used as a stack: tempmalloc moves a cursor forward
// (16-byte aligned), tmpfree moves it back to a mark. tempmalloc(0) takes a mark. Users release
// in reverse order of taking, before they return; between frames the cursor is at the start.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr uint32_t scratchPoolSize = 33554432u;

void* tempmalloc(uint32_t size);  // fatal "out of tempmalloc" when the rest of the pool is smaller
void tmpfree(void* pointer);      // fatal "tmpfree error" for a pointer above the cursor (or outside)

// Introspection for tests and the soak run: bytes in use below the cursor.
uint32_t vornScratchInUse();

// Whole-file helpers. A file that cannot be opened is fatal: "error opening file: %s".
// vornReadFile returns a heap buffer (malloc) the caller owns; a failed allocation or a short
// read is fatal too, naming the path.
unsigned char* vornReadFile(const char* path);
FILE* vornOpenFile(const char* path);
int32_t vornFileLength(const char* path);
