#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KelvaHelper"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVA_VERSION));
    QTextStream(stdout) << "KelvaHelper " << QCoreApplication::applicationVersion() << Qt::endl;
    return 0;
}
