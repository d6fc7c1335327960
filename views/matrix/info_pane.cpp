// The information pane and the stream buffer that fills a text control.
#include "views/matrix/info_pane.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTextEdit>
#include <algorithm>
#include <memory>
#include <sstream>

#include "script/core/basic_types.h"
#include "script/core/dependency_list.h"
#include "script/core/expression_tree.h"
#include "script/core/program.h"
#include "script/core/statements.h"
#include "script/core/text_names.h"
#include "script/core/type_registry.h"
#include "script/core/variable_info.h"
#include "script/core/variable_record.h"
#include "script/ide/list_ctrls.h"
#include "session/session.h"

using session::Session;

namespace views {

// ---- the stream buffer ----

KRichEditStreamBuf::KRichEditStreamBuf(QTextEdit* control) : control_(control), buffer_(500, '\0') {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

KRichEditStreamBuf::int_type KRichEditStreamBuf::overflow(int_type c) {
    const std::size_t used = static_cast<std::size_t>(pptr() - pbase());
    buffer_.resize(buffer_.size() * 2);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(used));
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int KRichEditStreamBuf::sync() {
    const std::size_t used = static_cast<std::size_t>(pptr() - pbase());
    if (control_) control_->setHtml(QString::fromUtf8(buffer_.data(), static_cast<qsizetype>(used)));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return 0;
}

// ---- the information pane ----

namespace {

// Whether the program is one call of an import that takes its experiment design as text.
bool IsDesignImport(const script::KProgram& p) {
    script::KExpressionImpl* e = p.GetExpression().get();
    if (const auto* block = dynamic_cast<const script::ExpressionBlock*>(e))
        e = block->Statements().size() == 1 ? block->Statements().front().get() : nullptr;
    const auto* call = dynamic_cast<const script::KFunctionExpr*>(e);
    if (!call) return false;
    const std::string& name = call->Function().GetName();
    return name == "ImportString" || name == "ReimportString";
}

// The source of a program as the pane shows it. An import holds its experiment design as the string
// constant of its call, where every quote and line end of the XML is an escape: the design is shown as
// the XML it is, so that it reads as a design.
std::string ShownSource(const script::KProgram& p) {
    std::ostringstream printed;
    p.Print(printed);
    std::string text = printed.str();
    if (!IsDesignImport(p)) return text;
    for (const script::TextPiece& piece : script::TextPieces(text))
        if (piece.kind == script::TextPiece::kLiteral && piece.closed)
            return text.substr(0, piece.begin) +
                   script::UnescapeStringConstant(
                       std::string_view(text).substr(piece.begin, piece.end - piece.begin)) +
                   text.substr(piece.end);
    return text;
}

// Text as HTML that keeps its line ends and blanks.
std::string HtmlLines(const std::string& text) {
    QString html = QString::fromStdString(text).toHtmlEscaped();
    html.replace("\r\n", "<br>").replace('\n', "<br>").replace('\r', "<br>");
    return "<span style=\"white-space:pre-wrap\">" + html.toStdString() + "</span>";
}

} // namespace

KInfoPane::KInfoPane(Session& session, QWidget* parent)
    : KTabWnd(false, parent), session_(session), stream_(nullptr) {
    setObjectName("infopane");
    richEdit_ = new QTextEdit(this);
    richEdit_->setObjectName(QString::number(kRichEditId));
    richEdit_->setReadOnly(true);
    buffer_ = new KRichEditStreamBuf(richEdit_);
    stream_.rdbuf(buffer_);
    list_ = new DependenciesListCtrl(this);
    list_->setObjectName(QString::number(kListId));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->SetColumns(dependency_columns::Name | dependency_columns::Level | dependency_columns::Time);
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item && navigate) navigate(item->text(0).toStdString());
    });
    AddTab(richEdit_, "Script");
    AddTab(list_, "Dependencies");
    // "Affects" shares the list with "Dependencies"; the pane refills it for the tab shown.
    AddTab(new QWidget(this), "Affects");
    ShowView(0);
}

KInfoPane::~KInfoPane() {
    stream_.rdbuf(nullptr);
    delete buffer_;
}

