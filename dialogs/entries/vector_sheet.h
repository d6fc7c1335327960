// The vector sheet ("Define Profile"): new profiles from entries of the other axis or from a typed
// program, each checked and test-run before it leaves the sheet; and the colour panel above its pages.
#pragma once

#include <vector>

#include <QDialog>

#include "dialogs/entries/arrange_sheet.h"
#include "foundation/color_ref.h"

class CurveExtraDlg : public QWidget {
    Q_OBJECT
public:
    enum : int { kTemplateId = 452, kSwatchId = 1006, kChangeId = 102 };
    explicit CurveExtraDlg(QWidget* parent = nullptr);
    // An index into the default colours; taking it advances the shared cycle even if the sheet is cancelled.
    unsigned colourIndex;
    ColorRef GetColour() const;
    void OnChangeColour();

private:
    void Repaint();
    class QPushButton* swatch_;
};

class VectorSheet : public ResizePropSheet {
    Q_OBJECT
public:
    // Row flag as in the arrange sheet: set when each vector has one value per row (a column profile).
    VectorSheet(bool rows, int initialEntry, session::Session& session, session::KSubsetAccess* subset,
                const std::string& layer, const QString& caption, QWidget* parent = nullptr,
                int firstPage = 0);
    // Several entries then always give one averaged program.
    void HideProfileModeChoice();
    int OnPageApplied();
    ArrangePage* PageAt(int i) const;
    CurveExtraDlg* Panel() const { return panel_; }
    // The accepted programs; empty after Cancel or a failed accept.
    std::vector<script::KProgram> programs;

protected:
    void accept() override;
    void OnInitDialog() override;

private:
    session::Session& session_;
    CurveExtraDlg* panel_;
    ArrangePage2* entries_;
    ArrangePage3* program_;
};
