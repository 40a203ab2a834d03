#pragma once

#include <cstddef>
#include <string>

namespace ui {

class TextField;

// Optional hooks of a text field's owner; held weakly.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // location and length count characters (code points) of the current text.
    virtual bool textFieldShouldChangeCharacters(TextField&, size_t location, size_t length,
                                                 const std::string& replacement) {
        (void)location, (void)length, (void)replacement;
        return true;
    }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

} // namespace ui
