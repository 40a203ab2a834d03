#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The byte scrambler of the stream key. Works on caller-owned buffers in groups of eight bytes; entry k of the
// table serves the groups whose index is k modulo 8.
class Alg {
public:
    using Table = std::array<uint8_t, 8>;

    explicit Alg(const Table& table) : table_(table) {}

    // Scrambles n/8+1 groups (integer division), so the buffers must hold 8*(n/8+1) bytes; false when they do not.
    bool encrypt(std::span<const uint8_t> in, std::span<uint8_t> out, size_t n) const;
    // Reverses encrypt() group by group, with the same size rule.
    bool decrypt(std::span<const uint8_t> in, std::span<uint8_t> out, size_t n) const;

    // One group: the first seven bytes XOR the mask m, the eighth byte carries m.
    static void encrypt_group(const uint8_t* in, uint8_t* out, uint8_t m);
    // One group back, except its eighth byte, which needs the table entry (decrypt() writes it).
    static void decrypt_group(const uint8_t* in, uint8_t* out);

    // The table keeps every key byte a non-zero 7-bit character when the input is decimal digits and zero padding.
    static bool keepsDigitKeysPrintable(const Table& table);

private:
    Table table_;
};
