// The dialog of the keys a loaded classifier misses.
#include "analysis/classification/ui/class_entries.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/classification/classifier.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "foundation/arg_string.h"
#include "platform/qt/control_id.h"
#include "session/table_info.h"

using platform::qt::SetControlId;

ClassEntries::ClassEntries(Classifier& classifier, const session::KTableInfo& features, QWidget* parent)
    : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Entries"));
    // This comes first because the label and the list below are both built from what it fills in.
    // The classifier is passed as non-const, so the caller's own object is the one matched.
    classifier.MatchKeys(missingKeys, keyMapCopy, features);

    auto* layout = new QVBoxLayout(this);
    ArgString text("The Classifier matched %1 from %2 entries in complete subset. There were %3 entries missing.");
    // The matched count leaves the missing keys out.
    text.Arg(MatchedCount()).Arg(features.Count()).Arg(missingKeys.size());
    auto* label = new QLabel(QString::fromStdString(text.Text()), this);
    SetControlId(label, kIdText);
    label->setWordWrap(true);
    layout->addWidget(label);

    auto* box = new QGroupBox(tr("Missing Entries"), this);
    auto* boxLayout = new QVBoxLayout(box);
    auto* list = new QListWidget(box);
    SetControlId(list, kIdMissing);
    // Each missing key is an index into the classifier's keys. With 5 keys, 0 to 4 are listed and
    // -1 or 5 is skipped, so the list can be shorter than the missing count in the label, which
    // takes the full size.
    for (int k : missingKeys)
        if (k >= 0 && static_cast<std::size_t>(k) < classifier.keys.size())
            list->addItem(QString::fromStdString(classifier.keys[static_cast<std::size_t>(k)]));
    boxLayout->addWidget(list);
    // The stretch factor gives the spare height to the list when the dialog grows.
    layout->addWidget(box, 1);

    // Loading makes no subset of the entries, so the box cannot be ticked.
    auto* create = new QCheckBox(tr("Create subset from entries"), this);
    SetControlId(create, kIdCreateSubset);
    create->setEnabled(false);
    layout->addWidget(create);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QDialogButtonBox* box2 = layer_dlg::OkCancelButtons(this);
    // Only the caption changes; the button keeps its standard Ok identity and role.
    box2->button(QDialogButtonBox::Ok)->setText(tr("Proceed"));
    buttons->addWidget(box2);
    layout->addLayout(buttons);
    resize(420, 360);
}
