#pragma once

#include <string>
#include <string_view>

namespace web {

// Turns a page's bytes into UTF-8 text: by the byte-order mark it starts with (left out of the text), else the
// charset its reply's Content-Type names, else the one its <meta> names (a UTF-16 one read as UTF-8), else UTF-8. Bytes
// that do not decode become U+FFFD and decoding goes on after them. Any thread; the work is linear in the bytes.
class WebTextDecoder {
public:
    static std::string decode(std::string_view bytes, std::string_view contentType);
    // The charset the page's bytes are read in, as an ICU converter name.
    static std::string charsetFor(std::string_view bytes, std::string_view contentType);

    // "text/html; charset=GBK" gives "GBK"; empty when none is named.
    static std::string charsetOfContentType(std::string_view contentType);
    // The charset named by a <meta charset> or <meta http-equiv content="...charset=..."> near the start.
    static std::string charsetOfMeta(std::string_view bytes);
};

} // namespace web
