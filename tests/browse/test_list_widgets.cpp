// The small widgets of the lists, shared by both programs.
#include "VHDotButtonCell.h"
#include "VHItemDateFrormater.h"
#include "VHItemRowView.h"
#include "VHRoundedImageView.h"
#include "VHTableRowView.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(DateFormatter, ShowsStoredSecondsAsTheLocalShortDateAndReadsThemBack)
{
    const VHItemDateFrormater formatter(QLocale(QLocale::English, QLocale::UnitedStates));
    // The reference moment in the local time zone (which may be the day before).
    const QDate reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toLocalTime().date();
    struct Case
    {
        QVariant value;
        QString shown;
    };
    const Case cases[] = {
        {QVariant(0.0), reference.toString(QStringLiteral("M/d/yyyy"))},
        {QVariant(qint64(0)), reference.toString(QStringLiteral("M/d/yyyy"))},
        {QVariant(QStringLiteral("someday")), QStringLiteral("someday")},
        {QVariant(QString()), QString()},
        {QVariant(), QString()},
        {QVariant(true), QString()},
        {QVariant(1e300), QString()}, // no date at all, not an overflow
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(formatter.stringForObjectValue(c.value), c.shown);
    }

    // Reading: a date gives the seconds of its local midnight; text that is no
    // date is accepted and leaves the value; an empty string is refused.
    QVariant value(42.0);
    EXPECT_FALSE(formatter.getObjectValue(&value, QString()));
    EXPECT_EQ(value, QVariant(42.0));
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("not a date")));
    EXPECT_EQ(value, QVariant(42.0));
    const QDateTime midsummer(QDate(2025, 6, 30), QTime(0, 0));
    EXPECT_TRUE(formatter.getObjectValue(&value, formatter.stringForObjectValue(
                                                     VHItemDateFrormater::secondsSinceReferenceDate(midsummer))));
    EXPECT_EQ(value.toDouble(), VHItemDateFrormater::secondsSinceReferenceDate(midsummer));
    QString editing;
    EXPECT_TRUE(formatter.isPartialStringValid(QStringLiteral("6/3"), &editing));
    EXPECT_EQ(editing, QStringLiteral("6/3"));
}

TEST(DateFormatter, AYearIsWrittenInFullSoAnEditedDateStaysInItsCentury)
{
    // The locale's short format has a two-digit year; read back, "25" would be 1925.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    ASSERT_FALSE(english.dateFormat(QLocale::ShortFormat).contains(QStringLiteral("yyyy")));
    const VHItemDateFrormater formatter(english);
    EXPECT_TRUE(formatter.format().contains(QStringLiteral("yyyy")));
    for (const QDate &date : {QDate(2025, 12, 12), QDate(1999, 1, 31), QDate(2070, 7, 4)}) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        const double seconds = VHItemDateFrormater::secondsSinceReferenceDate(date.startOfDay());
        QVariant value;
        ASSERT_TRUE(formatter.getObjectValue(&value, formatter.stringForObjectValue(seconds)));
        EXPECT_EQ(value.toDouble(), seconds);
    }
}

TEST(ListWidgets, DotsRowsAndRoundImagesDrawAsTheyShould)
{
    // A dot without a colour is white; with one, that colour; never a tab stop.
    VHDotButtonCell dot;
    dot.resize(10, 10);
    EXPECT_EQ(render(dot).pixelColor(5, 5), QColor(Qt::white));
    dot.setColor(QColor(218, 63, 24));
    EXPECT_EQ(render(dot).pixelColor(5, 5), QColor(218, 63, 24));
    EXPECT_EQ(dot.focusPolicy(), Qt::NoFocus);

    // A square image in a square view is a circle: corners stay empty.
    VHRoundedImageView round;
    round.resize(40, 40);
    QPixmap red(40, 40);
    red.fill(Qt::red);
    round.setImage(red);
    const QImage circle = render(round);
    EXPECT_EQ(circle.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(circle.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(circle.pixelColor(38, 38).alpha(), 0);

    // A selected row of the detail table looks exactly like an unselected one.
    auto tableRow = [](bool selected) {
        QImage image(30, 10, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        QPainter painter(&image);
        VHTableRowView row;
        row.drawBackground(painter, image.rect());
        if (selected)
            row.drawSelection(painter, image.rect());
        return image;
    };
    EXPECT_EQ(tableRow(true), tableRow(false));
    EXPECT_EQ(tableRow(false).pixelColor(3, 3), QColor(Qt::white));

    // An item list's light selection is pale blue over the white list; a group
    // row is a light grey line across its middle.
    QImage item(30, 11, QImage::Format_ARGB32);
    item.fill(Qt::white);
    {
        QPainter painter(&item);
        VHItemRowView row;
        row.setLightSelection(true);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 30, 5);
        option.state = QStyle::State_Selected;
        row.drawSelection(painter, option);
        row.drawBackground(painter, QRect(0, 6, 30, 5), true);
    }
    const QColor pale = item.pixelColor(10, 2);
    EXPECT_NEAR(pale.red(), 255 - (255 - 100) * 0.2, 2);
    EXPECT_NEAR(pale.blue(), 255 - (255 - 217) * 0.2, 2);
    EXPECT_EQ(item.pixelColor(10, 8).rgb(), QColor::fromRgbF(0.9f, 0.9f, 0.9f).rgb());
    EXPECT_EQ(item.pixelColor(10, 10), QColor(Qt::white));
}
