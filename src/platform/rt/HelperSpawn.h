#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace rt {

// Starts a helper program of this one: `argv` (its program's path first) through fork and exec, with its standard
// input from /dev/null, `socket` as its descriptor `as` and none of this program's other descriptors, no blocked
// signals and the ordinary action for the stop, pipe, child, hang-up and processor-time signals (this program
// blocks its stop signals in every thread), in a process group of its own when asked. Never a fork without an
// exec: this program has threads.
struct HelperSpawn {
    pid_t pid = -1;
    int error = 0; // an errno value when no helper started
};
HelperSpawn spawnHelper(std::vector<std::string> argv, int socket, int as, bool ownGroup);

} // namespace rt
