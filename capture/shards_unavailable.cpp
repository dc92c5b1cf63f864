// Capture shards in the Windows and browser builds: none. Shards (--shard, --join, --jobs) run
// child processes, read segments back and digest them with POSIX processes, nettle and zstd,
// none of which those builds have; the build file leaves out capture/shards.cpp there and takes
// this file instead. The options are parsed the same everywhere, so a user of those builds gets a
// clear
// refusal instead of an unknown option; render shards with the Linux build.
#include "capture/offline.h"
#include "shell/errors.h"

#ifndef VORN_SYSTEM_NAME
#define VORN_SYSTEM_NAME "this"
#endif

static int shardsUnavailable(const char* option) {
  vornFatalf("%s is not available in the " VORN_SYSTEM_NAME
             " build: split captures with the Linux build",
             option);
  return 1;
}

int offlineRunShard(const OfflineRequest&) { return shardsUnavailable("--shard"); }
int offlineRunJoin(const OfflineRequest&) { return shardsUnavailable("--join"); }
int offlineRunJobs(const OfflineRequest&) { return shardsUnavailable("--jobs"); }
