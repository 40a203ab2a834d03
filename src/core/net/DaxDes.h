#pragma once

#include <optional>
#include <string>
#include <string_view>

// The cipher of the request and reply texts: single DES in CBC mode (the key bytes double as the IV), PKCS7
// padding, Base64 with "+" written "$$" and "/" written "@@". A request is percent-escaped before it is
// enciphered; a reply is handed back exactly as deciphered. No state: every operation is safe on any thread.
class DaxDes {
public:
    // Plain text to wire text.
    static std::string encode(std::string_view plain, std::string_view key);
    // Wire text to plain text; the empty text when it does not decipher, nothing when the deciphered bytes are
    // not UTF-8.
    static std::optional<std::string> decode(std::string_view wire, std::string_view key);

    // Percent-escapes every UTF-8 byte outside the letters, digits and ! $ & ' ( ) * + , - . / : ; = ? @ _ ~
    static std::string urlEncode(std::string_view text);
    // "+" becomes "$$", then "/" becomes "@@".
    static void formatSpecialCharacters(std::string& text);
    // "$$" becomes "+", then "@@" becomes "/".
    static void reformatSpecialCharacters(std::string& text);

    // context 0: the Base64 text of the enciphered bytes of text. context 1: the bytes of the Base64 text
    // deciphered and read as UTF-8 (empty when they do not decipher, nothing when they are not UTF-8).
    static std::optional<std::string> doCipher(std::string_view text, std::string_view key, int context);

    static std::string encodeBase64WithData(std::string_view bytes);
    // Lenient: "=" and every character outside the Base64 alphabet are skipped; a single left-over character
    // is dropped.
    static std::string decodeBase64WithString(std::string_view text);

    static bool isUtf8(std::string_view bytes);
};
