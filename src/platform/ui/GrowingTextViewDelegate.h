#pragma once

namespace ui {

class GrowingTextView;

// Optional hooks of a growing text input's owner; held weakly.
class GrowingTextViewDelegate {
public:
    virtual ~GrowingTextViewDelegate() = default;
    virtual bool growingTextViewShouldBeginEditing(GrowingTextView&) { return true; }
    virtual void growingTextViewDidBeginEditing(GrowingTextView&) {}
    virtual void growingTextViewDidEndEditing(GrowingTextView&) {}
    virtual void growingTextViewDidChange(GrowingTextView&) {}
    // Before the input takes a new height (the owner usually resizes the bar that holds it).
    virtual void growingTextViewWillChangeHeight(GrowingTextView&, double height) { (void)height; }
    virtual void growingTextViewDidChangeHeight(GrowingTextView&, double height) { (void)height; }
    // The return key. Returning true closes the keyboard and inserts no line break; false (the default)
    // inserts a line break.
    virtual bool growingTextViewShouldReturn(GrowingTextView&) { return false; }
};

} // namespace ui
