// The pane's popovers on a real pane over a real store: the click state machine
// with a scaled delay, the action popover's entries and what they run, the copy
// feedback, the password history, and the generator hook of password rows.
#include "AccessibleEvents.h"
#include "Defaults.h"
#include "DetailPaneFixture.h"
#include "StoreTestSupport.h"
#include "VHDetailPresenter.h"
#include "VHDetailRoles.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHItemDetailView.h"
#include "VHItemDateFrormater.h"
#include "VHPopover.h"
#include "VHTiming.h"
#include "VHTypes.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

constexpr double Scale = 0.2; // 0.3 s becomes 60 ms, 1 s becomes 200 ms

class DetailPopovers : public DetailPaneFixture
{
protected:
    void SetUp() override
    {
        VHTiming::setScale(Scale);
        ASSERT_NO_FATAL_FAILURE(openPane(QStringLiteral("popovers")));
        logins = folder(VHFolderTypeWebLogins);
        pane = container->itemDetailView();
        model = pane->model();
        table = pane->tableView();
    }

    void TearDown() override { VHTiming::setScale(1.0); }

    VHItemPtr show(const QJsonObject &data, qint64 type = VHItemTypeWebLogin)
    {
        VHItemPtr item = VHItem::itemWithTitle(s("Item"), type);
        item->setParentItem(logins);
        item->setData(data);
        EXPECT_TRUE(store->database->saveItem(item));
        container->changeItem(item);
        EXPECT_TRUE(waitFor([&] {
            return container->presenter()->uuid() == item->uuid() && !container->presenter()->isLoading();
        }));
        return item;
    }
    VHItemPtr showFields(const QJsonObject &fields) { return show(QJsonObject { { s("fields"), fields } }); }

    QModelIndex value(const char *key) const
    {
        return model->index(model->rowOfKey(s(key)), VHDetailTableModel::ValueColumn);
    }
    QPoint at(const char *key) const { return table->visualRect(value(key)).center(); }
    void click(const char *key) { QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at(key)); }
    void doubleClick(const char *key)
    {
        // As a user's double click arrives: a press, then the double-click event.
        click(key);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at(key));
    }
    // Longer than the scaled delay, so a pending popover would have opened.
    static void pastDelay() { QTest::qWait(VHTiming::ms(VHItemDetailPopovers::ActionDelay) + 100); }

    QStringList entries() const
    {
        QStringList names;
        for (QPushButton *b : pane->actionPopover()->findChildren<QPushButton *>())
            names.append(b->accessibleName());
        return names;
    }
    QPushButton *entry(const char *objectName) const
    {
        return pane->actionPopover()->findChild<QPushButton *>(s(objectName));
    }

    VHItemPtr logins;
    VHItemDetailView *pane = nullptr;
    VHDetailTableModel *model = nullptr;
    VHDetailTableView *table = nullptr;
};

TEST_F(DetailPopovers, SingleClickOpensAfterTheDelayDoubleClickNeverAndASecondClickCloses)
{
    showFields(QJsonObject { { s("username"), s("me") }, { s("password"), s("pw") } });
    QSignalSpy copied(pane, &VHItemDetailView::copyRequested);

    click("username");
    EXPECT_FALSE(pane->actionPopover()->isVisible()); // not at once
    ASSERT_TRUE(waitFor([&] { return pane->actionPopover()->isVisible(); }, 2000));
    EXPECT_EQ(entries(), QStringList({ s("Copy"), s("Edit") }));
    // Beside the value and inside the pane.
    EXPECT_TRUE(pane->rect().contains(pane->actionPopover()->geometry()));

    // The same value again: closed, and the row forgotten.
    click("username");
    EXPECT_FALSE(pane->actionPopover()->isVisible());
    EXPECT_FALSE(pane->clickedRowItem());

    // A double click copies, and the popover of its first click never opens.
    doubleClick("password");
    pastDelay();
    EXPECT_FALSE(pane->actionPopover()->isVisible());
    EXPECT_FALSE(pane->clickedRowItem());
    ASSERT_EQ(copied.count(), 1);
    EXPECT_EQ(copied.first().at(0).toString(), s("pw"));

    // A click on a label does nothing.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
        table->visualRect(model->index(value("username").row(), 0)).center());
    pastDelay();
    EXPECT_FALSE(pane->actionPopover()->isVisible());
}

