/*
 * Fills in posix_spawn file actions and attributes, spawns the helper and returns its pid, or -1
 * with the error number.
 */
#include "platform/rt/HelperSpawn.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace rt {

HelperSpawn spawnHelper(std::vector<std::string> argv, int socket, int as, bool ownGroup) {
    HelperSpawn spawned;
    // An empty argv gives EINVAL and starts nothing.
    if (argv.empty())
        return {-1, EINVAL};
    // A descriptor duplicated onto itself would keep its close-on-exec.
    int moved = -1;
    // dup2 onto the same number would leave close-on-exec set, so the socket is first copied above
    // `as` and the copy is closed in this process after the spawn.
    if (socket == as) {
        moved = ::fcntl(socket, F_DUPFD_CLOEXEC, as + 1);
        if (moved < 0)
            return {-1, errno};
        socket = moved;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, socket, as);
    // The child keeps no descriptor above `as`.
    posix_spawn_file_actions_addclosefrom_np(&files, as + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP, SIGXCPU})
        sigaddset(&defaults, sig);
    // The empty mask unblocks every signal in the child; the listed signals get their default
    // action rather than an inherited one.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    // posix_spawn returns its error number instead of setting errno; the path is used as given,
    // with no PATH search, and the child gets this process's environment.
    spawned.error = ::posix_spawn(&spawned.pid, argv.front().c_str(), &files, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (moved >= 0)
        ::close(moved);
    if (spawned.error != 0)
        spawned.pid = -1;
    return spawned;
}

} // namespace rt
