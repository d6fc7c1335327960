// "Profile to Query": a comparison and a value appended to a profile's expression make a query text.
#pragma once

#include <string>

#include <QDialog>

#include "dialogs/dialog_setting.h"

class QComboBox;
class QLineEdit;

class ProfileToQueryDlg : public QDialog, public DialogSetting {
    Q_OBJECT
public:
    enum : int { kTemplateId = 909, kExpressionId = 1007, kComparisonId = 1069, kValueId = 1061 };
    // The comparisons offered; any other text may be typed.
    static constexpr const char* kComparisons[] = {"<", "<=", "==", ">", ">=", "<>"};

    // `expression`: the profile program's text without its command end.
    explicit ProfileToQueryDlg(const std::string& expression, QWidget* parent = nullptr);
    std::string SettingName() const override { return "ProfileToQuery"; }

    // The profile's expression; after OK the whole query expression.
    std::string expression;

protected:
    // The choices are remembered under "Comparison" and "Value" and appended without separators.
    void accept() override;

private:
    QComboBox* comparison_;
    QLineEdit* value_;
};