TEST_F(DetailPopovers, AnOpenPopoverMovesAtOnceAndEmptyOrCheckboxRowsCloseIt)
{
    showFields(QJsonObject { { s("username"), s("me") }, { s("url"), s("https://a.example") },
        { s("password"), s("") } });
    click("username");
    ASSERT_TRUE(waitFor([&] { return pane->actionPopover()->isVisible(); }, 2000));
    const QRect before = pane->actionPopover()->geometry();
    click("url");
    // No delay: it is already on the other row, with that row's entries.
    EXPECT_TRUE(pane->actionPopover()->isVisible());
    EXPECT_NE(pane->actionPopover()->geometry().top(), before.top());
    EXPECT_EQ(entries(), QStringList({ s("Copy"), s("Open"), s("Edit") }));
    // A value that is empty offers nothing: the open popover closes.
    click("password");
    EXPECT_FALSE(pane->actionPopover()->isVisible());
}

TEST_F(DetailPopovers, RowGoneBeforeTheDelayOpensNothing)
{
    const VHItemPtr item = showFields(QJsonObject { { s("username"), s("me") } });
    click("username");
    // Another item replaces the rows before the delay is over.
    showFields(QJsonObject { { s("password"), s("pw") } });
    pastDelay();
    EXPECT_FALSE(pane->actionPopover()->isVisible());
}

TEST_F(DetailPopovers, EntriesRunTheirActionOnTheClickedRow)
{
    const VHItemPtr item = showFields(QJsonObject { { s("password"), s("hunter2") },
        { s("url"), s("bank.example") } });
    QSignalSpy copied(pane, &VHItemDetailView::copyRequested);
    QSignalSpy opened(pane, &VHItemDetailView::openUrlRequested);

    // Reveal, then the next popover offers Hide in its place.
    click("password");
    ASSERT_TRUE(waitFor([&] { return pane->actionPopover()->isVisible(); }, 2000));
    EXPECT_EQ(entries(), QStringList({ s("Copy"), s("Reveal"), s("Show history"), s("Edit") }));
    entry("revealAction")->click();
    EXPECT_FALSE(pane->actionPopover()->isVisible());
    EXPECT_EQ(value("password").data().toString(), s("hunter2"));
    click("password");
    ASSERT_TRUE(waitFor([&] { return pane->actionPopover()->isVisible(); }, 2000));
    EXPECT_EQ(entries().at(1), s("Hide"));

    // Copy from the popover: the value, and no feedback (only a double click shows it).
    entry("copyAction")->click();
    ASSERT_EQ(copied.count(), 1);
    EXPECT_EQ(copied.first().at(0).toString(), s("hunter2"));
    EXPECT_FALSE(pane->copyFeedbackPopover()->isVisible());

    // Open a login's address: with the auto-login mark.
    click("url");
    ASSERT_TRUE(waitFor([&] { return pane->actionPopover()->isVisible(); }, 2000));
    entry("openAction")->click();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().at(0).toUrl(), QUrl(s("http://bank.example#KelvaAutoLogin=") + item->uuid()));

    // Edit: edit mode, with the keyboard in that row.
    click("url");
    ASSERT_TRUE(waitFor([&] { return pane->actionPopover()->isVisible(); }, 2000));
    entry("editRowAction")->click();
    EXPECT_TRUE(state.editing());
    ASSERT_TRUE(waitFor([&] { return table->currentIndex() == value("url"); }, 2000));
}

