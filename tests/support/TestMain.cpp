// The main() of every test program: a QApplication (offscreen unless the test
// asks for X11) so that Qt objects, timers, signals and widgets work, and a
// private HOME-like set of folders so no test touches the user's files.
#include "TestEnvironment.h"
#include "VHTranslations.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestEnvironment::isolate();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KelvaTests"));
    // The programs' texts with a count, as the programs show them.
    VHTranslations::install(&app);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    TestEnvironment::removeSandbox();
    return result;
}
