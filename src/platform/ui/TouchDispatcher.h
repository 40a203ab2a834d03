#pragma once

#include "platform/ui/Touch.h"

#include <memory>
#include <vector>

namespace ui {

class GestureRecognizer;
class View;

// Delivers one finger's touches to a view tree as the phone does: the touch goes to the front-most view
// under it (View::hitTest) and to the gesture recognisers of that view and its ancestors, hit view first.
// A single tap recogniser above an enabled control under the finger does not take part: the control keeps
// its tap. The touched view gets began/moved/ended through the responder chain unless a recogniser took
// the touch, in which case it gets touchesCancelled.
class TouchDispatcher : public std::enable_shared_from_this<TouchDispatcher> {
public:
    static std::shared_ptr<TouchDispatcher> create(const std::shared_ptr<View>& root);

    // Starts a touch at a point in the root's coordinates; returns the view hit (nothing: the touch is ignored
    // until it ends).
    std::shared_ptr<View> touchDown(Point point);
    void touchMove(Point point);
    void touchUp();
    void touchCancel();

    bool inSequence() const { return active_; }
    const std::shared_ptr<View>& touchedView() const { return hit_; }
    bool isTracking(const GestureRecognizer& r) const;

    // Called by a recogniser when it recognises: it wins over the others of this touch sequence.
    void recognizerDidRecognize(GestureRecognizer& r);

private:
    explicit TouchDispatcher(const std::shared_ptr<View>& root) : root_(root) {}
    void collectParticipants();
    void cancelViewTouch();
    void endSequence();

    std::weak_ptr<View> root_;
    std::shared_ptr<View> hit_;
    std::vector<std::shared_ptr<GestureRecognizer>> participants_;
    Touch touch_;
    bool active_ = false;
    bool viewCancelled_ = false;
    double lastUpTime_ = -1;
    Point lastUpPoint_;
    int lastTapCount_ = 0;
};

} // namespace ui
