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
    // Dates that programs read back (day keys, request parameters): the Gregorian calendar and ASCII digits
    // whatever the device's locale, in the device's time zone.
    static std::string formatFixed(const std::string& pattern, double secondsSince1970);
    // The locale those dates are made in.
    static constexpr const char* kFixedLocale = "en_US_POSIX";
};

} // namespace device
