#include "core/net/DaxDes.h"

#include "platform/rt/Utf8.h"

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kBlock = DES_BLOCK_SIZE;

// The UTF-8 bytes of the key, cut to 8 or filled up with zero bytes.
std::array<uint8_t, kBlock> keyBytes(std::string_view key) {
    std::array<uint8_t, kBlock> bytes{};
    std::memcpy(bytes.data(), key.data(), std::min(key.size(), kBlock));
    return bytes;
}

struct Des {
    explicit Des(std::string_view key) : iv(keyBytes(key)) {
        // Parity is ignored and weak keys are still keys: the return value only reports weakness.
        (void)des_set_key(&ctx, iv.data());
    }
    des_ctx ctx{};
    std::array<uint8_t, kBlock> iv;
};

std::string encipher(std::string_view plain, std::string_view key) {
    Des des(key);
    size_t pad = kBlock - plain.size() % kBlock;
    std::string out(plain.size() + pad, char(pad));
    std::memcpy(out.data(), plain.data(), plain.size());
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    cbc_encrypt(&des.ctx, reinterpret_cast<nettle_cipher_func*>(des_encrypt), kBlock, des.iv.data(), out.size(), p, p);
    return out;
}

// Deciphers in place, so a large reply needs no second buffer; false when the length or the padding does not
// check out.
bool decipherInPlace(std::string& bytes, std::string_view key) {
    if (bytes.empty() || bytes.size() % kBlock != 0)
        return false;
    Des des(key);
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    cbc_decrypt(&des.ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), kBlock, des.iv.data(), bytes.size(), p,
                p);
    uint8_t pad = p[bytes.size() - 1];
    if (pad == 0 || pad > kBlock)
        return false;
    for (size_t i = bytes.size() - pad; i < bytes.size(); ++i)
        if (p[i] != pad)
            return false;
    bytes.resize(bytes.size() - pad);
    return true;
}

// Sextet of a Base64 character; 0xFF for everything outside the alphabet ("=" included).
constexpr std::array<uint8_t, 256> kSextet = [] {
    std::array<uint8_t, 256> t{};
    for (auto& v : t)
        v = 0xFF;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t i = 0; i < 64; ++i)
        t[uint8_t(alphabet[i])] = i;
    return t;
}();

// Collects sextets into bytes: every 4 give 3; at the end 2 give 1 and 3 give 2, a single one is dropped.
class SextetSink {
public:
    explicit SextetSink(size_t expectedChars) : out_(expectedChars / 4 * 3 + 3, '\0') {
        p_ = reinterpret_cast<uint8_t*>(out_.data());
    }
    void put(uint32_t s) {
        acc_ = (acc_ << 6) | s;
        if (++n_ == 4) {
            write3(acc_);
            acc_ = 0;
            n_ = 0;
        }
    }
    void put4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        if (n_ != 0) {
            put(a);
            put(b);
            put(c);
            put(d);
            return;
        }
        write3((a << 18) | (b << 12) | (c << 6) | d);
    }
    std::string finish() {
        if (n_ == 2) {
            *p_++ = uint8_t(acc_ >> 4);
        } else if (n_ == 3) {
            *p_++ = uint8_t(acc_ >> 10);
            *p_++ = uint8_t(acc_ >> 2);
        }
        out_.resize(size_t(p_ - reinterpret_cast<uint8_t*>(out_.data())));
        return std::move(out_);
    }

private:
    void write3(uint32_t v) {
        p_[0] = uint8_t(v >> 16);
        p_[1] = uint8_t(v >> 8);
        p_[2] = uint8_t(v);
        p_ += 3;
    }
    std::string out_; // sized for the most the text can give; cut at finish()
    uint8_t* p_;
    uint32_t acc_ = 0;
    int n_ = 0;
};

