#include "core/net/DaxDes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a server does with a reply: encipher the JSON text as it stands (no escaping) and write it for the wire.
std::string replyWire(std::string_view plain, std::string_view key) {
    std::string wire = *DaxDes::doCipher(plain, key, 0);
    DaxDes::formatSpecialCharacters(wire);
    return wire;
}

struct WireCase {
    std::string plain;
    std::string key;
    std::string wire;
    std::string escaped; // what decoding the wire text gives back
};

TEST(DaxDesTest, EncodesToTheKnownWireTextsAndDecodesToTheEscapedText) {
    const WireCase cases[] = {
        {"", "k3wz7qpa", "BkzgpUJDpdE=", ""},
        {"{a/b+c dé#:1}", "k3wz7qpa",
         "rnx6$$3mwW22OKfCCDIQnlHhwo6qVrixZRVKEOsE01lo=", "%7Ba%2Fb%2Bc%20d%C3%A9%23:1%7D"},
        {"{\"cmd\":\"get_text\"}", "k3wz7qpa",
         "a4n1$$t@@RxBVtOYbX7YTEwrFuUh8fkmUYZZLaBBIamlU=", "%7B%22cmd%22:%22get_text%22%7D"},
        {"x", "abcde", "ommIgWBvz9A=", "x"},       // short key: filled up with zero bytes
        {"x", "abcdefghij", "9r$$XjMC2ZZ0=", "x"}, // long key: its first 8 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain + " / " + c.key);
        EXPECT_EQ(DaxDes::encode(c.plain, c.key), c.wire);
        EXPECT_EQ(DaxDes::decode(c.wire, c.key), c.escaped);
    }
    // An empty text is one block of padding: 12 characters ending in "=".
    EXPECT_EQ(DaxDes::encode("", "k3wz7qpa").size(), 12u);
}

TEST(DaxDesTest, PercentEscapingKeepsExactlyTheAgreedSet) {
    std::string kept = "ABCXYZabcxyz0189!$&'()*+,-./:;=?@_~";
    EXPECT_EQ(DaxDes::urlEncode(kept), kept);
    const std::pair<std::string, std::string> escaped[] = {
        {" ", "%20"},    {"\n", "%0A"},   {"\t", "%09"},       {"\"", "%22"},
        {"#", "%23"},    {"%", "%25"},    {"<>", "%3C%3E"},    {"[]", "%5B%5D"},
        {"\\", "%5C"},   {"^", "%5E"},    {"`", "%60"},        {"{|}", "%7B%7C%7D"},
        {"\x7f", "%7F"}, {"é", "%C3%A9"}, {"中", "%E4%B8%AD"}, {std::string(1, '\0'), "%00"},
    };
    for (const auto& [in, out] : escaped)
        EXPECT_EQ(DaxDes::urlEncode(in), out) << in;
}

TEST(DaxDesTest, PlusAndSlashTravelAsDoubledMarks) {
    std::string text = "+/+/";
    DaxDes::formatSpecialCharacters(text);
    EXPECT_EQ(text, "$$@@$$@@");
    DaxDes::reformatSpecialCharacters(text);
    EXPECT_EQ(text, "+/+/");
    EXPECT_EQ(DaxDes::decodeBase64WithString(text), "\xFB\xFF\xBF");
    EXPECT_EQ(DaxDes::encodeBase64WithData("\xFB\xFF\xBF"), "+/+/");

    // Runs pair up from the left; a lone mark is left alone.
    std::string runs = "$$$@@@$";
    DaxDes::reformatSpecialCharacters(runs);
    EXPECT_EQ(runs, "+$/@$");
}

