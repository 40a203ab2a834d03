/*
 * Scrambles and unscrambles the stream key in groups of eight bytes. encrypt XORs each group's
 * table entry with that group's eighth input byte to make a mask, XORs the first seven bytes with
 * the mask and stores the mask as the eighth byte. decrypt XORs the seven bytes with that stored
 * mask and recovers the eighth byte through the table.
 */
#include "TVPlayerSDK/Alg.h"

namespace {
// One group more than n/8: n = 7 needs 8 bytes, and n = 8 already needs 16.
size_t bytesFor(size_t n) {
    return 8 * (n / 8 + 1);
}
} // namespace

void Alg::encrypt_group(const uint8_t* in, uint8_t* out, uint8_t m) {
    for (int j = 0; j < 7; ++j)
        out[j] = in[j] ^ m;
    out[7] = m;
}

void Alg::decrypt_group(const uint8_t* in, uint8_t* out) {
    for (int j = 0; j < 7; ++j)
        out[j] = in[j] ^ in[7];
}

bool Alg::encrypt(std::span<const uint8_t> in, std::span<uint8_t> out, size_t n) const {
    if (in.size() < bytesFor(n) || out.size() < bytesFor(n))
        return false;
    for (size_t i = 0; i <= n / 8; ++i) {
        // With m = T ^ in[7], decrypt gets in[7] back as T ^ m and each other byte as (in ^ m) ^
        // m.
        uint8_t m = table_[i % 8] ^ in[8 * i + 7];
        encrypt_group(&in[8 * i], &out[8 * i], m);
    }
    return true;
}

bool Alg::decrypt(std::span<const uint8_t> in, std::span<uint8_t> out, size_t n) const {
    if (in.size() < bytesFor(n) || out.size() < bytesFor(n))
        return false;
    for (size_t i = 0; i <= n / 8; ++i) {
        decrypt_group(&in[8 * i], &out[8 * i]);
        out[8 * i + 7] = table_[i % 8] ^ in[8 * i + 7];
    }
    return true;
}

bool Alg::keepsDigitKeysPrintable(const Table& table) {
    // A key byte is x ^ T ^ y (x, y: a digit or a padding zero) or, for the eighth byte of a group, T ^ y.
    auto printable = [](int b) { return b > 0 && b < 0x80; };
    for (uint8_t t : table)
        for (int x = -1; x <= 9; ++x)
            for (int y = -1; y <= 9; ++y) {
                // An x or y of -1 means a zero byte rather than a digit.
                int bx = x < 0 ? 0 : '0' + x, by = y < 0 ? 0 : '0' + y;
                if (!printable(bx ^ t ^ by) || !printable(t ^ by))
                    return false;
            }
    return true;
}