TEST_F(DetailPopovers, TheKeyboardReachesEveryEntry)
{
    showFields(QJsonObject { { s("password"), s("hunter2") } });
    table->setFocus();
    table->setCurrentIndex(value("password"));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(pane->actionPopover()->isVisible());
    // The keyboard is in the list: Down to Reveal, Return runs it.
    EXPECT_EQ(QApplication::focusWidget(), entry("copyAction"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), entry("revealAction"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(pane->actionPopover()->isVisible());
    EXPECT_EQ(value("password").data().toString(), s("hunter2"));
    // Escape closes it and gives the keyboard back to the table.
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_TRUE(pane->actionPopover()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(pane->actionPopover()->isVisible());
    EXPECT_TRUE(table->hasFocus());
    // Ctrl+C copies the current value, with the feedback.
    QSignalSpy copied(pane, &VHItemDetailView::copyRequested);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(copied.count(), 1);
    EXPECT_EQ(copied.first().at(0).toString(), s("hunter2"));
    EXPECT_TRUE(pane->copyFeedbackPopover()->isVisible());
}

TEST_F(DetailPopovers, CopyFeedbackStaysOneSecondAfterTheLastCopy)
{
    showFields(QJsonObject { { s("username"), s("me") }, { s("password"), s("pw") } });
    const int second = VHTiming::ms(VHItemDetailPopovers::CopyFeedbackDuration);
    doubleClick("username");
    ASSERT_TRUE(pane->copyFeedbackPopover()->isVisible());
    EXPECT_EQ(pane->copyFeedbackPopover()->accessibleName(), s("Copied"));
    // The keyboard stays where it was.
    EXPECT_FALSE(pane->copyFeedbackPopover()->isAncestorOf(QApplication::focusWidget()));
    QTest::qWait(second * 6 / 10);
    doubleClick("password"); // re-anchored, and the second starts again
    QTest::qWait(second * 6 / 10);
    EXPECT_TRUE(pane->copyFeedbackPopover()->isVisible());
    const int top = pane->copyFeedbackPopover()->geometry().top();
    EXPECT_GT(top, table->visualRect(value("password")).top());
    EXPECT_TRUE(waitFor([&] { return !pane->copyFeedbackPopover()->isVisible(); }, second + 1000));
}

TEST_F(DetailPopovers, HistoryListsStoredPasswordsNewestFirst)
{
    const auto entryOf = [](const char *password, double when) {
        return QJsonObject { { s("value"), s(password) }, { s("timestamp"), when } };
    };
    show(QJsonObject { { s("fields"), QJsonObject { { s("password"), s("C") } } },
        { s("passwordHistory"),
            QJsonObject { { s("password"),
                QJsonArray { entryOf("A", 600000000.0), entryOf("B", 650000000.0), entryOf("C", 700000000.5) } } } } });
    click("password");
    ASSERT_TRUE(waitFor([&] { return pane->actionPopover()->isVisible(); }, 2000));
    entry("historyAction")->click();
    VHPopover *popover = pane->historyPopover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_FALSE(pane->actionPopover()->isVisible());
    QTableWidget *list = pane->historyTable();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(0, 1)->text(), s("C"));
    EXPECT_EQ(list->item(2, 1)->text(), s("A"));
    EXPECT_FALSE(list->item(0, 0)->text().isEmpty());
    // Every entry can be read whole, and the list is reachable by the keyboard.
    for (int column = 0; column < 2; ++column) {
        int widest = 0;
        for (int row = 0; row < 3; ++row)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->item(row, column)->text()));
        EXPECT_GE(list->columnWidth(column), widest) << column;
    }
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(popover->accessibleName(), s("Password history"));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_TRUE(table->hasFocus());
}

TEST_F(DetailPopovers, HistoryOfARowWithoutOneIsAnEmptyListThatCanBeSeen)
{
    showFields(QJsonObject { { s("password"), s("pw") } });
    click("password");
    ASSERT_TRUE(waitFor([&] { return pane->actionPopover()->isVisible(); }, 2000));
    entry("historyAction")->click();
    ASSERT_TRUE(pane->historyPopover()->isVisible());
    EXPECT_EQ(pane->historyTable()->rowCount(), 0);
    EXPECT_GT(pane->historyPopover()->height(), 0);
}

TEST_F(DetailPopovers, PasswordFieldsAskForTheGeneratorAndTakeItsPassword)
{
    showFields(QJsonObject { { s("username"), s("me") }, { s("password"), s("old") } });
    QSignalSpy asked(pane, &VHItemDetailView::generatorRequested);
    container->edit();
    QCoreApplication::processEvents();
    table->setCurrentIndex(value("password"));
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().at(0).toString(), s("password"));
    auto *field = asked.first().at(1).value<QLineEdit *>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), s("old"));

    // A stand-in generator: its password shows in the field and reaches the row.
    auto *generator = new QWidget(pane);
    generator->show();
    pane->setGeneratorPopover(generator);
    QString shownWhenTold;
    QObject::connect(container->presenter(), &VHDetailPresenter::rowValueChanged, field,
        [&] { shownWhenTold = field->text(); });
    pane->applyGeneratedPassword(s("password"), s("G3nerated!pw"));
    EXPECT_EQ(field->text(), s("G3nerated!pw"));
    EXPECT_EQ(shownWhenTold, s("G3nerated!pw")); // the field had it before the pane was told
    EXPECT_EQ(value("password").data(Qt::EditRole).toString(), s("G3nerated!pw"));
    EXPECT_TRUE(state.unsavedChanges());

    // Escape closes the generator only; moving to another field closes it too.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(generator->isVisible());
    EXPECT_TRUE(state.editing());
    generator->show();
    table->setCurrentIndex(value("username"));
    EXPECT_FALSE(generator->isVisible());
    EXPECT_EQ(asked.count(), 1);
}

} // namespace

