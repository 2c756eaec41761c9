// What a screen reader hears from the lock screen, heard on the desktop's real
// accessibility bus as the screen reader hears it.
#include "GenerousWait.h"
#include "TestEnvironment.h"
#include "VHLockView.h"
#include "support/AtSpiListener.h"
#include "support/ShellFixture.h"

#include <QTest>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

const QString password = QStringLiteral("correct horse battery");

// A plain field beside the window: what is typed in it must reach the bus,
// which shows that the listener hears this program at all, and each probe
// marks the end of what came before it.
struct Probe
{
    QLineEdit field;
    int sent = 0;
    QString path; // the field's object on the bus, once heard

    Probe()
    {
        field.setObjectName(QStringLiteral("probe"));
        field.setAccessibleName(QStringLiteral("Probe"));
        field.show();
    }
    // Types a fresh word until the listener hears one. The bus learns of this
    // program and of what is listened for in its own time: until then a word
    // is typed for nobody.
    bool heard(const AtSpiListener &listener)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < TestEnvironment::GenerousWaitMs) {
            const QString word = QStringLiteral("probe%1").arg(++sent);
            field.clear();
            QTest::keyClicks(&field, word);
            if (TestEnvironment::waitUntil([&] { return heardWord(listener, word); }, 1000))
                return true;
        }
        return false;
    }
    bool heardWord(const AtSpiListener &listener, const QString &word)
    {
        QString typed;
        for (const AtSpiListener::Event &e : listener.events()) {
            if (e.member == u"TextChanged" && e.kind.startsWith(u"insert")) {
                typed += e.text;
                if (typed.endsWith(word)) {
                    path = e.path;
                    return true;
                }
            }
        }
        return false;
    }
};

} // namespace

TEST(ScreenReader, NoCharacterOfAPasswordTypedOnTheLockScreenReachesTheBus)
{
    AtSpiListener listener({ QStringLiteral("object:text-changed") });
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    ShellFixture f;
    f.useNewDatabase(QStringLiteral("reader"), password);
    std::unique_ptr<VHWindow> window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(
        TestEnvironment::waitUntil([&] { return window->isLocked(); }, TestEnvironment::GenerousWaitMs));
    Probe probe;
    ASSERT_TRUE(probe.heard(listener)) << "the listener never heard this program";
    const qsizetype before = listener.events().size();

    QLineEdit *field = lockPassword(*window);
    ASSERT_NE(field, nullptr);
    // With a listener on the bus, Qt first offers each key to the screen
    // reader and types it once the bus answers: wait for each step to land.
    const auto typed = [&](const QString &text) {
        return TestEnvironment::waitUntil(
            [&] { return field->text() == text; }, TestEnvironment::GenerousWaitMs);
    };
    // Typing, Backspace, and the whole text selected and deleted.
    QTest::keyClicks(field, password);
    ASSERT_TRUE(typed(password));
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_TRUE(typed(password.chopped(1)));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_TRUE(typed(QString()));
    QTest::keyClicks(field, password);
    ASSERT_TRUE(typed(password)) << "the field takes typing as before";
    ASSERT_TRUE(probe.heard(listener));

    const QString mask
        = QString(1, QChar(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field)));
    int inserted = 0;
    int removed = 0;
    for (const AtSpiListener::Event &e : listener.events().mid(before)) {
        if (e.member != u"TextChanged" || e.path == probe.path)
            continue;
        EXPECT_EQ(QString(e.text).remove(mask).toStdString(), "")
            << "the bus carried \"" << e.text.toStdString() << "\" (" << e.kind.toStdString() << ")";
        EXPECT_EQ(e.text.size(), e.detail2) << "a change of length " << e.detail2;
        (e.kind.startsWith(u"insert") ? inserted : removed) += int(e.text.size());
    }
    // The changes still reach the bus, as the mask: one per key, and the whole
    // field for select-all and Backspace.
    EXPECT_EQ(inserted, 2 * password.size());
    EXPECT_EQ(removed, password.size());
}
