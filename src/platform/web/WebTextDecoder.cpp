#include "platform/web/WebTextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>
#include <vector>

namespace web {

namespace {

// A <meta> naming the charset must come early; looking further would only cost time on a large page.
constexpr size_t kMetaScanBytes = 4096;

char lowerChar(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lowerChar);
    return out;
}

// The value after "charset=" in text already lowered: quotes and spaces around it dropped.
std::string charsetParameter(std::string_view low) {
    size_t at = low.find("charset");
    if (at == std::string_view::npos)
        return {};
    size_t i = at + 7;
    while (i < low.size() && std::isspace(static_cast<unsigned char>(low[i])))
        ++i;
    if (i >= low.size() || low[i] != '=')
        return {};
    ++i;
    while (i < low.size() && (std::isspace(static_cast<unsigned char>(low[i])) || low[i] == '"' || low[i] == '\''))
        ++i;
    size_t end = i;
    while (end < low.size() && (std::isalnum(static_cast<unsigned char>(low[end])) || low[end] == '-' ||
                                low[end] == '_' || low[end] == '.' || low[end] == ':'))
        ++end;
    return std::string(low.substr(i, end - i));
}

// Labels as browsers read them: the Chinese GB labels all mean GBK, read as GB18030 (of which it is part, and
// whose converter leaves the bytes GBK never used undecoded), the Latin ones windows-1252.
std::string converterName(const std::string& label) {
    if (label == "gb2312" || label == "gbk" || label == "x-gbk" || label == "gb_2312-80" || label == "chinese" ||
        label == "csgb2312" || label == "iso-ir-58" || label == "gb18030")
        return "GB18030";
    if (label == "iso-8859-1" || label == "latin1" || label == "us-ascii" || label == "ascii" || label == "l1")
        return "windows-1252";
    if (label == "utf8" || label == "unicode-1-1-utf-8")
        return "UTF-8";
    return label;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const std::string& name) {
    UErrorCode error = U_ZERO_ERROR;
    Converter c(ucnv_open(name.c_str(), &error));
    if (U_FAILURE(error))
        return nullptr;
    return c;
}

// Every byte sequence that does not decode, illegal or unassigned alike, becomes one U+FFFD.
void replaceWithFffd(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                     UErrorCode* error) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR)
        return;
    static const UChar replacement = 0xFFFD;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// The charset a byte-order mark at the start names, and the mark's length; none gives an empty name.
std::pair<std::string, size_t> byteOrderMark(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return {"UTF-8", 3};
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return {"UTF-16BE", 2};
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return {"UTF-16LE", 2};
    return {};
}

} // namespace

std::string WebTextDecoder::charsetOfContentType(std::string_view contentType) {
    return charsetParameter(lowered(contentType));
}

std::string WebTextDecoder::charsetOfMeta(std::string_view bytes) {
    std::string low = lowered(bytes.substr(0, std::min(bytes.size(), kMetaScanBytes)));
    for (size_t at = low.find("<meta"); at != std::string::npos; at = low.find("<meta", at + 5)) {
        size_t end = low.find('>', at);
        std::string_view tag = std::string_view(low).substr(at, end == std::string::npos ? low.size() - at : end - at);
        if (std::string charset = charsetParameter(tag); !charset.empty())
            return charset;
    }
    return {};
}

std::string WebTextDecoder::charsetFor(std::string_view bytes, std::string_view contentType) {
    if (auto [marked, length] = byteOrderMark(bytes); !marked.empty())
        return marked;
    const std::string labels[] = {charsetOfContentType(contentType), charsetOfMeta(bytes)};
    for (const std::string& label : labels) {
        if (label.empty())
            continue;
        // A meta read from the bytes themselves cannot be right to name UTF-16: those bytes read as ASCII.
        if (&label == &labels[1] && label.rfind("utf-16", 0) == 0)
            return "UTF-8";
        std::string name = converterName(label);
        if (openConverter(name))
            return name;
    }
    return "UTF-8";
}

std::string WebTextDecoder::decode(std::string_view bytes, std::string_view contentType) {
    Converter converter = openConverter(charsetFor(bytes, contentType));
    // The mark is not part of the text: left in, it would start the page with an empty line.
    bytes.remove_prefix(byteOrderMark(bytes).second);
    if (!converter)
        converter = openConverter("UTF-8");
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), replaceWithFffd, nullptr, nullptr, nullptr, &error);

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::vector<UChar> wide(16384);
    std::vector<char> utf8(wide.size() * 3 + 4);
    const char* source = bytes.data();
    const char* limit = bytes.data() + bytes.size();
    size_t carried = 0; // a lead surrogate whose pair comes with the next piece
    bool done = false;
    while (!done) {
        UChar* target = wide.data() + carried;
        error = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, wide.data() + wide.size(), &source, limit, nullptr, true, &error);
        if (error != U_BUFFER_OVERFLOW_ERROR)
            done = true;
        size_t count = static_cast<size_t>(target - wide.data());
        carried = !done && count > 0 && U16_IS_LEAD(wide[count - 1]) ? 1 : 0;
        int32_t length = 0;
        UErrorCode conversion = U_ZERO_ERROR;
        u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length, wide.data(),
                           static_cast<int32_t>(count - carried), 0xFFFD, nullptr, &conversion);
        if (U_SUCCESS(conversion) || conversion == U_STRING_NOT_TERMINATED_WARNING)
            out.append(utf8.data(), static_cast<size_t>(length));
        if (carried)
            wide[0] = wide[count - 1];
    }
    return out;
}

} // namespace web
