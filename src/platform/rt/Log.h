#pragma once

#include <fmt/core.h>

#include <string_view>

namespace rt {

bool logEnabled();
void setLogEnabled(bool on);
void writeLogLine(std::string_view function, std::string_view text);

} // namespace rt

// Console line prefixed with the calling operation's name. The format is always a literal: text from a
// server or a user only ever travels as an argument.
#define OMBRA_LOG(...)                                                                                                \
    do {                                                                                                               \
        if (::rt::logEnabled())                                                                                        \
            ::rt::writeLogLine(__func__, ::fmt::format(__VA_ARGS__));                                                  \
    } while (0)
