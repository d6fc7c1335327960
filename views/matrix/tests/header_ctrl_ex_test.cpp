// The two-line list header: its height and the click right of the last column that asks for a column.
#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "platform/qt/message_port.h"
#include "views/matrix/header_ctrl_ex.h"

namespace {

using views::CHeaderCtrlEx;

// The window that holds the list, counting the requests for a new column.
struct Holder : QWidget {
    int requests = 0;
    bool event(QEvent* e) override {
        if (e->type() == platform::qt::MessageEvent::EventType() &&
            static_cast<platform::qt::MessageEvent*>(e)->message.id == CHeaderCtrlEx::kAddColumnMessage)
            ++requests;
        return QWidget::event(e);
    }
};

struct HeaderFixture : testing::Test {
    Holder holder;
    QTableView* list = new QTableView(&holder);
    CHeaderCtrlEx* header = new CHeaderCtrlEx(list);
    QStandardItemModel model;

    void Open(int columns) {
        model.setColumnCount(columns);
        model.setRowCount(2);
        for (int c = 0; c < columns; ++c)
            model.setHeaderData(c, Qt::Horizontal, QString("Column %1").arg(c));
        list->setModel(&model);
        list->setHorizontalHeader(header);
        header->setMinimumSectionSize(10);
        for (int c = 0; c < columns; ++c)
            header->resizeSection(c, 60);
        holder.resize(400, 200);
        list->resize(400, 200);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    }
    void ClickAt(int x) { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5)); }
};

TEST(HeaderHeight, TwoLinesOfTextAndThreePixels) {
    EXPECT_EQ(CHeaderCtrlEx::HeightFor(16), 35);
    CHeaderCtrlEx header;
    EXPECT_EQ(header.sizeHint().height(), 2 * header.fontMetrics().height() + 3);
}

TEST_F(HeaderFixture, OnlyAClickPastTheLastColumnAsksForAColumn) {
    Open(2);
    EXPECT_EQ(header->height(), CHeaderCtrlEx::HeightFor(header->fontMetrics().height()));
    ClickAt(30);  // on an item
    ClickAt(60);  // on the divider
    ClickAt(119); // the last item's last pixel
    EXPECT_EQ(holder.requests, 0);
    ClickAt(200);
    EXPECT_EQ(holder.requests, 1);
    ClickAt(300);
    EXPECT_EQ(holder.requests, 2);
}

TEST_F(HeaderFixture, HeaderWithoutItemsSendsNothing) {
    Open(0);
    ClickAt(50);
    EXPECT_EQ(holder.requests, 0);
}

} // namespace