// "$$" → "+", "@@" → "/" and the lenient Base64 read in one pass. Runs of "$" and of "@" pair up from their
// left end either way, so this gives the same bytes as replacing first and reading after.
std::string readWireBytes(std::string_view wire) {
    SextetSink sink(wire.size());
    const auto* p = reinterpret_cast<const uint8_t*>(wire.data());
    size_t n = wire.size();
    size_t i = 0;
    while (i < n) {
        // Whole groups of four alphabet characters take the quick road.
        while (i + 4 <= n) {
            uint32_t a = kSextet[p[i]], b = kSextet[p[i + 1]], c = kSextet[p[i + 2]], d = kSextet[p[i + 3]];
            if ((a | b | c | d) > 63)
                break;
            sink.put4(a, b, c, d);
            i += 4;
        }
        if (i >= n)
            break;
        uint8_t ch = p[i];
        uint8_t s = kSextet[ch];
        if (s <= 63) {
            sink.put(s);
        } else if ((ch == '$' || ch == '@') && i + 1 < n && p[i + 1] == ch) {
            sink.put(ch == '$' ? 62 : 63);
            ++i;
        }
        ++i;
    }
    return sink.finish();
}

std::optional<std::string> decipherToText(std::string bytes, std::string_view key) {
    if (!decipherInPlace(bytes, key))
        return std::string();
    if (!DaxDes::isUtf8(bytes))
        return std::nullopt;
    return bytes;
}

// Bytes left as they are by the percent-escaping step.
constexpr std::array<bool, 256> kUnescaped = [] {
    std::array<bool, 256> t{};
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = true;
    for (char c : std::string_view("!$&'()*+,-./:;=?@_~"))
        t[uint8_t(c)] = true;
    return t;
}();

// The same set without "+" and "/": what a request keeps once those two are escaped as well.
constexpr std::array<bool, 256> kUnescapedInRequest = [] {
    auto t = kUnescaped;
    t['+'] = false;
    t['/'] = false;
    return t;
}();

std::string percentEscape(std::string_view text, const std::array<bool, 256>& keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(text.size() * 3, '\0');
    char* o = out.data();
    for (char c : text) {
        auto b = uint8_t(c);
        if (keep[b]) {
            *o++ = c;
        } else {
            o[0] = '%';
            o[1] = kHex[b >> 4];
            o[2] = kHex[b & 15];
            o += 3;
        }
    }
    out.resize(size_t(o - out.data()));
    return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (text.find(from) == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    out.append(text, pos, std::string::npos);
    text.swap(out);
}

} // namespace

std::string DaxDes::urlEncode(std::string_view text) {
    return percentEscape(text, kUnescaped);
}

void DaxDes::formatSpecialCharacters(std::string& text) {
    replaceAll(text, "+", "$$");
    replaceAll(text, "/", "@@");
}

void DaxDes::reformatSpecialCharacters(std::string& text) {
    replaceAll(text, "$$", "+");
    replaceAll(text, "@@", "/");
}

std::string DaxDes::encodeBase64WithData(std::string_view bytes) {
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    return out;
}

std::string DaxDes::decodeBase64WithString(std::string_view text) {
    SextetSink sink(text.size());
    for (char c : text) {
        uint8_t s = kSextet[uint8_t(c)];
        if (s <= 63)
            sink.put(s);
    }
    return sink.finish();
}

std::optional<std::string> DaxDes::doCipher(std::string_view text, std::string_view key, int context) {
    if (context == 0)
        return encodeBase64WithData(encipher(text, key));
    return decipherToText(decodeBase64WithString(text), key);
}

std::string DaxDes::encode(std::string_view plain, std::string_view key) {
    // Escaping and then writing "+" as "%2B" and "/" as "%2F", in one pass.
    std::string escaped = percentEscape(plain, kUnescapedInRequest);
    std::string wire = *doCipher(escaped, key, 0);
    formatSpecialCharacters(wire);
    return wire;
}

std::optional<std::string> DaxDes::decode(std::string_view wire, std::string_view key) {
    return decipherToText(readWireBytes(wire), key);
}

bool DaxDes::isUtf8(std::string_view bytes) {
    // Eight ASCII bytes at a time, the common case for JSON, up to the first byte that is not.
    size_t i = 0;
    for (uint64_t w; i + 8 <= bytes.size(); i += 8) {
        std::memcpy(&w, bytes.data() + i, 8);
        if ((w & 0x8080808080808080ULL) != 0)
            break;
    }
    return rt::isUtf8(bytes.substr(i));
}
