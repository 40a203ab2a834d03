#pragma once

namespace device {

// The kind of data network the device is on. The cellular kinds follow the phone's own classes.
enum class NetworkKind {
    None = 0,
    Cellular2G = 1,
    Cellular3G = 2,
    Cellular4G = 3,
    CellularLTE = 4,
    WiFi = 5,
    Wired = 6
};

constexpr bool isCellular(NetworkKind kind) {
    return kind == NetworkKind::Cellular2G || kind == NetworkKind::Cellular3G || kind == NetworkKind::Cellular4G ||
           kind == NetworkKind::CellularLTE;
}

} // namespace device
