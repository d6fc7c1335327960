// For tests of the profile commands: answers their dialogs as a person would, one answer per dialog in
// the order they open, through the controls the person uses.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/curve_list_box.h"
#include "dialogs/entries/arrange_sheet.h"
#include "dialogs/entries/index_list_ctrl.h"
#include "dialogs/entries/profile_dialogs.h"
#include "dialogs/entries/vector_sheet.h"
#include "platform/qt/control_id.h"
#include "script/ide/edit_command_dlg.h"

namespace testing_support {

// The answers, by dialog:
// - "Define Profile" (the vector sheet): a program text for its program page, or "entries:" followed by
//   entry numbers from 1 separated by commas, chosen as individual profiles on its entry page ("averaged:"
//   for one averaged profile);
// - "Edit Command": the new program text;
// - "Store Profile": the name;
// - "Averaged Selection To Profile": "rows" or "columns";
// - "Show Stored Profiles": "first:" or "second:" (the pool) followed by the rows to pick, from 0.
// An empty answer cancels the dialog. With no answer left, and for any other dialog, it does nothing, so
// that a test can drive such a dialog itself. `shown` keeps what each dialog showed when it opened (the
// command's text, the proposed name, the pool's items joined by "|").
class ProfileDialogAnswers {
public:
    explicit ProfileDialogAnswers(std::vector<std::string> given = {}) : answers(std::move(given)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }
    std::vector<std::string> answers;
    std::vector<std::string> shown;
    int Seen() const { return seen_; }

private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || busy_ || answers.empty()) return;
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !(qobject_cast<VectorSheet*>(w) || qobject_cast<EditCommandDlg*>(w) ||
                         qobject_cast<StoreCurveDlg*>(w) || qobject_cast<RowColDlg*>(w) ||
                         qobject_cast<ShowBothPoolCurves*>(w)))
            return;
        busy_ = true;
        ++seen_;
        const std::string answer = answers.front();
        answers.erase(answers.begin());
        Answer(*dialog, answer);
        busy_ = false;
    }

    static std::vector<int> Numbers(const std::string& list) {
        std::vector<int> out;
        std::stringstream in(list);
        std::string item;
        while (std::getline(in, item, ','))
            if (!item.empty()) out.push_back(std::stoi(item));
        return out;
    }

    void Answer(QDialog& dialog, const std::string& answer) {
        using platform::qt::FindControl;
        if (auto* sheet = qobject_cast<VectorSheet*>(&dialog)) {
            if (answer.empty()) return dialog.reject();
            const bool entries = answer.rfind("entries:", 0) == 0, averaged = answer.rfind("averaged:", 0) == 0;
            if (entries || averaged) {
                sheet->SetActivePage(0);
                auto* list = FindControl<IndexListCtrl>(sheet->PageAt(0), ArrangePage2::kListId);
                std::vector<int> rows;
                for (int entry : Numbers(answer.substr(answer.find(':') + 1))) {
                    const auto& all = list->Entries();
                    const auto at = std::find(all.begin(), all.end(), static_cast<std::uint32_t>(entry - 1));
                    if (at != all.end()) rows.push_back(static_cast<int>(at - all.begin()));
                }
                list->SelectRows(rows);
                if (auto* mode = FindControl<QRadioButton>(
                        sheet->PageAt(0), averaged ? ArrangePage2::kAveragedId : ArrangePage2::kIndividualId))
                    mode->setChecked(true);
            } else {
                sheet->SetActivePage(1);
                FindControl<QPlainTextEdit>(sheet->PageAt(1), ArrangePage3::kTextId)
                    ->setPlainText(QString::fromStdString(answer));
            }
            return dialog.accept();
        }
        if (auto* edit = qobject_cast<EditCommandDlg*>(&dialog)) {
            shown.push_back(edit->RawText());
            if (answer.empty()) return dialog.reject();
            FindControl<QPlainTextEdit>(edit, EditCommandDlg::kRawId)->setPlainText(QString::fromStdString(answer));
            return dialog.accept();
        }
        if (qobject_cast<StoreCurveDlg*>(&dialog)) {
            auto* name = FindControl<QLineEdit>(&dialog, StoreCurveDlg::kNameId);
            shown.push_back(name->text().toStdString());
            if (answer.empty()) return dialog.reject();
            name->setText(QString::fromStdString(answer));
            return dialog.accept();
        }
        if (qobject_cast<RowColDlg*>(&dialog)) {
            if (answer.empty()) return dialog.reject();
            FindControl<QRadioButton>(&dialog, answer == "columns" ? RowColDlg::kColumnId : RowColDlg::kRowId)
                ->setChecked(true);
            return dialog.accept();
        }
        if (auto* pools = qobject_cast<ShowBothPoolCurves*>(&dialog)) {
            if (answer.rfind("second:", 0) == 0)
                if (auto* second = FindControl<QRadioButton>(pools, ShowBothPoolCurves::kSecondId)) second->click();
            std::string items;
            // The list draws its items itself: what it shows is the profile's text.
            auto* box = qobject_cast<CurveListBox*>(pools->List());
            for (int r = 0; r < pools->List()->count(); ++r) {
                const session::CurveItem* item = box ? box->ItemAt(r) : nullptr;
                items += (r ? "|" : "") + (item ? CurveItemText(*item) : pools->List()->item(r)->text().toStdString());
            }
            shown.push_back(items);
            if (answer.empty()) return dialog.reject();
            pools->List()->clearSelection();
            for (int row : Numbers(answer.substr(answer.find(':') + 1)))
                if (QListWidgetItem* item = pools->List()->item(row)) item->setSelected(true);
            return dialog.accept();
        }
    }

    QTimer timer_;
    bool busy_ = false;
    int seen_ = 0;
};

} // namespace testing_support
