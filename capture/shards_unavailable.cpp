// Capture shards in the Windows build: none. Shards (--shard, --join, --jobs) run child
// processes, read segments back and digest them with POSIX processes, nettle and zstd, none of
// which the Windows build has; the build file leaves out capture/shards.cpp there and takes this
// file instead. The options are parsed the same on both systems, so a Windows user gets a clear
// refusal instead of an unknown option; render shards with the Linux build.
#include "capture/offline.h"
#include "shell/errors.h"

static int shardsUnavailable(const char* option) {
  vornFatalf("%s is not available in the Windows build: split captures with the Linux build",
             option);
  return 1;
}

int offlineRunShard(const OfflineRequest&) { return shardsUnavailable("--shard"); }
int offlineRunJoin(const OfflineRequest&) { return shardsUnavailable("--join"); }
int offlineRunJobs(const OfflineRequest&) { return shardsUnavailable("--jobs"); }
