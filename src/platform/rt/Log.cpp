#include "platform/rt/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace rt {

namespace {
std::atomic<bool>& enabled() {
    static std::atomic<bool> on{std::getenv("OMBRA_QUIET") == nullptr};
    return on;
}
std::mutex writeMutex;
} // namespace

bool logEnabled() { return enabled().load(); }
void setLogEnabled(bool on) { enabled().store(on); }

void writeLogLine(std::string_view function, std::string_view text) {
    std::lock_guard lock(writeMutex);
    std::fprintf(stderr, "%.*s: %.*s\n", int(function.size()), function.data(), int(text.size()), text.data());
}

} // namespace rt
