// kelva-bench: a driver that works through the real store, for benchmarks and
// acceptance runs (two programs on one package). Not installed.
#include "BenchCommands.h"
#include "ServiceCommands.h"

#include <QCoreApplication>

// Turns the command line into a BenchArguments and returns the exit code of the command it names.
// For attach --folder /d --password x --item U a.png b.png the command is attach, the options are
// folder, password and item, and the files are a.png and b.png.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelva-bench"));
    const QStringList args = QCoreApplication::arguments();
    // The first entry is the program itself, so two entries mean a command without options.
    if (args.size() < 2)
        return failWith(QStringLiteral("usage: kelva-bench create|add|dump|watch|load|floor|unlock|attach|extract|backup|restore|import|export|albums|stall|trickle|login "
                                       "--folder DIR --password PW"));
    BenchArguments arguments;
    arguments.command = args.at(1);
    for (int i = 2; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!arg.startsWith(QStringLiteral("--"))) {
            arguments.files.append(arg);
            continue;
        }
        // Options have no bare form: each takes the next argument as its value, so one at the end
        // is refused.
        if (i + 1 >= args.size())
            return failWith(QStringLiteral("bad argument: %1").arg(arg));
        // The key loses its two dashes, and ++i steps over the value so that it is not taken for a
        // file.
        arguments.options.insert(arg.mid(2), args.at(++i));
    }
    // login talks to the helper: its folder is optional.
    if (arguments.command != u"login" && arguments.value(QStringLiteral("folder")).isEmpty())
        return failWith(QStringLiteral("--folder is required"));
    if (arguments.value(QStringLiteral("password")).isEmpty())
        return failWith(QStringLiteral("--password is required"));

    const QHash<QString, int (*)(const BenchArguments &)> commands = {
        {QStringLiteral("create"), runCreate}, {QStringLiteral("add"), runAdd},   {QStringLiteral("dump"), runDump},
        {QStringLiteral("watch"), runWatch},   {QStringLiteral("load"), runLoad}, {QStringLiteral("floor"), runFloor},
        {QStringLiteral("unlock"), runUnlock},
        {QStringLiteral("attach"), runAttach}, {QStringLiteral("extract"), runExtract},
        {QStringLiteral("backup"), runBackup}, {QStringLiteral("restore"), runRestore},
        {QStringLiteral("import"), runImport}, {QStringLiteral("export"), runExport},
        {QStringLiteral("albums"), runAlbums},
        {QStringLiteral("stall"), runStall},   {QStringLiteral("trickle"), runTrickle},
        {QStringLiteral("login"), runLogin},
    };
    const auto command = commands.constFind(arguments.command);
    // Reached only after the folder and password checks, so a misspelt command without --folder is
    // told about the folder first.
    if (command == commands.constEnd())
        return failWith(QStringLiteral("unknown command: %1").arg(arguments.command));
    return (*command)(arguments);
}