namespace {

TEST_F(DetailPopovers, LockClosesEveryPopoverAndTheUnlockGivesTheFieldBackItsKeyboard)
{
    showFields(QJsonObject { { s("username"), s("me") }, { s("password"), s("pw") } });
    // View mode: the action popover and the history close; nothing takes the keyboard after.
    click("password");
    ASSERT_TRUE(waitFor([&] { return pane->actionPopover()->isVisible(); }, 2000));
    container->windowWillLock();
    EXPECT_FALSE(pane->actionPopover()->isVisible());
    container->windowDidUnlock();
    EXPECT_FALSE(table->currentIndex() == value("password") && table->indexWidget(value("password")));

    // Edit mode, typing in the password with the generator open.
    container->edit();
    QCoreApplication::processEvents();
    table->setCurrentIndex(value("password"));
    auto *field = qobject_cast<QLineEdit *>(table->indexWidget(value("password")));
    ASSERT_TRUE(field);
    field->setFocus();
    auto *generator = new QWidget(pane);
    generator->show();
    pane->setGeneratorPopover(generator);
    container->windowWillLock();
    EXPECT_FALSE(generator->isVisible());
    // The lock screen covers the panes; the field closes behind it.
    container->view()->hide();
    QCoreApplication::processEvents();
    container->view()->show();
    QApplication::setActiveWindow(container->view());
    container->windowDidUnlock();
    EXPECT_TRUE(state.editing());
    EXPECT_EQ(table->currentIndex(), value("password"));
    auto *again = qobject_cast<QLineEdit *>(table->indexWidget(value("password")));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->hasFocus());
}

TEST_F(DetailPopovers, ConcealmentFollowsTheSettingAtOnce)
{
    showFields(QJsonObject { { s("password"), s("hunter2") } });
    EXPECT_NE(value("password").data().toString(), s("hunter2"));
    container->setConcealPasswords(false);
    EXPECT_EQ(value("password").data().toString(), s("hunter2"));
    // Nothing to reveal while nothing is concealed.
    click("password");
    ASSERT_TRUE(waitFor([&] { return pane->actionPopover()->isVisible(); }, 2000));
    EXPECT_EQ(entries(), QStringList({ s("Copy"), s("Show history"), s("Edit") }));
    pane->actionPopover()->close();
    container->setConcealPasswords(true);
    EXPECT_NE(value("password").data().toString(), s("hunter2"));
}

// A custom date row added in edit mode, with `value` (none when undefined); its value cell.
QModelIndex addDateRow(VHDetailView &container, VHDetailTableModel &model, const QJsonValue &value)
{
    EXPECT_TRUE(container.presenter()->addCustomRow(VHRowTypeDate));
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.rowAt(row)->type() == VHRowTypeDate && model.rowAt(row)->isUserdefined()) {
            if (!value.isUndefined()) {
                EXPECT_TRUE(container.presenter()->setRowValue(row, value));
            }
            return model.index(row, VHDetailTableModel::ValueColumn);
        }
    }
    ADD_FAILURE() << "no date row";
    return {};
}

