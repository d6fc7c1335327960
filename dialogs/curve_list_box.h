// Owner-drawn lists of profiles: a list with swatch and program text, a list of the profiles' values at
// one position, and the drop-down form. They show profiles that their owner keeps alive.
#pragma once

#include <string>

#include <QComboBox>
#include <QListWidget>

namespace session {
class CurveItem;
class CurveList;
} // namespace session

// The program text of a profile in fixed notation with two decimals (the report form).
std::string CurveItemText(const session::CurveItem& item);
// The source expression, in the default number format.
std::string CurveItemSource(const session::CurveItem& item);
// "Absent", the value alone when its error is 0, or "(value,error)"; empty for a negative index.
std::string CurveValueText(const session::CurveItem& item, int valueIndex);

// Shared by the three: the item's CurveItem and the text it shows.
class CurveListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CurveListBox(QWidget* parent = nullptr);
    // Measures only the new item's text against the widest so far.
    void AddItem(session::CurveItem* item);
    virtual void SetList(session::CurveList& list);
    virtual void RemoveItem(session::CurveItem* item);
    session::CurveItem* GetSelectedItem() const;
    void SelectItem(session::CurveItem* item);
    session::CurveItem* ItemAt(int row) const;
    // The horizontal extent: widest text + 20.
    int HorizontalExtent() const { return extent_; }
    const std::string& TooltipText() const { return tooltip_; }

signals:
    // 0x271D: Delete on the item at the caret.
    void DeleteProfile(session::CurveItem* item);
    // A click on the selected item removed the selection.
    void SelChange();

protected:
    virtual QString ShownText(const session::CurveItem& item) const;
    void SetExtent(int widest);
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    friend class CurveItemDelegate;
    int textOffset_ = 20;

private:
    std::string tooltip_;
    int extent_ = 20;
};

class CurveValueListBox : public CurveListBox {
    Q_OBJECT
public:
    explicit CurveValueListBox(QWidget* parent = nullptr);
    void SetList(session::CurveList& list) override;
    void AddValueItem(session::CurveItem* item);
    // The position in every profile's vector whose value is shown; -1 shows none.
    int valueIndex = -1;

protected:
    QString ShownText(const session::CurveItem& item) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class CurveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CurveComboBox(QWidget* parent = nullptr);
    void SetList(session::CurveList& list);
    session::CurveItem* GetSelectedItem() const;
    void SelectItem(session::CurveItem* item);
    void AddItem(session::CurveItem* item);
    void ResetContent();
    void RemoveItem(session::CurveItem* item);
    session::CurveItem* ItemAt(int row) const;
    int WidestText() const { return widest_; }

private:
    int widest_ = 0;
};
