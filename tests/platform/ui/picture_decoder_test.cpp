#include "platform/ui/Image.h"
#include "platform/ui/PictureDecoder.h"
#include "support/PictureBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

// The most memory this process has held since the mark was last set back (its VmHWM), in bytes.
uint64_t peakMemory() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) << 10;
    return 0;
}

uint64_t residentMemory() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) << 10;
    return 0;
}

// A PNG whose image data reads as an empty zlib stream to a standard decoder and as a gigabyte of raw deflate to
// one that takes its CgBI chunk at its word: the helper refuses it, wherever the chunk stands, and whatever its
// data would cost is never spent in this process.
TEST(PictureDecoderTest, ACgbiPictureIsRefusedByItsHelperWhileThisProcessStaysSmall) {
    using namespace picture_bytes;
    std::string after = cgbiPolyglotPng(uint64_t(1) << 30);
    std::string first = after;
    {
        // The same bytes with the CgBI chunk moved before the image data.
        const size_t cgbi = first.find("CgBI") - 4, idat = first.find("IDAT") - 4;
        const std::string chunk = first.substr(cgbi, 16);
        first.erase(cgbi, 16);
        first.insert(idat, chunk);
    }
    ASSERT_LT(after.size(), size_t(2) << 20) << "the fixture stays small";
    for (const std::string* bytes : {&after, &first}) {
        SCOPED_TRACE(bytes == &after ? "CgBI after the image data" : "CgBI before the image data");
        std::ofstream("/proc/self/clear_refs") << "5";
        const uint64_t before = residentMemory();
        std::string why;
        bool refused = false;
        auto image = ui::Image::fromData(*bytes, 1, &why, &refused);
        const uint64_t peak = peakMemory();
        EXPECT_EQ(image, nullptr);
        EXPECT_TRUE(refused);
        EXPECT_NE(why.find("a PNG of the CgBI variant"), std::string::npos) << why;
        EXPECT_LT(peak, before + (uint64_t(64) << 20)) << ((peak - before) >> 20) << " MiB more";
    }
}

} // namespace
