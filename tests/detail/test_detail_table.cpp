// The detail table: how the model follows the presenter's rows, row heights,
// the click timing in view mode, keyboard moves, and the names that screen
// readers and test robots find.
#include "Defaults.h"
#include "DetailPaneFixture.h"
#include "StoreTestSupport.h"
#include "VHDetailCellDelegate.h"
#include "VHDetailHeaderView.h"
#include "VHDetailPresenter.h"
#include "VHDetailRoles.h"
#include "VHDetailRows.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHItemDetailView.h"
#include "VHPopover.h"
#include "VHPreviewCache.h"
#include "HttpTestServer.h"
#include "VHTypes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QLabel>
#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class DetailTable : public DetailPaneFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openPane(QStringLiteral("table")));
        logins = folder(VHFolderTypeWebLogins);
        pane = container->itemDetailView();
        model = pane->model();
        table = pane->tableView();
    }

    VHItemPtr show(const QJsonObject &fields, qint64 type = VHItemTypeWebLogin)
    {
        VHItemPtr item = VHItem::itemWithTitle(s("Item"), type);
        item->setParentItem(logins);
        item->setData(QJsonObject { { s("fields"), fields } });
        EXPECT_TRUE(store->database->saveItem(item));
        container->changeItem(item);
        EXPECT_TRUE(waitFor([&] {
            return container->presenter()->uuid() == item->uuid() && !container->presenter()->isLoading();
        }));
        return item;
    }

    QModelIndex value(const char *key) const
    {
        return model->index(model->rowOfKey(s(key)), VHDetailTableModel::ValueColumn);
    }

    VHItemPtr logins;
    VHItemDetailView *pane = nullptr;
    VHDetailTableModel *model = nullptr;
    VHDetailTableView *table = nullptr;
};

TEST_F(DetailTable, ModeChangesInsertAndRemoveRowsAndAnotherItemResets)
{
    show(QJsonObject { { s("url"), s("https://a.example") } });
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    const int viewRows = model->rowCount();
    ASSERT_TRUE(container->presenter()->edit());
    EXPECT_GT(model->rowCount(), viewRows);
    EXPECT_FALSE(inserted.isEmpty());
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model->rowCount(), container->presenter()->rows().size());
    ASSERT_TRUE(container->presenter()->cancel());
    EXPECT_EQ(model->rowCount(), viewRows);
    EXPECT_FALSE(removed.isEmpty());
    EXPECT_EQ(reset.count(), 0);
    show(QJsonObject { { s("username"), s("b") } });
    EXPECT_GE(reset.count(), 1);
    EXPECT_EQ(model->rowCount(), container->presenter()->rows().size());
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(model->rowAt(row), container->presenter()->rows().at(row)) << row;
}

TEST_F(DetailTable, HeightsFollowTheValueButNotForPasswords)
{
    const QString longText = s("word ").repeated(200);
    show(QJsonObject { { s("password"), longText }, { s("note"), s("one\ntwo\nthree\nfour\nfive") } });
    table->resizeRowsToContents();
    EXPECT_EQ(table->rowHeight(value("password").row()), VHDetailCellDelegate::RowHeight);
    EXPECT_GT(table->rowHeight(value("note").row()), 3 * VHDetailCellDelegate::RowHeight);
    // Concealed in view mode, whatever its length.
    EXPECT_EQ(value("password").data().toString(), QString(8, QChar(0x2022)));
    EXPECT_TRUE(value("password").data(VHDetailRoles::Concealed).toBool());
    model->setConcealPasswords(false);
    EXPECT_EQ(value("password").data().toString(), longText);
}

