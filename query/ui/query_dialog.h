// The query dialog behind "Selection from Query": one page per kind of query, the logic band that says how
// the query combines with the selection, and the additional queries of the extension modules. The dialog
// never evaluates a query: it hands it to its applier (the main frame's ApplyQueries).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "dialogs/resize_dialog.h"

class QGroupBox;
class QPushButton;
class QRadioButton;
class QueryPage;
class QueryPage1;
class QueryPage3;
class QueryPage4;
class QueryPage5;
class QueryPage6;
namespace session {
class Session;
class KGraphicRepr;
} // namespace session
namespace quon {
class Tquery;
}

class QueryDialog : public ResizePropSheet {
    Q_OBJECT
public:
    enum : int {
        kLogicId = 1101,
        kReplaceId = 1029,
        kAndId = 1062,
        kOrId = 1063,
        kVisualEditId = 1006,
        kAdditionalId = 102,
        // The page's apply message.
        kPageAppliedMessage = 10003,
    };
    // Page order on the sheet.
    enum Pages : int { kFieldPage, kValuePage, kErrorPage, kPatternPage, kFoldChangePage, kStatisticsPage };

    // (row query, column query, mode 0 replace, 1 and, 2 or); either query may be null.
    using Applier = std::function<void(std::unique_ptr<quon::Tquery>, std::unique_ptr<quon::Tquery>, int)>;

    QueryDialog(bool isRow, session::Session& session, session::KGraphicRepr* view, const QString& caption,
                QWidget* parent = nullptr, int startPage = 0);
    ~QueryDialog() override;
    void SetApplier(Applier applier) { applier_ = std::move(applier); }

    // Message 10003: the active page's query applied in the band's mode; 1 when one was, 0 when the page
    // made none (OK then keeps the sheet open).
    int OnPageApplied();
    // 0, 1 or 2 from the band.
    int Mode() const;

    bool isRow;
    session::Session* session;
    session::KGraphicRepr* view;
    int lastPage = 0;

    QueryPage1& ValuePage() const { return *value_; }
    QueryPage1& ErrorPage() const { return *error_; }
    QueryPage3& FieldPage() const { return *field_; }
    QueryPage4& StatisticsPage() const { return *statistics_; }
    QueryPage5& PatternPage() const { return *pattern_; }
    QueryPage6& FoldChangePage() const { return *foldChange_; }

    // The band's "Additional Queries" button: the chosen query applied in the band's mode.
    void OnAdditionalQueries();
    // "Visually Edit Query": the builder on both selections' queries; after OK both go to the applier.
    void OnVisualEdit();
    // Where the builder keeps its stored queries (the program folder).
    std::filesystem::path storedQueryFolder;

protected:
    void OnInitDialog() override;
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void LayOutBand();
    void SetApplyEnabled(bool on);
    void OnTabChanging(int index);
    QueryPage* ActivePage() const;

    QueryPage1* value_;
    QueryPage1* error_;
    QueryPage3* field_;
    QueryPage4* statistics_;
    QueryPage5* pattern_;
    QueryPage6* foldChange_;
    QGroupBox* logic_;
    QRadioButton* replace_;
    QRadioButton* and_;
    QRadioButton* or_;
    QPushButton* visualEdit_;
    QPushButton* additional_;
    Applier applier_;
    int shownPage_ = 0;
    bool band_ = false;
    bool reverting_ = false;
};
