#pragma once

#include <fmt/core.h>

#include <string>
#include <string_view>

namespace rt {

bool logEnabled();
void setLogEnabled(bool on);
// Writes "name: text" as one console line. Control characters (C0, DEL and C1) and bytes that are not UTF-8 are
// written as escapes ("\n", "\x1b", "\u009b"), so text from outside can neither start a line of its own nor
// drive the terminal.
void writeLogLine(std::string_view name, std::string_view text);
// The text as writeLogLine writes it.
std::string escapeControls(std::string_view text);

// The name a console line starts with, from the compiler's full name of the calling function and its source
// file: "Class::operation" for a member, "operation" for a free function, and for a closure the function that
// holds it, so a reader can find the line's origin in the code. A closure outside any function, which has no
// such name, is named by its file ("AppSettings" for src/app/AppSettings.cpp).
std::string logName(std::string_view prettyFunction, std::string_view file);

} // namespace rt

// Console line prefixed with the calling operation's name (worked out once per call site). The format is always a
// literal: text from a server or a user only ever travels as an argument.
#define OMBRA_LOG(...)                                                                                                 \
    do {                                                                                                               \
        if (::rt::logEnabled()) {                                                                                      \
            static const std::string ombraLogName = ::rt::logName(__PRETTY_FUNCTION__, __FILE__);                      \
            ::rt::writeLogLine(ombraLogName, ::fmt::format(__VA_ARGS__));                                              \
        }                                                                                                              \
    } while (0)