TEST_F(DetailPopovers, DatePickerOpensAtTheRowsDateAndTheKeyboardPicksADay)
{
    showFields(QJsonObject { { s("username"), s("me") } });
    container->edit();
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(container->view());
    const QDateTime stored(QDate(2027, 3, 14), QTime(9, 30, 15, 250));
    const QModelIndex date
        = addDateRow(*container, *model, VHItemDateFrormater::secondsSinceReferenceDate(stored));
    ASSERT_TRUE(date.isValid());

    // The field opens with the picker beside it, at the stored day; the field keeps the keyboard.
    table->setFocus();
    table->setCurrentIndex(date);
    auto *field = qobject_cast<QLineEdit *>(table->indexWidget(date));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), date.data(Qt::DisplayRole).toString());
    ASSERT_TRUE(pane->datePopover()->isVisible());
    EXPECT_EQ(pane->datePicker()->selectedDate(), QDate(2027, 3, 14));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(pane->rect().contains(pane->datePopover()->geometry()));
    EXPECT_FALSE(pane->datePicker()->accessibleName().isEmpty());

    // Escape closes the picker only.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(pane->datePopover()->isVisible());
    EXPECT_TRUE(state.editing());
    // Another field closes it too; coming back opens it again.
    table->setCurrentIndex(value("username"));
    table->setCurrentIndex(date);
    ASSERT_TRUE(pane->datePopover()->isVisible());
    table->setCurrentIndex(value("username"));
    EXPECT_FALSE(pane->datePopover()->isVisible());
    table->setCurrentIndex(date);
    field = qobject_cast<QLineEdit *>(table->indexWidget(date));
    ASSERT_TRUE(field);

    // Alt+Down hands the keyboard to the days; six to the right and Return picks
    // the 20th at the time of day the value had, closes the picker and gives the
    // keyboard back to the field, which shows the new day.
    QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
    QWidget *days = QApplication::focusWidget();
    ASSERT_TRUE(days && pane->datePopover()->isAncestorOf(days));
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_FALSE(pane->datePopover()->isVisible());
    const QDateTime picked(QDate(2027, 3, 20), QTime(9, 30, 15, 250));
    EXPECT_DOUBLE_EQ(date.data(VHDetailRoles::RawValue).toDouble(), VHItemDateFrormater::secondsSinceReferenceDate(picked));
    auto *again = qobject_cast<QLineEdit *>(table->indexWidget(date));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->hasFocus());
    EXPECT_EQ(again->text(), date.data(Qt::DisplayRole).toString());
    EXPECT_FALSE(pane->datePopover()->isVisible()); // not opened again by the field's return

    // The lock closes it as well.
    table->setCurrentIndex(value("username"));
    table->setCurrentIndex(date);
    ASSERT_TRUE(pane->datePopover()->isVisible());
    container->windowWillLock();
    EXPECT_FALSE(pane->datePopover()->isVisible());
}

TEST_F(DetailPopovers, DateFieldsReadTypedDatesAndKeepTextThatIsNoDate)
{
    showFields(QJsonObject { { s("username"), s("me") } });
    container->edit();
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(container->view());
    const QModelIndex date = addDateRow(*container, *model, QJsonValue(QJsonValue::Undefined));
    ASSERT_TRUE(date.isValid());

    // No date yet: the picker starts at today.
    table->setFocus();
    table->setCurrentIndex(date);
    ASSERT_TRUE(pane->datePopover()->isVisible());
    EXPECT_EQ(pane->datePicker()->selectedDate(), QDate::currentDate());
    auto *field = qobject_cast<QLineEdit *>(table->indexWidget(date));
    ASSERT_TRUE(field);
    QTest::keyClicks(field, s("next spring"));
    table->setCurrentIndex(value("username"));
    EXPECT_EQ(date.data(VHDetailRoles::RawValue).toString(), s("next spring"));

    // Text that reads as a date becomes one, at noon of that day.
    table->setCurrentIndex(date);
    field = qobject_cast<QLineEdit *>(table->indexWidget(date));
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClicks(field, VHItemDateFrormater().stringForObjectValue(
        VHItemDateFrormater::secondsSinceReferenceDate(QDateTime(QDate(2026, 5, 1), QTime(8, 0)))));
    table->setCurrentIndex(value("username"));
    const QVariant stored = date.data(VHDetailRoles::RawValue);
    ASSERT_NE(stored.typeId(), QMetaType::QString); // a number of seconds
    EXPECT_EQ(VHItemDateFrormater::dateFromReferenceSeconds(stored.toDouble()).toLocalTime(),
        QDateTime(QDate(2026, 5, 1), QTime(12, 0)));

    // Passing through the field leaves the value as it is, to the second.
    const double before = stored.toDouble();
    table->setCurrentIndex(date);
    table->setCurrentIndex(value("username"));
    EXPECT_DOUBLE_EQ(date.data(VHDetailRoles::RawValue).toDouble(), before);
}

} // namespace

// The copy feedback takes no focus: a screen reader hears its word once for
// each copy, from the keyboard as from the mouse.
TEST_F(DetailPopovers, EachCopyIsSaidOnceToAScreenReader)
{
    showFields(QJsonObject { { s("username"), s("me") }, { s("password"), s("hunter2") } });
    AccessibleEvents events;
    table->setFocus();
    table->setCurrentIndex(value("password"));
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(pane->copyFeedbackPopover()->isVisible());
    doubleClick("username");
    QCoreApplication::processEvents();
    EXPECT_EQ(events.announced(), QStringList({ s("Copied"), s("Copied") }));
}
