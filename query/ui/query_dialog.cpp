// The query dialog: its pages, the logic band and the hand-over of the query made.
#include "query/ui/query_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/system.h"
#include "query/additional_queries.h"
#include "query/advanced_query.h"
#include "query/query_builder_model.h"
#include "query/query_registry.h"
#include "query/tquery.h"
#include "query/ui/additional_query_dlg.h"
#include "query/ui/query_builder_dlg.h"
#include "query/ui/query_pages.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"

using platform::qt::SetControlId;

namespace {

// The band's layout is given in the dialog units of its font: a quarter of the average character width
// across, an eighth of the character height down.
struct BandUnits {
    int a = 4; // half the average character width
    int h = 16;
    QRect Rect(int x, int y, int width, int height) const {
        return QRect(QPoint(x * a * 2 / 4, y * h / 8),
                     QPoint(a * (x + width) * 2 / 4 - 1, h * (y + height) / 8 - 1));
    }
};

BandUnits UnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {(w / 26 + 1) / 2, metrics.height()};
}

} // namespace

QueryDialog::QueryDialog(bool row, session::Session& s, session::KGraphicRepr* v, const QString& caption,
                         QWidget* parent, int startPage)
    : ResizePropSheet(caption, parent, startPage), isRow(row), session(&s), view(v), lastPage(startPage) {
    value_ = new QueryPage1(false, s, row, v);
    error_ = new QueryPage1(true, s, row, v);
    field_ = new QueryPage3(s, row, v);
    statistics_ = new QueryPage4(s, row, v);
    pattern_ = new QueryPage5(s, row, v);
    foldChange_ = new QueryPage6(s, row, v);
    for (QueryPage* page :
         std::initializer_list<QueryPage*>{field_, value_, error_, pattern_, foldChange_, statistics_}) {
        page->applyRelay = [this] { return OnPageApplied(); };
        AddPage(page);
    }

    logic_ = new QGroupBox(tr("Logic"), this);
    SetControlId(logic_, kLogicId);
    replace_ = new QRadioButton(tr("Replace current selection"), this);
    SetControlId(replace_, kReplaceId);
    and_ = new QRadioButton(tr("Search in current selection (AND)"), this);
    SetControlId(and_, kAndId);
    or_ = new QRadioButton(tr("Add to current selection (OR)"), this);
    SetControlId(or_, kOrId);
    replace_->setChecked(true);
    visualEdit_ = new QPushButton(tr("Visually Edit Query    >>"), this);
    SetControlId(visualEdit_, kVisualEditId);
    connect(visualEdit_, &QPushButton::clicked, this, &QueryDialog::OnVisualEdit);
    // Shown at each opening only while some module offers a query for the axis (modules load later too).
    additional_ = new QPushButton(tr("Additional Queries    >>"), this);
    SetControlId(additional_, kAdditionalId);
    connect(additional_, &QPushButton::clicked, this, &QueryDialog::OnAdditionalQueries);
    connect(Tabs(), &QTabWidget::currentChanged, this, &QueryDialog::OnTabChanging);
    // Every command of a page's controls marks it modified, which offers Apply.
    auto modified = [this] { SetApplyEnabled(true); };
    for (int i = 0; i < PageCount(); ++i) {
        QWidget* page = Page(i);
        for (auto* e : page->findChildren<QLineEdit*>())
            connect(e, &QLineEdit::textEdited, this, modified);
        for (auto* c : page->findChildren<QComboBox*>())
            connect(c, &QComboBox::activated, this, modified);
        for (auto* b : page->findChildren<QCheckBox*>())
            connect(b, &QCheckBox::clicked, this, modified);
        for (auto* t : page->findChildren<QPlainTextEdit*>())
            connect(t, &QPlainTextEdit::textChanged, this, modified);
    }
    // Apply applies the active page; a query made leaves nothing modified.
    connect(this, &ResizePropSheet::PageApplied, this, [this](int, int result) {
        if (result) SetApplyEnabled(false);
    });
}

void QueryDialog::SetApplyEnabled(bool on) {
    if (auto* apply = platform::qt::FindControl<QPushButton>(this, kApplyId)) apply->setEnabled(on);
}

QueryDialog::~QueryDialog() = default;

QueryPage* QueryDialog::ActivePage() const {
    return qobject_cast<QueryPage*>(Page(ActiveIndex()));
}

int QueryDialog::Mode() const {
    if (replace_->isChecked()) return 0;
    return and_->isChecked() ? 1 : 2;
}

