#pragma once

#include "platform/rt/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// A file's bytes as they are (empty when it cannot be read).
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a console's text that hold part.
inline std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// What is written on the console while fn runs, with console lines turned on meanwhile.
inline std::string consoleTextWhile(const std::function<void()>& fn) {
    const bool wasOn = rt::logEnabled();
    rt::setLogEnabled(true);
    ::testing::internal::CaptureStderr();
    fn();
    std::string text = ::testing::internal::GetCapturedStderr();
    rt::setLogEnabled(wasOn);
    return text;
}
