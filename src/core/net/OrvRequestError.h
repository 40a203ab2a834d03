#pragma once

#include <string>

// Why a request reached `faild`. Screens show their own text for any failure and ignore a cancellation:
// a cancelled request is one its screen no longer wants.
struct OrvRequestError {
    enum class Kind {
        Transport,  // no connection, a broken or oversized reply, an address that is not http or https
        Status,     // the server answered outside 200-299
        TimedOut,   // no reply within the time-out
        Cancelled,  // the caller cancelled the task
        Unreadable, // the reply did not decipher to JSON
    };

    Kind kind = Kind::Transport;
    std::string text;
    long status = 0; // the HTTP status when one came

    bool cancelled() const { return kind == Kind::Cancelled; }
};
