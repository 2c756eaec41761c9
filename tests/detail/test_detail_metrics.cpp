// How strong a password looks (by the characters a person sees), the dot that
// says so beside a password label, and the title field fitted to its text.
#include "Defaults.h"
#include "DetailPaneFixture.h"
#include "StoreTestSupport.h"
#include "VHDetailHeaderView.h"
#include "VHDetailMetrics.h"
#include "VHDetailPresenter.h"
#include "VHDetailRoles.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHItemDetailView.h"
#include "VHPasswordStrength.h"
#include "VHTypes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Level = VHPasswordStrength::Level;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(PasswordStrength, LevelsCountTheCharactersAPersonSees)
{
    struct Case
    {
        const char *name;
        std::optional<QString> password;
        Level level;
    };
    const QString thumbs = s("👍🏽"); // a thumb and a skin tone: one character, four UTF-16 units
    const QString family = s("👨‍👩‍👧"); // three people joined: one character
    const QString accented = s("e\u0301\u0302\u0303"); // e and three combining accents: one character
    const Case cases[] = {
        { "no value", std::nullopt, Level::None },
        { "empty", s(""), Level::Weak },
        { "five", s("abcde"), Level::Weak },
        { "six", s("abcdef"), Level::Fair },
        { "eleven", s("abcdefghijk"), Level::Fair },
        { "twelve", s("abcdefghijkl"), Level::Strong },
        { "three emoji in six units", s("😀😀😀"), Level::Weak },
        { "five combined emoji", thumbs + thumbs + family + family + thumbs, Level::Weak },
        { "six emoji", s("😀😀😀😀😀😀"), Level::Fair },
        { "accents do not count", s("abc") + accented + accented, Level::Weak },
        { "accented letters count once each", accented.repeated(12), Level::Strong },
        { "flags are one each", s("🇫🇷🇩🇪🇮🇹🇪🇸🇵🇹"), Level::Weak },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VHPasswordStrength::levelFor(c.password), c.level) << c.name;

    EXPECT_EQ(VHPasswordStrength::color(Level::None), QColor(Qt::white));
    EXPECT_EQ(VHPasswordStrength::color(Level::Weak), QColor(218, 63, 24));
    EXPECT_EQ(VHPasswordStrength::color(Level::Fair), QColor(249, 168, 17));
    EXPECT_EQ(VHPasswordStrength::color(Level::Strong), QColor(141, 215, 52));
}

TEST(TitleField, WidthTable)
{
    struct Case
    {
        qreal text;
        int x, header, pane, width;
    };
    const Case cases[] = {
        { 50, 60, 800, 800, 200 }, // short: the minimum
        { 179.2, 60, 800, 800, 200 }, // 180 + 20 is just the minimum
        { 300.4, 60, 800, 800, 321 }, // rounded up, plus 20
        { 900, 60, 800, 1000, 720 }, // long: 20 short of the header
        { 900, 60, 800, 700, 580 }, // and 60 short of a narrower pane
        { 100, 60, 800, 300, 180 }, // a narrow pane beats the minimum
        { 100, 60, 100, 100, 0 }, // no room at all is no width, never a negative one
    };
    for (const Case &c : cases)
        EXPECT_EQ(VHDetailMetrics::titleFieldWidth(c.text, c.x, c.header, c.pane), c.width)
            << c.text << " " << c.x << " " << c.header << " " << c.pane;
}

TEST(FieldWidth, FollowsTheTextWithinWhatTheColumnLeaves)
{
    using Field = VHDetailMetrics::Field;
    struct Case
    {
        qreal text;
        int column;
        Field field;
        int width;
    };
    const Case cases[] = {
        { 50, 400, Field::Value, 100 }, // short: the minimum
        { 200.2, 400, Field::Value, 201 }, // its text, rounded up
        { 900, 400, Field::Value, 372 }, // long: wraps at the column less 28
        { 50, 400, Field::PasswordValue, 100 },
        { 100, 400, Field::PasswordValue, 115 }, // a password's text has 15 more
        { 900, 400, Field::PasswordValue, 367 }, // wrapped 20 narrower, then 15 more
        { 300, 150, Field::Label, 122 },
        { 300, 150, Field::EditedLabel, 102 }, // an edited label is measured 20 narrower
        { 10, 0, Field::Value, 100 }, // no column at all still gives the minimum, never less
    };
    for (const Case &c : cases)
        EXPECT_EQ(VHDetailMetrics::fieldWidth(c.text, c.column, c.field), c.width)
            << c.text << " " << c.column << " " << int(c.field);
}

