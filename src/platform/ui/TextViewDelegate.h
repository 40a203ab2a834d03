#pragma once

#include <cstddef>
#include <string>

namespace ui {

class TextView;

// Optional hooks of a text view's owner; held weakly.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // location and length count characters of the current text; a return key arrives as "\n".
    virtual bool textViewShouldChangeText(TextView&, size_t location, size_t length, const std::string& replacement) {
        (void)location, (void)length, (void)replacement;
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
};

} // namespace ui
