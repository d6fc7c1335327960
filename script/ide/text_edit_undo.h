// The script editor's own undo steps: a replacement of text, a move of text, and a replace-all made of
// replacements. Each Perform undoes its change and gives the step that brings it back.
#pragma once

#include <QString>

#include "session/action_manager.h"

class SyntaxEditCtrl;

namespace text_edit {

class TextEditUndo : public session::ActionImpl {
public:
    explicit TextEditUndo(SyntaxEditCtrl* control) : control_(control) {}
    void Apply() override;

protected:
    SyntaxEditCtrl* control_;
};

// `inserted` stands at `position` now; Perform puts `removed` back in its place.
class TextReplace : public TextEditUndo {
public:
    TextReplace(SyntaxEditCtrl* control, QString inserted, QString removed, int position);
    session::ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

    const QString& Inserted() const { return inserted_; }
    const QString& Removed() const { return removed_; }
    int Position() const { return position_; }

private:
    QString inserted_, removed_;
    int position_;
};

// `length` characters that came from `from` stand at `to` now; Perform carries them back.
class Move : public TextEditUndo {
public:
    Move(SyntaxEditCtrl* control, int from, int to, int length);
    session::ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

private:
    int from_, to_, length_;
};

class ReplaceAll : public session::ComposedAction {
public:
    using session::ComposedAction::ComposedAction;
    void Describe(std::ostream& os) const override;
    session::ActionPtr MakeLike(session::ActionList children) const override;
};

} // namespace text_edit
