#pragma once

#include <memory>
#include <string>

namespace ui {
class Window;
}

// Whether the screen a person looks at has come to rest, read from the platform's own state: no awaited request in
// flight (a report nothing on screen waits for is not awaited), no picture on its way, no work handed off the main
// thread, no layout pending, no screen coming in or going out, no finite animation running and no scroll in motion.
// What keeps going for as long as a screen shows does not count, or a play screen would never come to rest: a
// spinner's endless turn, and a stream's own playlist and segment fetches, which the player makes itself and which
// are no requests of the application's. Main thread only.
class ScreenSettling {
public:
    // What keeps the window's screen from being at rest, in a few words for the console; empty when nothing does.
    static std::string unsettled(const std::shared_ptr<ui::Window>& window);
};
