// Attachment bodies through the store's stream beside the openssl command line
// on the same file in the same run, and the stream's peak memory (it must stay
// flat whatever the file size). KELVA_STREAM_BENCH_MB sets the file size
// (default 1024).
#include "VHAttachmentStream.h"
#include "VHItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Shared by both sides: the store's stream takes these 32 bytes as they are, and runOpenssl passes
// them on as 64 hex digits.
const QByteArray key = QByteArray::fromHex("8f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");

// One set of paths for the whole run. The two sides write to separate output files, so neither
// overwrites what the other produced.
struct Files
{
    // Removed with everything in it when the run ends.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/kelva-stream-bench-XXXXXX")};
    QString plain, body, out, opensslBody, opensslOut;
    qint64 size = 0;
};

// Owns the directory at file scope, so that main can delete it at a chosen moment instead of
// leaving it to static destruction.
std::unique_ptr<Files> benchFiles;

// The lambda runs on the first call only and writes the input file; later calls just return the
// same object. The returned reference is dead once main has reset benchFiles, so nothing may call
// this after that.
Files &files()
{
    static Files *f = [] {
        benchFiles = std::make_unique<Files>();
        // A set variable that does not parse as a number gives 0, and so an empty input file; the
        // default applies only when the variable is unset.
        const qint64 mb = qEnvironmentVariableIsSet("KELVA_STREAM_BENCH_MB")
                              ? qEnvironmentVariableIntValue("KELVA_STREAM_BENCH_MB")
                              : 1024;
        benchFiles->size = mb * 1024 * 1024;
        benchFiles->plain = benchFiles->dir.filePath(QStringLiteral("plain"));
        benchFiles->body = benchFiles->dir.filePath(QStringLiteral("body"));
        benchFiles->out = benchFiles->dir.filePath(QStringLiteral("out"));
        benchFiles->opensslBody = benchFiles->dir.filePath(QStringLiteral("openssl-body"));
        benchFiles->opensslOut = benchFiles->dir.filePath(QStringLiteral("openssl-out"));
        QFile file(benchFiles->plain);
        file.open(QIODevice::WriteOnly);
        // One block is 1 MiB and the size is a whole number of MiB, so the loop ends exactly on
        // it: the default 1024 gives 1024 blocks, 1073741824 bytes.
        QByteArray block(1 << 20, Qt::Uninitialized);
        quint32 state = 12345;
        for (qint64 written = 0; written < benchFiles->size; written += block.size()) {
            for (char &c : block) {
                // A linear congruential generator with a fixed start, wrapping modulo 2^32, so
                // every run encrypts the same bytes. The top byte is taken because the low bits of
                // such a generator repeat after short periods.
                state = state * 1664525u + 1013904223u;
                c = char(state >> 24);
            }
            file.write(block);
        }
        file.close();
        return benchFiles.get();
    }();
    return *f;
}

// Reads the kernel's high-water mark of this process's resident memory. A line such as "VmHWM:
// 20480 kB" loses its 6-character label, is trimmed and cut at the space, which leaves 20480.
// Without such a line the answer is -1.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void runStore(benchmark::State &state, VHAttachmentStream::Direction direction, const QString &from, const QString &to)
{
    const VHItemPtr item = VHItem::create();
    // The mark never falls while the process lives, so the growth counter shows only what this
    // benchmark added above every earlier peak. A run that stays below an earlier peak reports 0.
    const long before = peakRssKb();
    for (auto _ : state) {
        // Each pass starts without an output file; runOpenssl does the same inside its own loop,
        // so the cost of removing it falls on both sides.
        QFile::remove(to);
        VHError error;
        VHAttachmentStream::run(nullptr, item, direction, from, to, key, nullptr, &error);
        if (!error.isNull())
            state.SkipWithError(error.toString().toUtf8().constData());
    }
    state.SetBytesProcessed(state.iterations() * files().size);
    state.counters["peak_rss_kb"] = double(peakRssKb());
    state.counters["peak_rss_growth_kb"] = double(peakRssKb() - before);
}

// Each pass starts a new process, so the time includes launching openssl as well as the cipher
// work. Its memory belongs to the child process, which is why no peak counter is set here.
void runOpenssl(benchmark::State &state, bool decrypt, const QString &from, const QString &to)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    // With -K the key is given directly, so openssl derives nothing from a password and writes no
    // salt header. The 32 hex digits after -iv make up the 16 bytes of one AES block.
    QStringList arguments = {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                             QString::fromLatin1(key.toHex()), QStringLiteral("-iv"), QString(32, u'0'),
                             QStringLiteral("-in"), from, QStringLiteral("-out"), to};
    // Index 1 is right after "enc", which has to stay first as the subcommand.
    if (decrypt)
        arguments.insert(1, QStringLiteral("-d"));
    for (auto _ : state) {
        QFile::remove(to);
        QProcess process;
        process.start(openssl, arguments);
        // -1 waits without a limit; the default of 30 seconds could cut off a large file. A
        // process that never started also makes the wait return false.
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            state.SkipWithError("openssl failed");
    }
    state.SetBytesProcessed(state.iterations() * files().size);
}

void BM_StoreEncrypt(benchmark::State &state)
{
    runStore(state, VHAttachmentStream::Direction::Encrypt, files().plain, files().body);
}
void BM_OpensslEncrypt(benchmark::State &state)
{
    runOpenssl(state, false, files().plain, files().opensslBody);
}
// Reads the body that BM_StoreEncrypt left behind, so that benchmark must have run earlier in the
// same process. A filter that selects a decrypt benchmark has to select it too.
void BM_StoreDecrypt(benchmark::State &state)
{
    runStore(state, VHAttachmentStream::Direction::Decrypt, files().body, files().out);
}
// Also decrypts the store's body, not openssl's own, so both decrypt benchmarks read the same
// file.
void BM_OpensslDecrypt(benchmark::State &state)
{
    runOpenssl(state, true, files().body, files().opensslOut);
}

// Interleaved, so both see the same cache and load.
BENCHMARK(BM_StoreEncrypt)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
// Real time is needed for a fair comparison: the cipher work here happens in a child process,
// whose CPU time the benchmark would not count as its own.
BENCHMARK(BM_OpensslEncrypt)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreDecrypt)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpensslDecrypt)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    files(); // the input is benchFiles before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deletes the temporary directory with all its files, once no benchmark can ask for them any
    // more.
    benchFiles.reset();
    return 0;
}
