#pragma once

namespace ui {

class GestureRecognizer;
struct Touch;

// Optional hooks of a recogniser's owner; held weakly.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // False keeps this touch away from the recogniser (it then takes no part in this touch sequence).
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) {
        (void)recognizer, (void)touch;
        return true;
    }
    // False turns a recognition into a failure.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
        (void)recognizer;
        return true;
    }
    // True lets both recognise the same touches.
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& recognizer,
                                                                GestureRecognizer& other) {
        (void)recognizer, (void)other;
        return false;
    }
};

} // namespace ui
