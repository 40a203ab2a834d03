/*
 * Formats seconds since 1970 with an ICU SimpleDateFormat built on each call. The short forms fill
 * in the device's locale or the fixed one, and always the device's time zone.
 */
#include "platform/device/DateFormatter.h"

#include "platform/device/Device.h"

#include <cmath>
#include <memory>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace device {

std::string DateFormatter::format(const std::string& pattern, double secondsSince1970) {
    return format(pattern, secondsSince1970, Device::localeIdentifier(), Device::timeZoneIdentifier());
}

std::string DateFormatter::formatFixed(const std::string& pattern, double secondsSince1970) {
    return format(pattern, secondsSince1970, kFixedLocale, Device::timeZoneIdentifier());
}

std::string DateFormatter::format(const std::string& pattern, double secondsSince1970, const std::string& locale,
                                  const std::string& timeZone) {
    // NaN and infinite times give an empty string, as does a pattern or locale ICU rejects.
    if (!std::isfinite(secondsSince1970))
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(pattern), icu::Locale(locale.c_str()), status);
    if (U_FAILURE(status))
        return {};
    // The formatter takes ownership of the zone. An ID ICU does not know gives its unknown zone,
    // which behaves as GMT.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    // UDate counts milliseconds: 1.5 seconds becomes 1500.
    formatter.format(UDate(secondsSince1970 * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace device
