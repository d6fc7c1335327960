// The dialogs that define an import format: name and kind of source, the example file, the database
// connection and tables, the converting script, the column or merged layout, and the advanced settings.
#pragma once

#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "import/ui/conditional_showing.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class ImportNewFormat2;
class ImportNewFormat2Merg;

namespace import {
class Format;
class Formats;
} // namespace import
namespace quon {
class Tvql_internal_odbc;
}
namespace session {
class Session;
}

// Dialog 874 "Define Format": name, description and kind of source.
class ImportNewFormat0 : public CondiontalShowing {
    Q_OBJECT
public:
    enum : int { kTemplateId = 874, kNameId = 1065, kDescriptionId = 1007, kTextId = 1060, kDatabaseId = 1062,
                 kOtherId = 1061 };
    ImportNewFormat0(import::Format& format, const import::Formats& formats, QWidget* parent = nullptr);

protected:
    void accept() override;

private:
    import::Format& format_;
    const import::Formats& formats_;
    // A format that had a name is being edited: its name is not checked against the others.
    bool hadName_;
    QLineEdit* name_;
    QPlainTextEdit* description_;
    QButtonGroup* source_;
};

// Dialog 865 "Define Format": the example file of a text format and what it holds.
class ImportNewFormat1Txt : public CondiontalShowing {
    Q_OBJECT
public:
    enum : int { kTemplateId = 865, kFileId = 1007, kTwoColourId = 1074, kRawId = 1060, kMergedId = 1061,
                 kDatabaseFileId = 1062, kBrowseId = 1006 };
    ImportNewFormat1Txt(import::Format& format, QWidget* parent = nullptr);
    bool IsApplicable() override;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnBrowse();
    import::Format& format_;
    QLineEdit* file_;
    QCheckBox* twoColour_;
    QButtonGroup* kind_;
    bool started_ = false;
};

// Dialog 875 "Database": the connect string.
class ImportNewFormat1Db : public CondiontalShowing {
    Q_OBJECT
public:
    enum : int { kTemplateId = 875, kConnectionId = 1007, kTwoColourId = 1074, kBrowseId = 1006 };
    ImportNewFormat1Db(import::Format& format, quon::Tvql_internal_odbc& db, QWidget* parent = nullptr);
    bool IsApplicable() override;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnBrowse();
    import::Format& format_;
    quon::Tvql_internal_odbc& db_;
    QLineEdit* connection_;
    QCheckBox* twoColour_;
    bool started_ = false;
};

// Dialog 877: the values table, or the experimental design table, as a table or a SELECT statement.
class ImportNewFormat1Db2 : public CondiontalShowing {
    Q_OBJECT
public:
    enum : int { kTemplateId = 877, kTableModeId = 1060, kSelectModeId = 1032, kTableId = 1069, kSelectId = 1007,
                 kValidateId = 1006, kExplanationId = 1101 };
    ImportNewFormat1Db2(import::Format& format, quon::Tvql_internal_odbc& db, bool designTable,
                        QWidget* parent = nullptr);
    bool IsApplicable() override;
    // The record count of the statement, or -1 when it is refused or does not open (the reason shown).
    long CheckStatement(const std::string& statement);

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void ApplyMode();
    import::Format& format_;
    quon::Tvql_internal_odbc& db_;
    bool designTable_;
    QRadioButton* tableMode_;
    QRadioButton* selectMode_;
    QComboBox* table_;
    QPlainTextEdit* select_;
    QPushButton* validate_;
};

// Dialog 892 "Experimental Column Setup": what each column of the design table holds.
class ImportNewFormat1Db3 : public CondiontalShowing {
    Q_OBJECT
public:
    enum : int { kTemplateId = 892, kListId = 1034, kFunctionId = 1069 };
    ImportNewFormat1Db3(import::Format& format, quon::Tvql_internal_odbc& db, QWidget* parent = nullptr);
    bool IsApplicable() override;
    const std::vector<int>& Functions() const { return functions_; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void ShowEntry(int row);
    import::Format& format_;
    quon::Tvql_internal_odbc& db_;
    std::vector<std::string> names_;
    std::vector<int> functions_;
    QListWidget* list_;
    QComboBox* function_;
};

// Dialog 876 "Script Input": a script that turns the source into text files.
class ImportNewFormat1Script : public CondiontalShowing {
    Q_OBJECT
public:
    enum : int { kTemplateId = 876, kScriptId = 1007, kAskId = 1074, kMultipleId = 1022, kOutputId = 1008,
                 kTwoColourId = 1075, kBrowseScriptId = 1006, kBrowseOutputId = 1009 };
    ImportNewFormat1Script(import::Format& format, QWidget* parent = nullptr);
    bool IsApplicable() override;

protected:
    void accept() override;

private:
    import::Format& format_;
    QLineEdit* script_;
    QCheckBox* ask_;
    QCheckBox* multiple_;
    QLineEdit* output_;
    QCheckBox* twoColour_;
};

// Dialog 867 "Advanced settings": the header script, the prescript and the postscript.
class AdvancedImportFormatDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 867, kHeaderId = 1012, kHeaderBrowseId = 1013, kPreId = 1010, kPreBrowseId = 1011,
                 kPostId = 1008, kPostBrowseId = 1009 };
    AdvancedImportFormatDlg(import::Format& format, QWidget* parent = nullptr);

protected:
    void accept() override;

private:
    import::Format& format_;
    QLineEdit* header_;
    QLineEdit* pre_;
    QLineEdit* post_;
};

// The sequence of the nine pages over one format, edited in place.
class NewFormatSequence {
public:
    NewFormatSequence(import::Format& format, const import::Formats& formats, session::Session& session,
                      QWidget* parent = nullptr);
    ~NewFormatSequence();
    // 1 when the last applicable page was finished, 2 when cancelled or left from the first page.
    int Run();
    const std::vector<CondiontalShowing*>& Pages() const { return pages_; }
    quon::Tvql_internal_odbc& Connection() const { return *db_; }

private:
    std::unique_ptr<quon::Tvql_internal_odbc> db_;
    std::vector<std::unique_ptr<CondiontalShowing>> owned_;
    std::vector<CondiontalShowing*> pages_;
};

// A line of the program's description texts, CR LF in memory, as an edit shows it.
QString DescriptionForEdit(const std::string& text);
std::string DescriptionFromEdit(const QString& text);
