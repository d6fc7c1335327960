// A small session and a small function table for the trees and the expression builder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QTest>
#include <QTreeWidget>

#include "foundation/progress_link.h"
#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/program.h"
#include "script/ide/tree_notify.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace testing_support {

// Three genes over two arrays in layers "L" and "M", the complete set, and a few plain variables.
inline const char* kIdeSessionScript = R"(CreateSession(3, 2, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("L");
CreateLayer("M");
)";

inline std::unique_ptr<session::Session> MakeIdeSession() {
    script::InstallBuiltinFunctions();
    auto session = std::make_unique<session::Session>();
    session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram program = session->NewProgram();
    program.SetSource(kIdeSessionScript);
    program.Run(ProgressLink());
    // Session variables of the plain types.
    session->CreateVariable(script::GetType<int>(), "n");
    session->CreateVariable(script::GetType<std::string>(), "s");
    session->CreateVariable(script::GetType<float>(), "Bx");
    script::KProgram values = session->NewProgram();
    values.SetSource("n = 3; s = \"abc\"; Bx = 2.5;");
    values.Run(ProgressLink());
    session->SetCurrentLayer(session->FindVariable("L"));
    session->SetCurrentSubset(session->FindVariable("Complete set"));
    return session;
}

// A program's text as it prints, without the closing semicolon and line break.
inline std::string Text(const script::KProgram& program) {
    std::ostringstream os;
    program.Print(os);
    std::string s = os.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == ';'))
        s.pop_back();
    return s;
}

// A function that only carries the texts and places the trees show.
class ShownFunction : public script::KFunction {
public:
    ShownFunction(std::string name, int kind, std::vector<script::CategoryEntry> path,
                  const script::KType* result = nullptr)
        : KFunction(name, "Help of " + name, kind) {
        for (const auto& c : path)
            AddCategory(c);
        SetReturnType(result);
    }
    void Compute(script::KObject&, script::ArgumentList&) override {}
};

inline script::CategoryEntry Cat(int id, const char* name) {
    return script::CategoryEntry{id, false, name};
}

// Records what a tree told its owner.
struct RecordingOwner : TreeNotifyTarget {
    std::vector<std::string> inserted;
    std::vector<script::VariableRecord*> selected;
    int OnInsertText(const std::string& text) override {
        inserted.push_back(text);
        return 1;
    }
    int OnVariableSelected(script::VariableRecord* variable) override {
        selected.push_back(variable);
        return 1;
    }
};

// The texts of an item's children, in order.
inline std::vector<std::string> ChildTexts(const QTreeWidgetItem* item) {
    std::vector<std::string> texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts.push_back(item->child(i)->text(0).toStdString());
    return texts;
}

inline QTreeWidgetItem* Child(const QTreeWidgetItem* item, const std::string& text) {
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0).toStdString() == text) return item->child(i);
    return nullptr;
}

// A double click on the label of a shown item, as the person makes it.
inline void DoubleClickItem(QTreeWidget& tree, QTreeWidgetItem* item) {
    tree.scrollToItem(item);
    const QPoint at = tree.visualItemRect(item).center();
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
}

} // namespace testing_support
