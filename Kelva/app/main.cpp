#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelva"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVA_VERSION));
    QTextStream(stdout) << "Kelva " << QCoreApplication::applicationVersion() << Qt::endl;
    return 0;
}
