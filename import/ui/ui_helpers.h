// Small helpers that the import windows share: texts, buttons with their ids, scaled colours, the
// navigation row of a dialog sequence and the file prompt.
#pragma once

#include <QBoxLayout>
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <optional>
#include <string>

#include "import/ui/conditional_showing.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"

namespace import_ui {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A push button under its control id that Enter does not press unless it is the default.
inline QPushButton* Button(QWidget* owner, const QString& text, int id) {
    auto* b = new QPushButton(text, owner);
    platform::qt::SetControlId(b, id);
    b->setAutoDefault(false);
    return b;
}

// The colour with its red, green and blue components scaled (truncated), as the grids shade their cells.
inline QColor Scaled(const QColor& c, double r, double g, double b) {
    return QColor(static_cast<int>(c.red() * r), static_cast<int>(c.green() * g), static_cast<int>(c.blue() * b));
}

// "< Back", the forward button and "Cancel" of a dialog of a sequence, ending it with 3, 1 or 2.
inline QHBoxLayout* SequenceButtons(CondiontalShowing* dialog, const QString& nextText = QObject::tr("Next >")) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* back = Button(dialog, QObject::tr("< Back"), CondiontalShowing::kBackId);
    QPushButton* next = Button(dialog, nextText, 1);
    QPushButton* cancel = Button(dialog, QObject::tr("Cancel"), 2);
    next->setDefault(true);
    buttons->addWidget(back);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    QObject::connect(back, &QPushButton::clicked, dialog, &CondiontalShowing::EndBack);
    QObject::connect(next, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

// "OK" and "Cancel" of a plain dialog.
inline QHBoxLayout* OkCancelButtons(QDialog* dialog) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* ok = Button(dialog, QObject::tr("OK"), 1);
    QPushButton* cancel = Button(dialog, QObject::tr("Cancel"), 2);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

// The "Read the table only" check box of a format page and the note under it on which lines of the example
// are the table's, added to the layout under their ids.
inline void AddTableOnlyControls(QWidget* owner, QBoxLayout* layout, int checkId, int noteId, QCheckBox*& check,
                                 QLabel*& note) {
    check = new QCheckBox(
        QObject::tr("Read the table only: lines above its titles and lines without fields in it are passed over"),
        owner);
    platform::qt::SetControlId(check, checkId);
    layout->addWidget(check);
    note = new QLabel(owner);
    platform::qt::SetControlId(note, noteId);
    note->setWordWrap(true);
    layout->addWidget(note);
}

// The file chosen in the open or save dialog of the request; nothing when cancelled.
inline std::optional<std::string> AskFile(QWidget* parent, const platform::qt::FileDialogRequest& request) {
    const auto chosen = platform::qt::RunFileDialog(parent, request);
    if (!chosen || chosen->files.empty()) return std::nullopt;
    return chosen->files.front();
}

} // namespace import_ui