void KInfoPane::SetVariable(const std::string& name) {
    variable_ = name;
    Refresh();
}

bool KInfoPane::ShowView(unsigned index) {
    // Views 1 and 2 both show the one list.
    if (index == 2 && ViewCount() > 2) {
        if (!KTabWnd::ShowView(index)) return false;
        GetView(2)->hide();
        list_->setParent(this);
        list_->setGeometry(AdjustRect(rect()));
        list_->show();
        Refresh();
        return true;
    }
    if (!KTabWnd::ShowView(index)) return false;
    Refresh();
    return true;
}

void KInfoPane::Refresh() {
    if (variable_.empty()) {
        richEdit_->clear();
        list_->SetVariables({}, &session_);
        return;
    }
    try {
        script::VariableRecord* v = session_.FindVariable(variable_);
        if (!v) return;
        // "Script": the comment in bold type, then the source of every program that writes the variable.
        stream_ << "<html><body>";
        if (!v->comment.empty()) stream_ << "<B>Comment: </B>" << HtmlLines(v->comment) << "<br><br>";
        std::vector<script::KProgram> writers;
        session_.CollectWriters(writers, *v);
        for (const script::KProgram& p : writers)
            stream_ << HtmlLines(ShownSource(p)) << "<br>";
        stream_ << "</body></html>";
        stream_.flush();

        // "Dependencies" or "Affects": the names, their depth and the last run time of their writers.
        list_->SetVariables({}, &session_);
        if (GetCurrentIndex() == 1 || GetCurrentIndex() == 2) {
            script::DependencyList deps;
            if (GetCurrentIndex() == 1)
                session_.CollectInputsOf(deps, *v, true);
            else
                session_.CollectDependents(deps, *v, false, true);
            script::DependencyList shown;
            for (const script::DependencyEntry& e : deps)
                if (e.variable && e.variable != v && !script::IsInternalName(e.variable->name))
                    shown.Append(e.variable, e.depth);
            list_->SetVariables(shown, &session_);
        }
    } catch (...) {
        // Any failure leaves the pane as it is.
    }
}

QMenu* KInfoPane::MakeListMenu(int row) {
    auto* menu = new QMenu(this);
    if (row < 0 || row >= list_->topLevelItemCount()) return menu;
    const std::string name = list_->topLevelItem(row)->text(0).toStdString();
    script::VariableRecord* v = session_.FindVariable(name);
    const script::VariableInfo* info = v ? session_.GetVarInfo(v) : nullptr;
    QAction* locked = menu->addAction("Locked");
    locked->setObjectName(QString::number(kLockedCommand));
    locked->setCheckable(true);
    locked->setChecked(info && info->locked);
    locked->setEnabled(info != nullptr && !session_.IsRunning());
    connect(locked, &QAction::triggered, this, [this, row] { ToggleLocked(row); });
    return menu;
}

bool KInfoPane::ToggleLocked(int row) {
    if (row < 0 || row >= list_->topLevelItemCount() || session_.IsRunning()) return false;
    // The menu's check mark shows the row's variable, so the command acts on that one.
    script::VariableRecord* v = session_.FindVariable(list_->topLevelItem(row)->text(0).toStdString());
    const script::VariableInfo* info = v ? session_.GetVarInfo(v) : nullptr;
    if (!info) return false;
    // Through the calculator itself: unlocking validates the writers again.
    session_.script::Calculator::SetVariableLocked(*v, !info->locked);
    Refresh();
    if (lockToggled) lockToggled();
    return true;
}

void KInfoPane::contextMenuEvent(QContextMenuEvent* event) {
    // Only over the list.
    if (!list_->isVisible()) return;
    const QPoint inList = list_->viewport()->mapFromGlobal(event->globalPos());
    if (!list_->viewport()->rect().contains(inList)) return;
    QTreeWidgetItem* item = list_->itemAt(inList);
    std::unique_ptr<QMenu> menu(MakeListMenu(item ? list_->indexOfTopLevelItem(item) : -1));
    if (!menu->isEmpty()) menu->exec(event->globalPos());
}

} // namespace views
