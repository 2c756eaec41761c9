// The one clock every stamped date comes from, and the reference date it counts from.
#include "VHClock.h"
#include "VHItem.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

TEST(Clock, CountsFromTheFirstOf2001InUtc)
{
    // The offset is in seconds: 978307200 lie between the Unix epoch and the start of 2001.
    EXPECT_EQ(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch(), VHReferenceDateOffset);

    struct Case
    {
        qint64 msecsSinceReferenceDate;
        double seconds;
        qint64 wholeSeconds; // truncated toward zero, also before the reference date
    };
    // The negative rows tell truncation from rounding down: -1500 ms gives -1, not -2, and -999 ms
    // gives 0. The last row needs more than 32 bits.
    const Case cases[] = {
        {0, 0.0, 0},
        {1500, 1.5, 1},
        {999, 0.999, 0},
        {-1500, -1.5, -1},
        {-999, -0.999, 0},
        {700000000250, 700000000.25, 700000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.msecsSinceReferenceDate);
        // The clock takes milliseconds since the Unix epoch, so the offset is scaled by 1000: 1500
        // becomes 978307201500. It must stay alive for the checks below, which read it through the
        // static functions.
        VHManualClock clock(c.msecsSinceReferenceDate + VHReferenceDateOffset * 1000);
        EXPECT_DOUBLE_EQ(VHClock::secondsSinceReferenceDate(), c.seconds);
        EXPECT_EQ(VHClock::wholeSecondsSinceReferenceDate(), c.wholeSeconds);
        EXPECT_EQ(VHItem::now(), c.wholeSeconds);
        EXPECT_EQ(VHClock::currentDateTime().toMSecsSinceEpoch(), clock.currentMSecsSinceEpoch());
    }
}

TEST(Clock, AManualClockRulesWhileItLivesThenTheOneBeforeIsBack)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    {
        VHManualClock outer(QDateTime(QDate(2020, 2, 29), QTime(12, 0), QTimeZone::utc()));
        EXPECT_EQ(VHClock::currentDateTime().toUTC(), QDateTime(QDate(2020, 2, 29), QTime(12, 0), QTimeZone::utc()));
        {
            VHManualClock inner;
            // 123456.5 s plus 500 ms is exactly 123457 s, so a lost half second would show after
            // truncation.
            inner.setSecondsSinceReferenceDate(123456.5);
            EXPECT_DOUBLE_EQ(VHClock::secondsSinceReferenceDate(), 123456.5);
            inner.advanceMSecs(500);
            EXPECT_EQ(VHItem::now(), 123457);
        }
        EXPECT_EQ(VHClock::msecsSinceEpoch(), outer.currentMSecsSinceEpoch());
    }
    // The system clock again.
    const qint64 now = VHClock::msecsSinceEpoch();
    // A manual clock left in force would still stand in 2020 or 2001, below this lower bound.
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentMSecsSinceEpoch());
}
