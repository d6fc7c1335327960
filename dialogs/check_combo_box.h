// A drop-down list whose items carry check boxes; the closed box shows the ticked texts.
#pragma once

#include <string>

#include <QComboBox>

class CCheckComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CCheckComboBox(QWidget* parent = nullptr);

    // Gives the index, or -1 (as a failed store of item data) for an index outside the items.
    int SetCheck(int index, bool ticked);
    bool GetCheck(int index) const;
    // The ticked texts in item order joined by the list separator and a space.
    QString DisplayText() const;
    // The separator between ticked texts; an empty one stands for ";". The desktop offers no list separator
    // of its own, so the program's is ","; tests set others.
    static void SetListSeparator(const std::string& separator);
    static std::string ListSeparator();
    // Width of the check area at the left of an item.
    int CheckWidth() const;
    bool TextValid() const { return textValid_; }

signals:
    // The user ticked or unticked an item in the open list (the combo's selection-changed notification).
    void SelChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Toggle(int index);
    mutable QString text_;
    mutable bool textValid_ = false;
};
