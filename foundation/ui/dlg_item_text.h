// Dialog texts with numbered placeholders: a control's text read once as the template, then filled and
// set again on every refresh.
#pragma once

#include <string>

#include "foundation/arg_string.h"

class QWidget;

// The text of one control of a dialog, found by its id. A missing control reads as the empty text.
class DlgItemText {
public:
    DlgItemText(int controlId, QWidget* dialog);
    // Remembers the dialog and id anew and reads the text again.
    void Read(int controlId, QWidget* dialog);

    std::string text;
    QWidget* window = nullptr;
    int controlId = 0;
};

// An ArgString over a copy of a DlgItemText's text, which Apply sets into the same control; the
// DlgItemText keeps the unfilled template for the next refresh.
class DlgItemArgString : public ArgString {
public:
    explicit DlgItemArgString(const DlgItemText& item) : ArgString(item.text), item_(&item) {}

    template <class T> DlgItemArgString& Arg(const T& value) {
        ArgString::Arg(value);
        return *this;
    }
    // Sets the control's text to the filled text; nothing when the control is gone.
    void Apply() const;

private:
    const DlgItemText* item_;
};