TEST(DaxDesTest, Base64ReaderIsLenient) {
    const std::pair<std::string, std::string> cases[] = {
        {"TWFu", "Man"},
        {"TW=Fu", "Man"},         // "=" in the middle
        {"T W\nF\r\nu\t", "Man"}, // blanks and line breaks
        {"TWE=", "Ma"},           // 3 left over: 2 bytes
        {"TQ==", "M"},            // 2 left over: 1 byte
        {"TWFuT", "Man"},         // a single left-over character is dropped
        {"T*W\xC3\xA9"
         "F-u",
         "Man"}, // anything outside the alphabet is skipped
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DaxDes::decodeBase64WithString(in), out) << in;
    EXPECT_EQ(DaxDes::encodeBase64WithData("Ma"), "TWE=");
}

TEST(DaxDesTest, WireReadingMatchesReplaceThenRead) {
    // decode() reads the wire text in one pass; it must agree with the two documented steps.
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(char(i * 37 + 11));
    std::string wire = DaxDes::encodeBase64WithData(bytes);
    DaxDes::formatSpecialCharacters(wire);
    const std::string noisy[] = {wire, wire.substr(0, 10) + " \n=" + wire.substr(10) + "$", "$" + wire,
                                 wire.substr(0, 7) + "$=$" + wire.substr(7)};
    for (const auto& w : noisy) {
        std::string twoSteps = w;
        DaxDes::reformatSpecialCharacters(twoSteps);
        EXPECT_EQ(DaxDes::doCipher(twoSteps, "k3wz7qpa", 1), DaxDes::decode(w, "k3wz7qpa")) << w;
    }
    // And with a real cipher text in between.
    std::string reply = "{\"data\":[1,2,3],\"msg\":\"好\"}";
    std::string w = replyWire(reply, "k3wz7qpa");
    std::string spaced;
    for (size_t i = 0; i < w.size(); ++i) {
        spaced.push_back(w[i]);
        if (i % 5 == 4)
            spaced += "\r\n";
    }
    EXPECT_EQ(DaxDes::decode(spaced, "k3wz7qpa"), reply);
}

TEST(DaxDesTest, RepliesAreHandedOnAsDeciphered) {
    std::string reply = "{\"url\":\"%7B\",\"a\":\"+/\"}";
    EXPECT_EQ(DaxDes::decode(replyWire(reply, "k3wz7qpa"), "k3wz7qpa"), reply);
}

TEST(DaxDesTest, BadCipherTextGivesEmptyAndNonUtf8GivesNothing) {
    const std::string key = "k3wz7qpa";
    std::string full = *DaxDes::doCipher("ABCDEFGH", key, 0); // 16 bytes: the text and a block of padding
    std::string raw = DaxDes::decodeBase64WithString(full);
    ASSERT_EQ(raw.size(), 16u);

    std::string firstBlock = DaxDes::encodeBase64WithData(raw.substr(0, 8)); // deciphers to "ABCDEFGH": no padding
    std::string oddLength = DaxDes::encodeBase64WithData(raw.substr(0, 12));
    EXPECT_EQ(DaxDes::decode(firstBlock, key), "");
    EXPECT_EQ(DaxDes::decode(oddLength, key), "");
    EXPECT_EQ(DaxDes::decode("", key), "");
    EXPECT_EQ(DaxDes::decode(full, "otherkey"), ""); // wrong key: the padding does not check out

    // A padding byte that is right at the end but not throughout the pad.
    std::string wrongPad = std::string("ABCDEF") + "\x01\x02";
    std::string enciphered = DaxDes::decodeBase64WithString(*DaxDes::doCipher(wrongPad, key, 0));
    std::string noPadBlock = DaxDes::encodeBase64WithData(enciphered.substr(0, 8));
    EXPECT_EQ(DaxDes::decode(noPadBlock, key), "");

    for (std::string bad : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "12345678\x80"}) {
        EXPECT_EQ(DaxDes::decode(replyWire(bad, key), key), std::nullopt) << bad;
    }
    EXPECT_EQ(DaxDes::decode(replyWire("\xF0\x9F\x98\x80 ok", key), key), "\xF0\x9F\x98\x80 ok");
}

} // namespace
