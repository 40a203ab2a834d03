/*
 * Keeps the key window in a weak process-wide slot and coalesces layout requests into one posted
 * pass.
 */
#include "platform/ui/Window.h"

#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {
std::weak_ptr<Window>& keyWindowSlot() {
    // Held weakly, so being key does not keep a window alive; once it is freed keyWindow() returns
    // null.
    static std::weak_ptr<Window> key;
    return key;
}
} // namespace

Window::Window() : Window(Screen::bounds()) {}

Window::Window(const Rect& frame) : View(frame) {}

Window::~Window() = default;

void Window::makeKeyAndVisible() {
    keyWindowSlot() = std::static_pointer_cast<Window>(sharedView());
    setHidden(false);
}

bool Window::isKeyWindow() const {
    return keyWindowSlot().lock().get() == this;
}

std::shared_ptr<Window> Window::keyWindow() {
    return keyWindowSlot().lock();
}

void Window::scheduleLayoutPass() {
    if (layoutScheduled_)
        return;
    layoutScheduled_ = true;
    // The flag is cleared before the pass runs, so views marked during it can schedule one more.
    rt::postToMain(rt::weakCallback(this, [](auto self) {
        self->layoutScheduled_ = false;
        self->layoutAndDisplayIfNeeded();
    }));
}

} // namespace ui
