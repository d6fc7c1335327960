// The normalisation dialogs (an offset subtracted from every row or column, then a scale divided out) and
// the imputation dialog with its two child pages.
#pragma once

#include <cstdint>

#include "dialogs/layer/layer_calc_dlg.h"

class QLabel;
class QLineEdit;

class StandardDlg : public StatLayerDlg {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 280,
        kIdScale = 1009,
        kIdOffset = 1027,
        kIdScaleList = 1030,
        kIdOffsetList = 1031
    };
    StandardDlg(session::Session& session, bool rows, QWidget* parent = nullptr);

    float scaleParameter = 1.0f;
    float offsetParameter = 0.0f;
    int offsetItem = 0;
    int scaleItem = 0;
    bool Rows() const { return rows_; }

    void WriteProgram(script::KProgram& target) override;
    std::string Description() const override;
    bool Validate() override;
    // The whole NormalizeRow / NormalizeColumn call.
    virtual void MakeNormalizeCall(script::ProgramBuilder& builder, const std::string& targetName);

protected:
    void OnInitDialog() override;
    bool ControlsToFields() override;

private:
    void OnOffsetChosen(int item);
    void OnScaleChosen(int item);
    void PushOffset(script::ProgramBuilder& builder) const;
    void PushScale(script::ProgramBuilder& builder) const;
    bool rows_;
};

class StandardRowDlg : public StandardDlg {
    Q_OBJECT
public:
    explicit StandardRowDlg(session::Session& session, QWidget* parent = nullptr)
        : StandardDlg(session, true, parent) {}
};

class StandardColDlg : public StandardDlg {
    Q_OBJECT
public:
    explicit StandardColDlg(session::Session& session, QWidget* parent = nullptr)
        : StandardDlg(session, false, parent) {}
};

// The direction of a mean or median imputation (template 683).
class ImputeSubDlg : public QWidget {
    Q_OBJECT
public:
    explicit ImputeSubDlg(QWidget* parent);
    int direction = 0; // 0 rows, 1 columns, 2 both
    void ControlsToFields();
};

// The neighbour settings (template 685).
class ImputeKnnDlg : public QWidget {
    Q_OBJECT
public:
    explicit ImputeKnnDlg(QWidget* parent);
    int neighbours = 20;
    int metric = 0; // 0 Euclidean, 1 Pearson
    bool ControlsToFields();
};

class ImputeMissingDlg : public StatLayerDlg {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 684,
        kIdFixed = 1060,
        kIdMean = 1064,
        kIdMedian = 1065,
        kIdKnn = 1066,
        kIdValue = 1061,
        kIdValueLabel = 1103,
        kIdNeighbours = 1008,
        kIdEuclid = 1060,
        kIdPearson = 1061,
    };
    ImputeMissingDlg(session::Session& session, QWidget* parent = nullptr);

    int method = 3; // 0 fixed value, 1 mean, 2 median, 3 k nearest neighbours
    float fixedValue = 0.0f;
    ImputeSubDlg* DirectionPage() const { return direction_; }
    ImputeKnnDlg* NeighbourPage() const { return knn_; }

    void WriteProgram(script::KProgram& target) override;
    std::string Description() const override;
    bool Validate() override;

protected:
    void OnInitDialog() override;
    bool ControlsToFields() override;

private:
    void ShowMethod(int m);
    ImputeSubDlg* direction_;
    ImputeKnnDlg* knn_;
    QLabel* valueLabel_;
    QLineEdit* value_;
};

// The memory the neighbour imputation needs in Mb, as the question shows it: rows squared / 250000, in 64
// bits (the square of 46,341 rows no longer fits an int).
std::int64_t KnnMemoryEstimate(std::int64_t rows);
