// The row and column words put into menus and window trees (the text form lives in foundation).
#pragma once

#include "foundation/row_column_words.h"

class QMenu;
class QMenuBar;
class QWidget;

namespace frame {

// Every item text of the menu and of its submenus at any depth; ids and submenus stay.
void ApplyRowColTerms(QMenu& menu);
void ApplyRowColTerms(QMenuBar& menu);
// The window's title and text, then its children's, depth first.
void ApplyRowColTerms(QWidget& window);

} // namespace frame
