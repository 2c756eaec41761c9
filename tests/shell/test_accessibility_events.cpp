// What both programs put between their widgets and the accessibility bus, met
// where nothing stood there before it: the events it hands on reach the bus
// as Qt would have sent them, once.
#include "AccessibleEvents.h"
#include "VHAccessibilityEvents.h"

#include <QAccessible>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

// A row header a screen reader holds keeps naming its row when rows are added
// above it: Qt moves a table's cached cells for each model change it hears of,
// and an event handed on to the bus must not make it hear of one twice.
TEST(AccessibilityEvents, ARowHeaderKeepsItsRowWhenRowsAreAddedAbove)
{
    // Accessibility on, as under a screen reader, and nothing in front of the
    // programs' handler but Qt's own way to the bus.
    AccessibleEvents on;
    QAccessible::installUpdateHandler(nullptr);
    VHAccessibilityEvents::install();

    QStandardItemModel model(0, 1);
    for (int row = 0; row < 3; ++row) {
        model.appendRow(new QStandardItem(QStringLiteral("cell %1").arg(row)));
        model.setVerticalHeaderItem(row, new QStandardItem(QStringLiteral("row %1").arg(row)));
    }
    QTableView table;
    table.setModel(&model);
    table.show();
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(&table);
    ASSERT_TRUE(view && view->tableInterface());
    QAccessible::Id firstHeader = 0;
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface *child = view->child(i);
        if (child && child->role() == QAccessible::RowHeader && child->text(QAccessible::Name) == u"row 0")
            firstHeader = QAccessible::uniqueId(child);
    }
    ASSERT_NE(firstHeader, 0u);

    model.insertRow(0, new QStandardItem(QStringLiteral("added")));
    model.setVerticalHeaderItem(0, new QStandardItem(QStringLiteral("added row")));

    QAccessibleInterface *header = QAccessible::accessibleInterface(firstHeader);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(QAccessible::Name).toStdString(), "row 0");
}
