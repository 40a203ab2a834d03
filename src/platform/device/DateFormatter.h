#pragma once

#include <string>

namespace device {

// Date texts in the pattern language of Unicode Technical Standard #35 ("MM月dd日 EE HH:mm"), in the
// device's locale and time zone unless given.
class DateFormatter {
public:
    static std::string format(const std::string& pattern, double secondsSince1970);
    static std::string format(const std::string& pattern, double secondsSince1970, const std::string& locale,
                              const std::string& timeZone);
};

} // namespace device
