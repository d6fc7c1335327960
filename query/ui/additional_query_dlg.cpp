// The extension modules' additional queries.
#include "query/ui/additional_query_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/system.h"
#include "query/additional_queries.h"
#include "query/advanced_query.h"
#include "session/session.h"

using platform::qt::SetControlId;

AddionalQueryDlg::AddionalQueryDlg(bool row, session::Session& s, QWidget* parent)
    : QDialog(parent), isRow(row), session(&s) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Additional Queries"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    SetControlId(list_, kListId);
    // The items keep the order of AdditionalQueries(isRow), because ShowDescription and accept use
    // the list's row number as an index into it.
    for (const AdditionalQueryScript& entry : AdditionalQueries(isRow))
        list_->addItem(QString::fromStdString(entry.name));
    layout->addWidget(list_, 1);
    description_ = new QLabel(this);
    SetControlId(description_, kDescriptionId);
    description_->setWordWrap(true);
    description_->setMinimumHeight(48);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(description_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    // The slot is named through QDialog but is virtual, so OK runs the accept of this class.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(list_, &QListWidget::currentRowChanged, this, &AddionalQueryDlg::ShowDescription);
    if (list_->count() > 0) list_->setCurrentRow(0);
    // Selecting a row already updates the text through the signal; the direct call covers an empty
    // list, where no signal comes.
    ShowDescription();
    resize(380, 300);
}

// Defined here because the header only declares KAdvancedQuery, and the unique_ptr needs the
// complete type to delete it.
AddionalQueryDlg::~AddionalQueryDlg() = default;

void AddionalQueryDlg::ShowDescription() {
    const auto& entries = AdditionalQueries(isRow);
    const int row = list_->currentRow();
    // currentRow is -1 when nothing is selected. The sign is tested before the cast, which would
    // turn -1 into a huge index.
    description_->setText(row >= 0 && static_cast<std::size_t>(row) < entries.size()
                              ? QString::fromStdString(entries[static_cast<std::size_t>(row)].description)
                              : QString());
}

void AddionalQueryDlg::accept() {
    const auto& entries = AdditionalQueries(isRow);
    const int row = list_->currentRow();
    // Without a valid selection OK does nothing and the dialog stays open.
    if (row < 0 || static_cast<std::size_t>(row) >= entries.size()) return;
    std::unique_ptr<KAdvancedQuery> made;
    try {
        // The wait cursor lives inside the try block, so it is destroyed before the message box
        // opens.
        platform::qt::WaitCursor wait;
        session::SessionQueryView view(*session);
        made = RunAdditionalQuery(entries[static_cast<std::size_t>(row)], view);
    } catch (const std::exception& e) {
        // A query whose program never compiled must not be applied: the person may pick another one.
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        return;
    }
    if (!made) return;
    // `query` is set only on success, just before closing; a failed attempt or Cancel leaves it
    // untouched.
    query = std::move(made);
    QDialog::accept();
}
