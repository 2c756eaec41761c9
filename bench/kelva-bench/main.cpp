#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream(stderr) << "kelva-bench: no subcommands yet" << Qt::endl;
    return 1;
}
