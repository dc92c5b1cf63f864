/*
 * Drives a stack-like scratch pool and the helpers that measure, open and read whole files. A
 * zero-byte request returns the cursor itself as a mark, and releasing that mark rewinds the pool
 * to it. Each pool test hands its mark back, so the next one starts with the space free again.
 * Calls expected to end the program run in a child process through EXPECT_EXIT, which leaves the
 * parent's pool as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/scratch.h"

TEST(Scratch, AlignmentAndMarks) {
  void* mark = tempmalloc(0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mark) % 16, 0u);
  EXPECT_EQ(tempmalloc(0), mark) << "two marks in a row are the same pointer";
  char* a = static_cast<char*>(tempmalloc(1));
  char* b = static_cast<char*>(tempmalloc(1));
  EXPECT_EQ(b - a, 16) << "blocks of one byte lie 16 bytes apart";
  tmpfree(mark);
  EXPECT_EQ(tempmalloc(0), mark);
  EXPECT_EQ(vornScratchInUse(), 0u);
}

TEST(Scratch, WholePoolThenOneByteMore) {
  void* mark = tempmalloc(0);
  void* all = tempmalloc(scratchPoolSize);  // exactly the free space
  EXPECT_EQ(all, mark);
  tmpfree(mark);
  EXPECT_EXIT(tempmalloc(scratchPoolSize + 1u), testing::ExitedWithCode(1), "out of tempmalloc");
}

TEST(Scratch, ReleasingAboveTheCursorIsFatal) {
  void* mark = tempmalloc(0);
  tempmalloc(100);
  void* b = tempmalloc(200);
  tmpfree(mark);
  EXPECT_EQ(tempmalloc(0), mark);
  // b was a good block until the mark below it was released; passing it now would move the cursor
  // up instead of back.
  EXPECT_EXIT(tmpfree(b), testing::ExitedWithCode(1), "tmpfree error");
  int outside = 0;
  EXPECT_EXIT(tmpfree(&outside), testing::ExitedWithCode(1), "tmpfree error");
}

TEST(Files, ZeroLengthAndMissing) {
  std::string path = testing::TempDir() + "vorn_empty_file";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(vornFileLength(path.c_str()), 0);
  unsigned char* buffer = vornReadFile(path.c_str());
  EXPECT_NE(buffer, nullptr);
  std::free(buffer);
  EXPECT_EXIT(vornReadFile("/nonexistent/data/b4.jpg"), testing::ExitedWithCode(1),
              "error opening file: /nonexistent/data/b4.jpg");
  EXPECT_EXIT(vornOpenFile("/nonexistent/x"), testing::ExitedWithCode(1), "error opening file");
  // A directory can be opened for reading on Linux, so the failure surfaces in the read step.
  EXPECT_EXIT(vornReadFile("/tmp"), testing::ExitedWithCode(1), "error reading file: /tmp");
}

TEST(Files, ReadsEveryByte) {
  std::string path = testing::TempDir() + "vorn_bytes_file";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // 7 is odd, so the low bytes run through all 256 values, zero included, before repeating.
  for (int i = 0; i < 1000; ++i) std::fputc(i * 7 & 255, f);
  std::fclose(f);
  EXPECT_EQ(vornFileLength(path.c_str()), 1000);
  unsigned char* buffer = vornReadFile(path.c_str());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(buffer[i], i * 7 & 255) << i;
  std::free(buffer);
}
