// The envelope's cost against the cipher underneath it: encoding and decoding replies of 1 KB, 64 KB and 1 MB,
// beside Nettle's bare DES-CBC decipher of the same bytes. Decoding should cost at most 1.5 times the bare
// decipher.
#include "core/net/DaxDes.h"
#include "core/net/OrvRequestService.h"

#include <benchmark/benchmark.h>
#include <nettle/cbc.h>
#include <nettle/des.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An 8-byte key, one DES key. bareDesDecipher also uses its bytes as the CBC starting vector.
const std::string kKey = "k3wz7qpa";

// A reply of about `size` bytes shaped like a programme list, Chinese titles included.
std::string replyText(size_t size) {
    std::string text = R"({"code":0,"msg":"ok","data":[)";
    // Whole records are appended until the size is reached, so the text can exceed `size` by up to
    // one record.
    for (int i = 0; text.size() < size; ++i) {
        if (i)
            text += ',';
        text += R"({"pg_id":)" + std::to_string(1000 + i) + R"(,"pg_name":"体育新闻 第)" + std::to_string(i) +
                R"(期","pg_playtime":"1468000000.000000","pg_img":"http://img.example/p/)" + std::to_string(i) +
                R"(.jpg"})";
    }
    text += "]}";
    return text;
}

std::string replyWire(const std::string& plain) {
    // Builds the form that decode takes: the cipher output, then formatSpecialCharacters applied
    // to it.
    std::string wire = *DaxDes::doCipher(plain, kKey, 0);
    DaxDes::formatSpecialCharacters(wire);
    return wire;
}

void encode(benchmark::State& state) {
    std::string plain = replyText(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DaxDes::encode(plain, kKey));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

void decode(benchmark::State& state) {
    std::string plain = replyText(size_t(state.range(0)));
    std::string wire = replyWire(plain);
    // Checked once before timing. On a mismatch the run is marked as errored, so a wrong decode is
    // not reported as a speed.
    if (DaxDes::decode(wire, kKey) != plain)
        state.SkipWithError("round trip failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(DaxDes::decode(wire, kKey));
    // Each benchmark counts plain-text bytes, so the rates of all four compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

// Decoding and parsing, as the request service reads a reply.
void decodeAndParse(benchmark::State& state) {
    std::string plain = replyText(size_t(state.range(0)));
    std::string wire = replyWire(plain);
    for (auto _ : state)
        benchmark::DoNotOptimize(OrvRequestService::readReply(wire, kKey));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

void bareDesDecipher(benchmark::State& state) {
    std::string plain = replyText(size_t(state.range(0)));
    // The base64 text from doCipher is turned back into raw cipher bytes, so only the DES-CBC
    // decipher is timed.
    std::string cipher = DaxDes::decodeBase64WithString(*DaxDes::doCipher(plain, kKey, 0));
    std::vector<uint8_t> out(cipher.size());
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(kKey.data()));
    for (auto _ : state) {
        uint8_t iv[DES_BLOCK_SIZE];
        // cbc_decrypt updates the vector in place, so it is reset on each pass; otherwise later
        // passes would start from the last cipher block.
        std::memcpy(iv, kKey.data(), DES_BLOCK_SIZE);
        cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), DES_BLOCK_SIZE, iv, cipher.size(),
                    out.data(), reinterpret_cast<const uint8_t*>(cipher.data()));
        benchmark::DoNotOptimize(out.data());
        // Keeps the writes to `out` from being optimised away.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

} // namespace

// Sizes are 1 KiB, 64 KiB and 1 MiB of plain text.
BENCHMARK(encode)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(decode)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(decodeAndParse)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareDesDecipher)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