TEST_F(DetailTable, DoubleClickOpensALoginAddressWithItsAutoLoginMark)
{
    const VHItemPtr item = show(QJsonObject { { s("url"), s("bank.example/login") } });
    QSignalSpy opened(pane, &VHItemDetailView::openUrlRequested);
    const QRect url = table->visualRect(value("url"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, url.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, url.center());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(
        opened.first().at(0).toUrl(), QUrl(s("http://bank.example/login#KelvaAutoLogin=") + item->uuid()));
}

TEST_F(DetailTable, KeyboardAloneEditsAndLeaves)
{
    show(QJsonObject { { s("url"), s("https://a.example") }, { s("username"), s("me") } });
    // View mode: Return on a value opens its actions at once.
    table->setFocus();
    table->setCurrentIndex(value("username"));
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_TRUE(pane->actionPopover()->isVisible());
    pane->actionPopover()->close();

    container->edit();
    QCoreApplication::processEvents();
    // The first value has the keyboard; Tab skips labels and headers.
    EXPECT_EQ(table->currentIndex(), value("url"));
    QLineEdit *editor = table->findChild<QLineEdit *>(s("valueEditor"));
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(table->currentIndex(), value("username"));
    editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QLineEdit *e : table->findChildren<QLineEdit *>(s("valueEditor"))) {
            if (e->isVisible())
                editor = e;
        }
        return editor != nullptr;
    }));
    EXPECT_EQ(editor->accessibleName(), s("Username"));
    editor->selectAll();
    QTest::keyClicks(editor, s("you"));
    EXPECT_TRUE(state.unsavedChanges());
    // Escape in a field leaves edit mode without saving.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(state.editing());
    EXPECT_EQ(value("username").data().toString(), s("me"));
}

TEST_F(DetailTable, CustomRowsAreAddedFromTheMenuAndDeletedByTheirButton)
{
    show(QJsonObject { { s("username"), s("me") } });
    container->edit();
    QCoreApplication::processEvents();
    QAction *password = pane->findChild<QAction *>(s("customRowKind%1").arg(VHRowTypePassword));
    ASSERT_TRUE(password);
    password->trigger();
    const int row = int(container->presenter()->insertIndex()) - 1;
    EXPECT_EQ(model->index(row - 1, 0).data().toString(), s("Custom fields"));
    // The new field's label is the one to type first, once the menu has closed.
    EXPECT_TRUE(waitFor([&] { return table->currentIndex() == model->index(row, 0); }));
    auto *button = qobject_cast<QAbstractButton *>(
        table->indexWidget(model->index(row, VHDetailTableModel::DeleteColumn)));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->accessibleName(), s("Delete field Untitled"));
    const int before = model->rowCount();
    button->click();
    EXPECT_EQ(model->rowCount(), before - 2); // the row and its header
    EXPECT_EQ(model->rowOfKey(VHDetailRows::customGroupKey()), -1);
    container->cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table->findChildren<QAbstractButton *>(s("deleteCustomRowButton")).size(), 0);
}

TEST_F(DetailTable, EveryControlHasANameForRobotsAndReaders)
{
    show(QJsonObject { { s("password"), s("pw") } });
    container->edit();
    QCoreApplication::processEvents();
    const QList<QWidget *> widgets = container->view()->findChildren<QWidget *>();
    int controls = 0;
    for (QWidget *w : widgets) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QAbstractItemView *>(w);
        if (!control || !w->isVisibleTo(container->view()) || w->parent() == table->horizontalHeader())
            continue;
        ++controls;
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_GE(controls, 5);
    // A value cell is named by its field's label; a concealed one never reads out its value.
    container->cancel();
    EXPECT_EQ(value("password").data(Qt::AccessibleTextRole).toString(), s("Password"));
    EXPECT_EQ(value("password").data(Qt::AccessibleDescriptionRole).toString(), s("concealed"));
}

} // namespace

