// Feeds arbitrary reply bodies through the wire decoder and the reply reader: nothing may crash, and a reply
// that is read must have come from UTF-8 text and nest no deeper than JSON is read.
#include "core/net/DaxDes.h"
#include "core/net/OrvRequestService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    static const std::string key = "k3wz7qpa";

    auto plain = DaxDes::decode(body, key);
    if (plain && !DaxDes::isUtf8(*plain))
        std::abort();

    std::string why;
    auto reply = OrvRequestService::readReply(body, key, &why);
    if (!reply && why.empty())
        std::abort();
    if (reply && (!plain || plain->empty()))
        std::abort();
    // Nothing deeper than the bound is ever read.
    if (reply && rt::jsonDepth(*reply) > rt::kMaxJsonDepthLevels)
        std::abort();

    // The lenient Base64 reader and the special-mark rewriting take anything too.
    std::string text(body);
    DaxDes::reformatSpecialCharacters(text);
    (void)DaxDes::decodeBase64WithString(text);
    return 0;
}
