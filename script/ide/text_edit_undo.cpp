/*
 * Carries out the editor's undo steps on the control's text. Each Perform reverts its change and
 * returns the mirrored step, so the same code serves undo and redo.
 */
#include "script/ide/text_edit_undo.h"

#include <ostream>

#include "script/ide/syntax_edit_ctrl.h"

namespace text_edit {

void TextEditUndo::Apply() {
    // The editor's steps are undone and redone through Perform only.
}

TextReplace::TextReplace(SyntaxEditCtrl* control, QString inserted, QString removed, int position)
    : TextEditUndo(control), inserted_(std::move(inserted)), removed_(std::move(removed)), position_(position) {
    // Counts two bytes for each UTF-16 unit: 3 inserted and 5 removed characters give 16.
    size = static_cast<std::uint32_t>((inserted_.size() + removed_.size()) * 2);
}

session::ActionPtr TextReplace::Perform() {
    control_->ReplaceRange(position_, static_cast<int>(inserted_.size()), removed_);
    // The two texts swap roles, because what was removed now stands at the position.
    return std::make_shared<TextReplace>(control_, removed_, inserted_, position_);
}

void TextReplace::Describe(std::ostream& os) const {
    os << "Replace text";
}

Move::Move(SyntaxEditCtrl* control, int from, int to, int length)
    : TextEditUndo(control), from_(from), to_(to), length_(length) {}

session::ActionPtr Move::Perform() {
    // The text is read before it is cut, and cut before it is inserted, since from_ counts in the
    // text without the moved piece. With "ab" moved from 0 to 2 in "cdab", the cut leaves "cd" and
    // the insertion at 0 gives "abcd".
    const QString text = control_->TextRange(to_, to_ + length_);
    control_->ReplaceRange(to_, length_, QString());
    control_->ReplaceRange(from_, 0, text);
    return std::make_shared<Move>(control_, to_, from_, length_);
}

void Move::Describe(std::ostream& os) const {
    os << "Move text";
}

void ReplaceAll::Describe(std::ostream& os) const {
    os << "Replace all";
}

session::ActionPtr ReplaceAll::MakeLike(session::ActionList children) const {
    return std::make_shared<ReplaceAll>(std::move(children));
}

} // namespace text_edit