namespace {

QJsonObject customField(const char *key, const char *label)
{
    return QJsonObject { { s("type"), 20 }, { s("key"), s(key) }, { s("label"), s(label) },
        { s("value"), s(label) } };
}

class CustomRowDrag : public DetailTable
{
protected:
    void SetUp() override
    {
        DetailTable::SetUp();
        const VHItemPtr item = VHItem::itemWithTitle(s("Item"), VHItemTypeWebLogin);
        item->setParentItem(logins);
        item->setData(QJsonObject { { s("fields"), QJsonObject { { s("username"), s("me") } } },
            { s("customFields"),
                QJsonArray { customField("c1", "One"), customField("c2", "Two"), customField("c3", "Three") } },
            { s("formFields"),
                QJsonArray { QJsonObject { { s("name"), s("login") }, { s("value"), s("me") },
                    { s("type"), s("text") }, { s("username"), true } } } } });
        ASSERT_TRUE(store->database->saveItem(item));
        container->changeItem(item);
        ASSERT_TRUE(waitFor([&] { return container->presenter()->item() && !container->presenter()->isLoading(); }));
        container->edit();
        QCoreApplication::processEvents();
    }

    QStringList customOrder() const
    {
        QStringList keys;
        for (const VHRowItemPtr &row : container->presenter()->rows()) {
            if (row->isUserdefined())
                keys.append(row->key());
        }
        return keys;
    }
    int rowOf(const char *key) const { return model->rowOfKey(s(key)); }
    // What a drag of the row `key` by its label carries.
    std::unique_ptr<QMimeData> dragOf(const char *key) const
    {
        return std::unique_ptr<QMimeData>(model->mimeData({ model->index(rowOf(key), 0) }));
    }
};

TEST_F(CustomRowDrag, OnlyCustomRowsDragAndOnlyAmongThemselves)
{
    // Only custom rows are picked up, and by their label only.
    EXPECT_TRUE(model->index(rowOf("c1"), 0).flags() & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model->index(rowOf("c1"), 1).flags() & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model->index(rowOf("username"), 0).flags() & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model->index(rowOf("formfield_login"), 0).flags() & Qt::ItemIsDragEnabled);
    EXPECT_EQ(model->mimeData({ model->index(rowOf("formfield_login"), 0) }), nullptr);

    const auto drop = dragOf("c3");
    ASSERT_TRUE(drop);
    const int afterLast = rowOf("c3") + 1; // the form-field header
    struct Case
    {
        int before;
        bool taken;
    };
    const Case cases[] = {
        { rowOf("c1"), true },
        { rowOf("c2"), true },
        { rowOf(VHDetailRows::customGroupKey().toUtf8().constData()), false }, // above the header
        { rowOf("username"), false },
        { afterLast + 1, false }, // among the form fields
        { model->rowCount(), false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(model->canDropMimeData(drop.get(), Qt::MoveAction, c.before, 0, QModelIndex()), c.taken) << c.before;
    EXPECT_FALSE(model->canDropMimeData(drop.get(), Qt::CopyAction, rowOf("c1"), 0, QModelIndex()));

    // A form-field row's archive, made by hand, moves nothing: it is no custom row.
    VHRowItemPtr form = model->rowAt(rowOf("formfield_login"));
    std::unique_ptr<QMimeData> forged(form->mimeData());
    EXPECT_FALSE(model->dropMimeData(forged.get(), Qt::MoveAction, rowOf("c1"), 0, QModelIndex()));
    EXPECT_EQ(customOrder(), QStringList({ s("c1"), s("c2"), s("c3") }));
    EXPECT_FALSE(state.unsavedChanges());
}

TEST_F(CustomRowDrag, TheDraggedRowItselfMovesAndIsSavedInItsPlace)
{
    const VHRowItemPtr third = model->rowAt(rowOf("c3"));
    third->setLabel(s("Renamed")); // edits of the row travel with it
    // The third above the first.
    const auto drag = dragOf("c3");
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, rowOf("c1"), 0, QModelIndex()));
    EXPECT_EQ(customOrder(), QStringList({ s("c3"), s("c1"), s("c2") }));
    EXPECT_EQ(model->rowAt(rowOf("c3")), third); // the same row, not a copy
    EXPECT_TRUE(state.unsavedChanges());
    // The first past the last custom row: dropped "on" the row after them.
    const auto again = dragOf("c3");
    const int past = rowOf("c2") + 1;
    ASSERT_TRUE(model->dropMimeData(again.get(), Qt::MoveAction, -1, 0, model->index(past, 0)));
    EXPECT_EQ(customOrder(), QStringList({ s("c1"), s("c2"), s("c3") }));
    ASSERT_TRUE(model->dropMimeData(dragOf("c2").get(), Qt::MoveAction, rowOf("c1"), 0, QModelIndex()));
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(model->rowAt(row), container->presenter()->rows().at(row)) << row;

    QSignalSpy saved(container->presenter(), &VHDetailPresenter::saveFinished);
    container->save();
    ASSERT_TRUE(waitFor([&] { return saved.count() == 1; }));
    std::lock_guard locked(*store->database);
    const QJsonArray stored
        = store->database->itemWithUID(container->presenter()->uuid())->dataValue(s("customFields")).toArray();
    QStringList keys;
    for (const QJsonValue &v : stored)
        keys.append(v.toObject().value(s("key")).toString());
    EXPECT_EQ(keys, QStringList({ s("c2"), s("c1"), s("c3") }));
    EXPECT_EQ(stored.at(2).toObject().value(s("label")).toString(), s("Renamed"));
    const QJsonArray forms
        = store->database->itemWithUID(container->presenter()->uuid())->dataValue(s("formFields")).toArray();
    ASSERT_EQ(forms.size(), 1);
    EXPECT_TRUE(forms.at(0).toObject().contains(s("username")));
}

} // namespace

