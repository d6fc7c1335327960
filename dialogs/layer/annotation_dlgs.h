// Two dialogs that edit their opener's settings in place: the gene annotation file of an experimental design,
// and one point of a profile pattern.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QDialog>

namespace session {
class KTableInfo;
} // namespace session
namespace import {
class ExperimentDesign;
class Format;
class Mapping;
} // namespace import

// The column names of an annotation file: the titles of its table, found as the import finds it (below a
// block of description lines or a begin marker), split at tabs, without their quotes. Nothing when the
// file does not open. Only the top of the file is read, so a huge file cannot stall the dialog.
bool ReadAnnotationHeader(const std::filesystem::path& path, std::vector<std::string>& columns);

class TafDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 885,
        kIdPath = 1007,
        kIdBrowse = 1006,
        kIdSpot = 1069,
        kIdGene = 1070,
        kIdSkip = 1061
    };
    TafDlg(import::ExperimentDesign& design, const import::Format* format, const import::Mapping* mapping,
           QWidget* parent = nullptr);

    std::string path;
    std::string skipList;
    // Runs when the path changes: both lists get "None" and the column names of the file's table.
    void ReadHeader();

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnBrowse();
    void SelectColumn(int listId, const std::string& name);
    import::ExperimentDesign& design_;
    const import::Format* format_;
    bool initialised_ = false;
};

class EditPatternDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 682, kIdValue = 1007, kIdUpper = 1008, kIdLower = 1009, kIdLabel = 1101 };
    EditPatternDlg(const session::KTableInfo& table, int entry, float value, float upper, float lower,
                   QWidget* parent = nullptr);
    float value, upper, lower;

protected:
    void accept() override;
};
