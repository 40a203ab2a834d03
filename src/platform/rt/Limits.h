#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Every bound the platform holds outside input to (replies, pages, pictures, streams, files read back), each with
// its unit in its name and the reason it is what it is. A bound that follows from another is written from it.
namespace rt {

constexpr size_t kKiB = size_t(1) << 10;
constexpr size_t kMiB = size_t(1) << 20;

// HTTP. A reply body fetched by a task unless its request says less: pictures and pages stay within it; the
// application server's replies are held to less.
constexpr size_t kMaxHttpBodyBytes = 16 * kMiB;
// What the platform's server takes of a request unless its owner says otherwise (answered 413 and 431).
constexpr size_t kMaxServedRequestBodyBytes = 8 * kMiB;
constexpr size_t kMaxServedRequestHeadBytes = 64 * kKiB;
// A body fetched by a server from another server, unless the fetch says otherwise, and the head of its reply (a
// status line and a few headers).
constexpr size_t kMaxServerFetchBodyBytes = 1 * kMiB;
constexpr size_t kMaxServerFetchHeadBytes = 16 * kKiB;
// Redirects followed for one task, and for one fetch of a server (unless the fetch says otherwise).
constexpr long kMaxHttpRedirects = 10;
constexpr int kMaxServerFetchRedirects = 5;

// JSON text from outside (a reply, a file): deeper text is not read, so no value in the program is deeper, and
// whatever walks a value level by level stays within its stack.
constexpr int kMaxJsonDepthLevels = 512;

// A cache file: three times the largest application reply, whatever its text grows to when written back (the
// layer that knows the reply bound holds the two together).
constexpr size_t kMaxCacheFileBytes = 24 * kMiB;

// Pictures: the bytes of one, downloaded or on disk, and its size in pixels. The pixels are measured before
// decoding, so a larger one costs nothing to refuse.
constexpr size_t kMaxPictureFileBytes = kMaxHttpBodyBytes;
constexpr int kMaxPictureSidePixels = 4096;
constexpr int64_t kMaxPicturePixels = 16'000'000;
// A JPEG scan costs a walk over every block of the picture however few bytes it takes, so scans, table segments
// (Huffman and quantization together) and frames are counted as the pixels are.
constexpr int kMaxJpegScans = 32;
constexpr int kMaxJpegTableSegments = 64;
constexpr int kMaxJpegFrames = 1;
// Pixels being decoded at once, by every thread together: four of the largest pictures.
constexpr int64_t kMaxDecodingPixels = 4 * kMaxPicturePixels;
// Pictures from outside are decoded in helper processes, at most this many at once, each held by the kernel to
// these bytes of data (its heap: the largest progressive CMYK JPEG's coefficients take 128 MiB, its file 16 MiB)
// and of address space (the data, the pixels it hands back and room for its code and stack). A decode that takes
// longer than its seconds ends its helper; the processor-time limit stands behind that.
constexpr int kMaxPictureDecoders = 2;
constexpr size_t kMaxPictureDecoderDataBytes = 256 * kMiB;
constexpr size_t kMaxPictureDecoderAddressBytes =
    kMaxPictureDecoderDataBytes + size_t(kMaxPicturePixels) * 4 + 128 * kMiB;
constexpr int kMaxPictureDecodeSeconds = 5;
constexpr int kMaxPictureDecoderProcessorSeconds = 2 * kMaxPictureDecodeSeconds;
static_assert(kMaxPictureDecoderDataBytes >= size_t(kMaxPicturePixels) * 8 + kMaxPictureFileBytes,
              "a picture decoder holds the coefficients of the largest JPEG and its file");
// Pictures read, fetched or decoded at once: each may hold a file of kMaxPictureFileBytes until it is decoded.
constexpr int kMaxPictureLoadsAtOnce = 6;
// The picture cache on disk: past this, the files used longest ago are deleted.
constexpr size_t kMaxPictureCacheBytes = 128 * kMiB;
static_assert(kMaxPictureCacheBytes >= 4 * kMaxPictureFileBytes, "the cache keeps a few of the largest pictures");

// Web pages: a page's own reply, whatever the application server's is.
constexpr size_t kMaxPageBytes = kMaxHttpBodyBytes;
// Of a longer page only this much is laid out: every box of the engine costs far more memory than the bytes it
// came from (a 4 MiB page takes about 800 MB). A page's frames share it.
constexpr size_t kMaxPageLaidOutBytes = 4 * kMiB;
// Tags beyond this many are left out (their text stays): the parser may make an element of each, and the engine
// spends a fixed time on every element (about 20 us), so a page under 1 MB shows within two seconds.
constexpr size_t kMaxPageTags = 75'000;
// Open elements, open formatting elements and open tables: the parser and the table layout redo work for each
// one open around the next, so deeper ones are dropped (their text stays).
constexpr size_t kMaxPageNestingElements = 256;
constexpr size_t kMaxPageOpenFormattingElements = 12;
constexpr size_t kMaxPageOpenTables = 8;
// Boxes the engine makes of a page and its frames together (an element of each tag and comment, a box of each
// word, space and character a line may break after); the rest of the page is cut. A box costs about 350 bytes at
// the height of its layout, so the worst page and its frames stay well under 512 MiB, and an ordinary page of
// 1 MB (about 400,000 boxes) stays whole.
constexpr size_t kMaxPageBoxes = 1'000'000;
// Slots of the grids of a page's tables together (rows times the widest row's columns, spans counted, each four
// also taking a box); the rows and cells past them are left out, their text kept. Spans as browsers clamp them.
constexpr size_t kMaxPageGridSlots = 1'000'000;
constexpr long kMaxTableColspan = 1000;
constexpr long kMaxTableRowspan = 65534;
// A page's style rules times its elements: the engine tries every rule on every element (about half a second for
// this many). Rules that match no element are left out first; past the bound, the later rules are cut.
constexpr size_t kMaxPageStyleRuleChecks = 4'000'000;
// Bytes of one text the engine asks to measure or draw: its words come in pieces far shorter, so only a text it
// makes itself (a list marker, a generated content) reaches this, and is cut.
constexpr size_t kMaxPageTextRunBytes = 4 * 1024;
// Pictures and frames fetched for one page; the rest show as absent. The pixels kept for its pictures, in bytes.
constexpr size_t kMaxPagePictures = 64;
constexpr size_t kMaxPageFrames = 8;
constexpr size_t kMaxPagePictureBytes = 96 * kMiB;
// The files of a page's pictures in all, as they come (a picture's file may be far larger than its pixels).
constexpr size_t kMaxPagePictureFileBytes = 48 * kMiB;
static_assert(kMaxPagePictureFileBytes >= kMaxPictureFileBytes, "a page's pictures hold its largest file");
static_assert(kMaxPagePictureBytes >= size_t(kMaxPicturePixels) * 4, "a page's pictures hold its largest picture");
// A page is parsed, styled, laid out and drawn in a helper process of its own, which holds at most this much
// memory (its frames, fonts and pictures' pixels included) and whose every step (a layout, a frame, a draw)
// takes at most this much processor time, and this much more for each MiB of page it is given (the bounds above
// keep an honest page's work in step with its bytes: 4 MiB of words lay out in about 2 s); past either the
// helper is ended and the page could not be shown.
constexpr size_t kMaxPageHelperBytes = 512 * kMiB;
constexpr double kMaxPageHelperStepSeconds = 2;
constexpr double kMaxPageHelperStepSecondsPerMiB = 1;
// What a helper may hold resident above its allocations (the program, its libraries, fonts mapped from files,
// the tiles and pictures it shares) before the application ends it: a backstop behind the kernel's limit.
constexpr size_t kMaxPageHelperResidentSlackBytes = 256 * kMiB;
// A message between the application and a page helper: a page's text decoded (three bytes for each one
// fetched, at most) with room for its addresses, or the lines of one laid out.
constexpr size_t kMaxPageMessageBytes = 3 * kMaxPageBytes + 16 * kMiB;
static_assert(kMaxPagePictureBytes < kMaxPageHelperBytes / 2, "a page's pictures leave its helper room to lay out");
static_assert(kMaxPageLaidOutBytes <= kMaxPageBytes, "a page is laid out from no more than it fetched");

// Streams: decode failures in a row after which a stream counts as broken, and packets queued ahead of the
// clock whatever their times say.
constexpr int kMaxStreamDecodeErrorsInARow = 50;
constexpr size_t kMaxStreamQueuedPackets = 4096;

// A byte bound as a message says it: "16 MiB" where it is whole mebibytes, else "1000 bytes".
std::string byteBoundText(size_t bytes);

} // namespace rt
