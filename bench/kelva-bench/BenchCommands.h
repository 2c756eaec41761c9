#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The command line of kelva-bench: a subcommand and "--name value" options.
struct BenchArguments
{
    QString command;
    QHash<QString, QString> options;
    QStringList files; // arguments that are not options, in order

    QString value(const QString &name, const QString &fallback = {}) const { return options.value(name, fallback); }
    qint64 number(const QString &name, qint64 fallback) const;
};

// Each subcommand prints JSON, one object per line, and answers the exit code:
// 0 on success, 1 after a one-line error on stderr.
int runCreate(const BenchArguments &arguments);
int runAdd(const BenchArguments &arguments);
int runDump(const BenchArguments &arguments);
int runWatch(const BenchArguments &arguments);
int runLoad(const BenchArguments &arguments);
int runFloor(const BenchArguments &arguments);
// The store's unlock beside the key derivation alone, at the package's round count.
int runUnlock(const BenchArguments &arguments);
// Import and export through the registered importers and the exporter.
int runImport(const BenchArguments &arguments);
int runExport(const BenchArguments &arguments);
// Adds albums with attachments of random bytes (for the exchange benchmarks).
int runAlbums(const BenchArguments &arguments);
// The longest hold of the store's lock and the longest stall of a window-like
// event loop while another program (`trickle`) saves an item every --interval-ms.
int runStall(const BenchArguments &arguments);
int runTrickle(const BenchArguments &arguments);
// Connects to the running KelvaHelper as the main program would, configures its
// chosen folder (--folder), sends the password and waits until it is unlocked.
int runLogin(const BenchArguments &arguments);

// Prints "kelva-bench: <message>" on stderr and answers 1.
int failWith(const QString &message);
// Prints one line on stdout and flushes it.
void printLine(const QByteArray &line);