void QueryDialog::LayOutBand() {
    const BandUnits units = UnitsOf(font());
    logic_->setGeometry(units.Rect(7, 7, 142, 51));
    replace_->setGeometry(units.Rect(15, 18, 97, 10));
    and_->setGeometry(units.Rect(15, 30, 121, 10));
    or_->setGeometry(units.Rect(15, 42, 121, 10));
    // The texts of this platform's font may be wider than the layout had room for.
    for (QRadioButton* b : {replace_, and_, or_})
        b->resize(std::max(b->width(), b->sizeHint().width()), std::max(b->height(), b->sizeHint().height()));
    const int logicRight = std::max({logic_->geometry().right(), replace_->geometry().right() + 8,
                                     and_->geometry().right() + 8, or_->geometry().right() + 8});
    logic_->resize(logicRight - logic_->x() + 1, logic_->height());
    const int buttonX = logic_->geometry().right() + units.a * 2 * 6 / 4;
    QRect visual = units.Rect(155, 7, 94, 14);
    visual.moveLeft(buttonX);
    visual.setWidth(std::max(visual.width(), visualEdit_->sizeHint().width()));
    visualEdit_->setGeometry(visual);
    {
        QRect extra = units.Rect(155, 26, 94, 14);
        extra.moveLeft(buttonX);
        extra.setWidth(visual.width());
        additional_->setGeometry(extra);
    }
    // As far below the group box as it is from the top edge.
    const int band = logic_->geometry().bottom() + 1 + logic_->y();
    // Wide enough for the band: the base's anchors stretch the tabs and move the buttons along.
    const int right = additional_->geometry().right() + 7;
    if (right > width()) resize(right, height());
    // Then the band goes on top: the sheet grows by it and what the base laid out moves down by it.
    ResetAll();
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == logic_ || w == replace_ || w == and_ || w == or_ || w == visualEdit_ || w == additional_)
            continue;
        if (!w->isWindow()) w->move(w->x(), w->y() + band);
    }
    resize(width(), height() + band);
    logic_->lower();
}

void QueryDialog::OnInitDialog() {
    ResizePropSheet::OnInitDialog();
    LayOutBand();
    GetAnchor(kTabId, 15);
    RecordAll(this);
    RecordMinSize(this);
    band_ = true;
}

void QueryDialog::showEvent(QShowEvent* event) {
    // Every opening: the pages show their kept fields with the view's current layer and subset, the
    // sheet starts on the page that made the last query, and in replace mode.
    for (int i = 0; i < PageCount(); ++i)
        if (auto* page = qobject_cast<QueryPage*>(Page(i))) page->OnOpen();
    replace_->setChecked(true);
    additional_->setVisible(!AdditionalQueries(isRow).empty());
    SetApplyEnabled(false);
    reverting_ = true;
    SetActivePage(lastPage);
    reverting_ = false;
    shownPage_ = ActiveIndex();
    ResizePropSheet::showEvent(event);
    reverting_ = true;
    SetActivePage(lastPage);
    reverting_ = false;
    shownPage_ = ActiveIndex();
}

void QueryDialog::OnTabChanging(int index) {
    if (reverting_) return;
    // Leaving a page saves its fields; a number field without a number keeps the page active.
    auto* previous = qobject_cast<QueryPage*>(Page(shownPage_));
    if (previous && previous != Page(index) && !previous->SaveFields()) {
        reverting_ = true;
        SetActivePage(shownPage_);
        reverting_ = false;
        return;
    }
    shownPage_ = index;
}

int QueryDialog::OnPageApplied() {
    platform::qt::WaitCursor wait;
    QueryPage* page = ActivePage();
    if (!page) return 0;
    std::unique_ptr<quon::Tquery> query;
    try {
        query = page->MakeQuery();
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        return 0;
    }
    lastPage = ActiveIndex();
    if (!query) return 0;
    if (applier_) {
        if (isRow)
            applier_(std::move(query), nullptr, Mode());
        else
            applier_(nullptr, std::move(query), Mode());
    }
    return 1;
}

void QueryDialog::OnAdditionalQueries() {
    AddionalQueryDlg dialog(isRow, *session, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.query) return;
    platform::qt::WaitCursor wait;
    std::unique_ptr<quon::Tquery> query = std::move(dialog.query);
    if (!applier_) return;
    if (isRow)
        applier_(std::move(query), nullptr, Mode());
    else
        applier_(nullptr, std::move(query), Mode());
}

void QueryDialog::OnVisualEdit() {
    const session::KSelection* rowSelection = session->GetSelectionConst(true);
    const session::KSelection* columnSelection = session->GetSelectionConst(false);
    QueryBuilderModel rows(storedQueryFolder, rowSelection ? rowSelection->Query() : nullptr);
    QueryBuilderModel columns(storedQueryFolder, columnSelection ? columnSelection->Query() : nullptr);
    rows.FillPalette(ApplicationQueryRegistry());
    columns.FillPalette(ApplicationQueryRegistry());
    const QueryViewContext context{view ? view->LayerRecord() : session->CurrentLayerVariable(),
                                   view ? view->SubsetRecord() : session->CurrentSubsetVariable()};
    QueryBuilderDlg builder(rows, columns, nullptr, *session, context, tr("Visual Query"), this,
                            isRow ? 0 : 1);
    if (builder.exec() != QDialog::Accepted) return;
    std::unique_ptr<quon::Tquery> rowQuery = rows.Result();
    std::unique_ptr<quon::Tquery> columnQuery = columns.Result();
    if ((!rowQuery && !columnQuery) || !applier_) return;
    platform::qt::WaitCursor wait;
    applier_(std::move(rowQuery), std::move(columnQuery), Mode());
}

void QueryDialog::accept() {
    if (OnPageApplied()) QDialog::accept();
}