class DetailPaneMetrics : public DetailPaneFixture
{
protected:
    void SetUp() override
    {
        Setup setup;
        setup.size = {700, 500};
        ASSERT_NO_FATAL_FAILURE(openPane(s("metrics"), setup));
        logins = folder(VHFolderTypeWebLogins);
        pane = container->itemDetailView();
    }

    void show(const QString &title, const QJsonObject &fields)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, VHItemTypeWebLogin);
        item->setParentItem(logins);
        item->setData(QJsonObject { { s("fields"), fields } });
        ASSERT_TRUE(store->database->saveItem(item));
        container->changeItem(item);
        ASSERT_TRUE(waitFor([&] {
            return container->presenter()->uuid() == item->uuid() && !container->presenter()->isLoading();
        }));
    }

    // The colours drawn in the label cell of `key`.
    QSet<QRgb> labelColours(const char *key)
    {
        VHDetailTableView *table = pane->tableView();
        const QModelIndex label = pane->model()->index(pane->model()->rowOfKey(s(key)), 0);
        const QImage shot = table->viewport()->grab(table->visualRect(label)).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                colours.insert(shot.pixel(x, y) & 0xffffff);
        }
        return colours;
    }

    VHItemPtr logins;
    VHItemDetailView *pane = nullptr;
};

TEST_F(DetailPaneMetrics, PasswordLabelCarriesADotThatFollowsTheTyping)
{
    show(s("Bank"), QJsonObject { { s("username"), s("me") }, { s("password"), s("short") } });
    const QRgb red = QColor(218, 63, 24).rgb() & 0xffffff;
    const QRgb green = QColor(141, 215, 52).rgb() & 0xffffff;
    EXPECT_TRUE(labelColours("password").contains(red));
    EXPECT_FALSE(labelColours("username").contains(red)); // only passwords carry one
    const QModelIndex label = pane->model()->index(pane->model()->rowOfKey(s("password")), 0);
    EXPECT_EQ(label.data(Qt::AccessibleDescriptionRole).toString(), s("Weak password"));

    ASSERT_TRUE(container->presenter()->edit());
    const int row = pane->model()->rowOfKey(s("password"));
    ASSERT_TRUE(container->presenter()->setRowValue(row, s("a much longer one")));
    EXPECT_TRUE(labelColours("password").contains(green));
    EXPECT_FALSE(labelColours("password").contains(red));
    EXPECT_EQ(
        pane->model()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString(), s("Strong password"));
}

TEST_F(DetailPaneMetrics, TitleFieldFitsItsTitleWithinThePane)
{
    show(s("Hi"), QJsonObject { { s("username"), s("me") } });
    QLineEdit *title = pane->headerView()->textField();
    EXPECT_EQ(title->width(), 200);
    EXPECT_FALSE(pane->headerView()->imageView()->isHidden()); // the kind's image

    const QString longTitle = s("A title far too long to fit in the header of any pane of this size, at all");
    ASSERT_TRUE(container->presenter()->edit());
    container->presenter()->setTitle(longTitle);
    QCoreApplication::processEvents();
    const int right = title->mapTo(pane, QPoint(title->width(), 0)).x();
    EXPECT_LE(right, pane->width() - 60);
    EXPECT_GE(right, pane->width() - 61);

    // A middling title gets its own width: wider than the minimum, and its text fits.
    container->presenter()->setTitle(s("A middling title of some length"));
    QCoreApplication::processEvents();
    EXPECT_GT(title->width(), 200);
    EXPECT_LT(title->width(), pane->width() - 60 - title->x());
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()) + 20);
}

TEST_F(DetailPaneMetrics, EditedFieldsAreAsWideAsTheirTextAndGrowWithTheTyping)
{
    show(s("Fields"), QJsonObject { { s("username"), s("me") }, { s("password"), s("pw") } });
    ASSERT_TRUE(container->presenter()->edit());
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(container->view());
    VHDetailTableView *table = pane->tableView();
    const QModelIndex username = pane->model()->index(pane->model()->rowOfKey(s("username")), 1);
    table->setFocus();
    table->setCurrentIndex(username);
    auto *field = qobject_cast<QLineEdit *>(table->indexWidget(username));
    ASSERT_TRUE(field);
    const int cell = table->visualRect(username).width();
    const int shortWidth = field->width();
    EXPECT_GE(shortWidth, 100);
    EXPECT_LT(shortWidth, cell / 2);

    QTest::keyClicks(field, s(" and a user name long enough to need a wider field"));
    EXPECT_GT(field->width(), shortWidth);
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->text()));
    EXPECT_LE(field->width(), cell);
    // Far more than the cell holds: as wide as the cell, and no wider.
    QTest::keyClicks(field, s(" and more").repeated(40));
    EXPECT_LE(field->width(), cell);
    EXPECT_GE(field->width(), cell - 40);
}

} // namespace