namespace {

TEST_F(DetailTable, LeavingAChangedAddressDropsTheSiteIconEachTimeButNotAnUnchangedOne)
{
    const VHItemPtr item = show(QJsonObject { { s("url"), s("https://a.example") }, { s("username"), s("me") } });
    QSignalSpy stale(pane, &VHItemDetailView::siteIconStale);
    container->edit();
    // Edit mode puts the keyboard in the first field once its rows are in.
    ASSERT_TRUE(waitFor([&] { return table->currentIndex() == value("url") && table->indexWidget(value("url")); }));
    const auto fieldOf = [&](const char *key) {
        table->setCurrentIndex(value(key));
        return qobject_cast<QLineEdit *>(table->indexWidget(value(key)));
    };
    // Through the address without changing it: the icon stays.
    QLineEdit *url = fieldOf("url");
    ASSERT_TRUE(url);
    url->setFocus();
    QTest::keyClick(url, Qt::Key_End);
    fieldOf("username");
    EXPECT_EQ(stale.count(), 0);
    // Changed: dropped when the field is left, again at every such leave until saved.
    url = fieldOf("url");
    url->setFocus();
    url->selectAll();
    QTest::keyClicks(url, s("https://b.example"));
    EXPECT_EQ(stale.count(), 0); // not while typing
    fieldOf("username");
    ASSERT_EQ(stale.count(), 1);
    EXPECT_EQ(stale.first().at(0).toString(), item->uuid());
    url = fieldOf("url");
    url->setFocus();
    QTest::keyClick(url, Qt::Key_Return);
    EXPECT_EQ(stale.count(), 2);
}

TEST_F(DetailTable, AFieldStaysOpenWithItsTextWhileTheUserIsInAnotherWindow)
{
    show(QJsonObject { { s("url"), s("https://a.example") }, { s("username"), s("me") } });
    QSignalSpy stale(pane, &VHItemDetailView::siteIconStale);
    container->edit();
    ASSERT_TRUE(waitFor([&] { return table->currentIndex() == value("url") && table->indexWidget(value("url")); }));
    auto *url = qobject_cast<QLineEdit *>(table->indexWidget(value("url")));
    ASSERT_TRUE(url);
    // Other test programs on the same display may take the activation too:
    // each wait asks again until it holds.
    QWidget *window = table->window();
    const auto activate = [](QWidget *which) {
        return waitFor([which] {
            if (!which->isActiveWindow())
                which->activateWindow();
            return which->isActiveWindow();
        });
    };
    ASSERT_TRUE(activate(window));
    ASSERT_EQ(QApplication::focusWidget(), url);
    QTest::keyClick(url, Qt::Key_End);
    QTest::keyClicks(url, s("/x"));

    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(activate(&other));
    ASSERT_TRUE(activate(window));
    // Back in the window the keyboard is in the same field, with its text and
    // caret: the next key goes on with the address instead of replacing it.
    ASSERT_EQ(table->indexWidget(value("url")), url);
    EXPECT_EQ(window->focusWidget(), url);
    QTest::keyClicks(url, s("y"));
    EXPECT_EQ(url->text(), s("https://a.example/xy"));
    EXPECT_EQ(model->data(value("url"), Qt::EditRole).toString(), s("https://a.example/xy"));
    // Going away was no leaving of the address: its site icon stays until it is left.
    EXPECT_EQ(stale.count(), 0);
    table->setCurrentIndex(value("username"));
    EXPECT_EQ(stale.count(), 1);
}

HttpTestServer::Response icon(const QColor &colour)
{
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(colour);
    HttpTestServer::Response response;
    response.contentType = QByteArrayLiteral("image/png");
    QBuffer buffer(&response.body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return response;
}

// The colour in the middle of the header's image; invalid when it shows none.
QColor headerColour(VHItemDetailView *pane)
{
    const QPixmap shown = pane->headerView()->imageView()->pixmap();
    if (shown.isNull() || pane->headerView()->imageView()->isHidden())
        return {};
    const QImage image = shown.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST_F(DetailTable, HeaderShowsTheSiteIconFetchedForTheAddressBeingShown)
{
    HttpTestServer first, second, slow;
    first.route(s("/apple-touch-icon.png"), icon(Qt::red));
    second.route(s("/apple-touch-icon.png"), icon(Qt::blue));
    HttpTestServer::Response late = icon(Qt::green);
    late.dripMs = 2; // a few hundred bytes, one at a time: answered after the user moved on
    slow.route(s("/apple-touch-icon.png"), late);
    VHPreviewCache::Options options;
    options.cacheFolder = freshFolder(s("table-icons"));
    VHPreviewCache icons(options);
    remakePane(&icons);
    pane = container->itemDetailView();
    model = pane->model();
    table = pane->tableView();

    // Fetched off the GUI thread; the header shows the kind's image meanwhile.
    const VHItemPtr login = show(QJsonObject { { s("url"), first.base() }, { s("username"), s("me") } });
    EXPECT_TRUE(headerColour(pane).isValid());
    ASSERT_TRUE(waitFor([&] { return headerColour(pane) == QColor(Qt::red); }));
    EXPECT_FALSE(icons.thumbnailForUID(login->uuid(), QString()).isNull()); // kept for next time

    // Leaving the address changed drops the old icon and fetches the new site's.
    container->edit();
    ASSERT_TRUE(waitFor([&] { return table->currentIndex() == value("url") && table->indexWidget(value("url")); }));
    auto *url = qobject_cast<QLineEdit *>(table->indexWidget(value("url")));
    ASSERT_TRUE(url);
    url->setFocus();
    url->selectAll();
    QTest::keyClicks(url, second.base());
    EXPECT_EQ(headerColour(pane), QColor(Qt::red)); // not while typing
    table->setCurrentIndex(value("username"));
    EXPECT_NE(headerColour(pane), QColor(Qt::red));
    ASSERT_TRUE(waitFor([&] { return headerColour(pane) == QColor(Qt::blue); }));
    // Cancelled, the item keeps its address, and shows and caches its icon again.
    QSignalSpy stale(pane, &VHItemDetailView::siteIconStale);
    container->cancel();
    ASSERT_TRUE(waitFor([&] { return headerColour(pane) == QColor(Qt::red); }));
    EXPECT_GE(stale.count(), 1);
    icons.waitForRequests();
    const QImage cached = icons.thumbnailForUID(login->uuid(), QString());
    ASSERT_FALSE(cached.isNull());
    EXPECT_EQ(cached.pixelColor(cached.width() / 2, cached.height() / 2), QColor(Qt::red));

    // An answer that comes after the user moved to another item is not shown on it,
    // but is kept for the next time.
    const VHItemPtr late1 = show(QJsonObject { { s("url"), slow.base() } });
    const VHItemPtr other = show(QJsonObject { { s("username"), s("you") } });
    icons.waitForRequests();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(container->presenter()->uuid(), other->uuid());
    EXPECT_NE(headerColour(pane), QColor(Qt::green));
    EXPECT_FALSE(icons.thumbnailForUID(late1->uuid(), QString()).isNull());
}

TEST_F(DetailTable, PassingThroughEveryFieldChangesNothingNotEvenTheTitle)
{
    // A passport whose name (the row the title follows) is empty.
    const VHItemPtr item = show(QJsonObject { { s("passportNumber"), s("X1234567") } }, VHItemTypePassport);
    container->edit();
    ASSERT_TRUE(waitFor([&] { return table->currentIndex().isValid(); }));
    const QString title = container->presenter()->title();
    ASSERT_FALSE(title.isEmpty());
    for (int row = 0; row < model->rowCount(); ++row)
        table->setCurrentIndex(model->index(row, VHDetailTableModel::ValueColumn));
    table->commitOpenEditor();
    EXPECT_EQ(container->presenter()->title(), title);
    EXPECT_FALSE(state.unsavedChanges());
}

TEST_F(DetailTable, ACheckBoxRowTurnsOnAClickInItsBoxOrSpaceWhileEditing)
{
    show(QJsonObject { { s("url"), s("https://bank.example") } });
    const auto checked = [&] { return value("autoLogin").data(Qt::CheckStateRole).toInt() == Qt::Checked; };
    const auto boxCentre = [&] {
        const QRect cell = table->visualRect(value("autoLogin"));
        const int line = std::min(cell.height(), int(VHDetailCellDelegate::RowHeight));
        return QPoint(cell.left() + 12, cell.top() + line / 2);
    };
    const auto centrePixel = [&] {
        return table->viewport()->grab().toImage().pixelColor(
            boxCentre() * table->viewport()->devicePixelRatio());
    };
    // The mouse reaches whatever stands at the point: in edit mode the box's
    // field covers its cell.
    const auto mouse = [&](void (*act)(QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint, int),
                           const QPoint &at) {
        QWidget *target = table->viewport()->childAt(at);
        act(target ? target : table->viewport(), Qt::LeftButton, {},
            target ? target->mapFrom(table->viewport(), at) : at, -1);
    };
    ASSERT_TRUE(container->presenter()->edit());
    QCoreApplication::processEvents();
    ASSERT_FALSE(checked());
    QWidget *box = table->indexWidget(value("autoLogin"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->accessibleName(), s("Auto login"));

    // Held down, the box is shaded; let go elsewhere, it turns nothing.
    const QColor untouched = centrePixel();
    mouse(QTest::mousePress, boxCentre());
    EXPECT_LT(centrePixel().lightness(), untouched.lightness());
    const QRect cell = table->visualRect(value("autoLogin"));
    QTest::mouseMove(box, box->mapFrom(table->viewport(), QPoint(cell.right() - 4, cell.center().y())));
    mouse(QTest::mouseRelease, QPoint(cell.right() - 4, cell.center().y()));
    EXPECT_FALSE(checked());
    EXPECT_EQ(centrePixel(), untouched);

    // A click in the box turns it, and the edit holds the value.
    mouse(QTest::mouseClick, boxCentre());
    EXPECT_TRUE(checked());
    EXPECT_TRUE(state.unsavedChanges());
    // A click beside it, in the empty rest of the cell, does not.
    mouse(QTest::mouseClick, QPoint(cell.right() - 4, cell.center().y()));
    EXPECT_TRUE(checked());
    // Space on it turns it back.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(checked());

    // Outside edit mode the box only shows the value.
    ASSERT_TRUE(container->presenter()->cancel());
    QCoreApplication::processEvents();
    EXPECT_FALSE(table->indexWidget(value("autoLogin")));
    mouse(QTest::mouseClick, boxCentre());
    EXPECT_FALSE(checked());
}

} // namespace
