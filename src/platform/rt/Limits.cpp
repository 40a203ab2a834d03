/*
 * Writes a bound of whole mebibytes in MiB and anything else in bytes: 16777216 gives "16 MiB",
 * 1000 gives "1000 bytes".
 */
#include "platform/rt/Limits.h"

namespace rt {

std::string byteBoundText(size_t bytes) {
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace rt
