// Reading and mapping a LastPass export of 10,000 rows: the CSV reader alone,
// and the reader with the mapping of every row into an item.
#include "VHLastPassCsv.h"
#include "VHLastPassImporter.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

constexpr int rowCount = 10000;

QByteArray quoted(const QByteArray &text)
{
    QByteArray result = text;
    result.replace('"', "\"\"");
    return '"' + result + '"';
}

// Seven logins in ten (some with notes, quotes, commas and a one-time code),
// the rest secure notes: plain ones and structured ones of several kinds.
QByteArray generatedExport()
{
    QByteArray csv = "url,username,password,totp,extra,name,grouping,fav\n";
    for (int i = 0; i < rowCount; ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray url = "https://site" + n + ".example.com/login";
        QByteArray username = "user" + n + "@example.com";
        QByteArray password = quoted("p,a\"ss" + n);
        QByteArray totp = i % 5 == 0 ? "JBSWY3DPEHPK3PXP" : "";
        QByteArray extra;
        QByteArray name = "Site " + n;
        switch (i % 10) {
        case 7:
            url = "http://sn";
            username = password = totp = "";
            extra = quoted("NoteType:Credit Card\nLanguage:en-US\nName on Card:User " + n
                + "\nType:VISA\nNumber:4111111111111111\nSecurity Code:123\nStart Date:,\n"
                  "Expiration Date:January,2030\nNotes:card note "
                + n + "\nsecond line: with colon");
            break;
        case 8:
            url = "http://sn";
            username = password = totp = "";
            extra = quoted("NoteType:SSH Key\nLanguage:en-US\nBit Strength:2048\nFormat:RSA\nPassphrase:pw\n"
                           "Private Key:-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA"
                + n
                + "\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\nPublic Key:ssh-rsa AAAA\n"
                  "Hostname:host"
                + n + ".example.com\nDate:March,3,2021\nNotes:");
            break;
        case 9:
            url = "http://sn";
            username = password = totp = "";
            extra = quoted("Plain note " + n + "\nwith a second line, and a comma");
            break;
        default:
            if (i % 3 == 0)
                extra = quoted("Login note " + n + "\nQuestion: answer");
            break;
        }
        csv += url + ',' + username + ',' + password + ',' + totp + ',' + extra + ',' + name + ",Group\\Sub,"
            + (i % 4 == 0 ? "1" : "0") + '\n';
    }
    return csv;
}

const QByteArray &exportBytes()
{
    static const QByteArray bytes = generatedExport();
    return bytes;
}

void BM_ReadCsv(benchmark::State &state)
{
    const QByteArray &bytes = exportBytes();
    for (auto _ : state) {
        auto records = VHLastPassCsv::parse(bytes);
        if (!records || records->size() != rowCount + 1)
            state.SkipWithError("the export did not read");
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);

void BM_ReadAndMap(benchmark::State &state)
{
    const QByteArray &bytes = exportBytes();
    const VHLastPassImporter importer;
    for (auto _ : state) {
        auto result = importer.mapData(bytes);
        if (!result || result->items.size() != rowCount)
            state.SkipWithError("the export did not map");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_ReadAndMap)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
