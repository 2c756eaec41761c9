// Parse-and-map time of a 1Password interchange export of 10,000 records.
#include "VH1PasswordImporter.h"
#include "VH1PifReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int recordCount = 10000;

QJsonObject sectionField(
    const QString &name, const QString &title, const QJsonValue &value, bool concealed = false)
{
    return { { QStringLiteral("n"), name }, { QStringLiteral("t"), title }, { QStringLiteral("v"), value },
        { QStringLiteral("k"), concealed ? QStringLiteral("concealed") : QStringLiteral("string") } };
}

QJsonObject withSections(QJsonObject secure, const QJsonArray &fields)
{
    secure.insert(
        QStringLiteral("sections"), QJsonArray { QJsonObject { { QStringLiteral("fields"), fields } } });
    return secure;
}

// A mix like a real export: mostly web logins, then notes, cards and the rest.
QJsonObject makeRecord(int i)
{
    const QString n = QString::number(i);
    QJsonObject record { { QStringLiteral("uuid"), QString(QStringLiteral("R") + n) },
        { QStringLiteral("title"), QString(QStringLiteral("Item ") + n) },
        { QStringLiteral("createdAt"), 1420070400 + i }, { QStringLiteral("updatedAt"), 1450070400 + i } };
    QJsonObject secure { { QStringLiteral("notesPlain"), QString(QStringLiteral("Note of item ") + n) } };
    QString typeName;
    switch (i % 10) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        typeName = QStringLiteral("webforms.WebForm");
        record.insert(QStringLiteral("location"),
            QString(QStringLiteral("https://site") + n + QStringLiteral(".example/login")));
        secure.insert(QStringLiteral("fields"),
            QJsonArray { QJsonObject { { QStringLiteral("designation"), QStringLiteral("username") },
                             { QStringLiteral("name"), QStringLiteral("user") },
                             { QStringLiteral("type"), QStringLiteral("T") },
                             { QStringLiteral("value"), QString(QStringLiteral("user") + n) } },
                QJsonObject { { QStringLiteral("designation"), QStringLiteral("password") },
                    { QStringLiteral("name"), QStringLiteral("pass") },
                    { QStringLiteral("type"), QStringLiteral("P") },
                    { QStringLiteral("value"), QString(QStringLiteral("pw-") + n) } },
                QJsonObject { { QStringLiteral("name"), QStringLiteral("remember") },
                    { QStringLiteral("type"), QStringLiteral("C") },
                    { QStringLiteral("value"), QStringLiteral("\u2713") } } });
        secure.insert(QStringLiteral("URLs"),
            QJsonArray { QJsonObject { { QStringLiteral("url"),
                QString(QStringLiteral("https://alt") + n + QStringLiteral(".example")) } } });
        secure = withSections(
            secure, { sectionField(QStringLiteral("a"), QStringLiteral("recovery"), n, true) });
        break;
    case 5:
        typeName = QStringLiteral("securenotes.SecureNote");
        break;
    case 6:
        typeName = QStringLiteral("wallet.financial.CreditCard");
        secure = withSections(secure,
            { sectionField(QStringLiteral("cardholder"), QStringLiteral("name"), n),
                sectionField(QStringLiteral("type"), QStringLiteral("type"), QStringLiteral("visa")),
                sectionField(
                    QStringLiteral("ccnum"), QStringLiteral("number"), QString(QStringLiteral("4111") + n)),
                sectionField(QStringLiteral("cvv"), QStringLiteral("cvv"), QStringLiteral("123"), true),
                sectionField(QStringLiteral("expiry"), QStringLiteral("expiry"), 202705),
                sectionField(QStringLiteral("phoneLocal"), QStringLiteral("phone"), QStringLiteral("555")),
                sectionField(
                    QStringLiteral("creditLimit"), QStringLiteral("credit limit"), QStringLiteral("5000")) });
        break;
    case 7:
        typeName = QStringLiteral("identities.Identity");
        secure = withSections(secure,
            { sectionField(QStringLiteral("firstname"), QStringLiteral("first"), QStringLiteral("Ann")),
                sectionField(QStringLiteral("lastname"), QStringLiteral("last"), n),
                sectionField(QStringLiteral("sex"), QStringLiteral("sex"), QStringLiteral("female")),
                sectionField(QStringLiteral("birthdate"), QStringLiteral("born"), 315532800),
                sectionField(QStringLiteral("address"), QStringLiteral("address"),
                    QJsonObject { { QStringLiteral("street"), QStringLiteral("1 Main St") },
                        { QStringLiteral("city"), QStringLiteral("Springfield") },
                        { QStringLiteral("country"), QStringLiteral("us") } }) });
        break;
    case 8:
        typeName = QStringLiteral("wallet.financial.BankAccountUS");
        secure.insert(QStringLiteral("bankName"), QStringLiteral("Bank"));
        secure.insert(QStringLiteral("accountNo"), n);
        secure.insert(QStringLiteral("accountType"), QStringLiteral("checking"));
        secure.insert(QStringLiteral("telephonePin"), QStringLiteral("1234"));
        break;
    default:
        typeName = QStringLiteral("wallet.computer.UnixServer");
        secure = withSections(secure,
            { sectionField(QStringLiteral("url"), QStringLiteral("url"), QString(QStringLiteral("srv") + n)),
                sectionField(QStringLiteral("username"), QStringLiteral("user"), QStringLiteral("root")),
                sectionField(QStringLiteral("password"), QStringLiteral("pw"), n, true),
                sectionField(
                    QStringLiteral("x"), QStringLiteral("admin console url"), QStringLiteral("https://a")) });
        break;
    }
    record.insert(QStringLiteral("typeName"), typeName);
    record.insert(QStringLiteral("secureContents"), secure);
    return record;
}

const QByteArray &exportText()
{
    static const QByteArray text = [] {
        QByteArray bytes;
        for (int i = 0; i < recordCount; ++i) {
            bytes += QJsonDocument(makeRecord(i)).toJson(QJsonDocument::Compact);
            bytes += "\n***5642bee8-a5ff-11dc-8314-0800200c9a66***\n";
        }
        return bytes;
    }();
    return text;
}

void BM_SplitAndParse(benchmark::State &state)
{
    const QByteArray &text = exportText();
    for (auto _ : state) {
        const std::optional<VH1PifReader::Records> records = VH1PifReader::parse(text);
        benchmark::DoNotOptimize(records->records.size());
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_SplitAndParse)->Unit(benchmark::kMillisecond);

void BM_MapParsedRecords(benchmark::State &state)
{
    const VH1PifReader::Records parsed = VH1PifReader::parse(exportText()).value();
    const VH1PasswordImporter importer;
    for (auto _ : state) {
        qsizetype mapped = 0;
        for (const QJsonObject &record : parsed.records)
            mapped += importer.mapRecord(record).has_value();
        if (mapped != recordCount)
            state.SkipWithError("not every record was mapped");
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(BM_MapParsedRecords)->Unit(benchmark::kMillisecond);

void BM_ParseAndMap(benchmark::State &state)
{
    const QByteArray &text = exportText();
    const VH1PasswordImporter importer;
    for (auto _ : state) {
        const VHImportResult result = importer.mapData(text).value();
        if (result.items.size() != recordCount)
            state.SkipWithError("not every record was mapped");
        benchmark::DoNotOptimize(result.items.size());
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseAndMap)->Unit(benchmark::kMillisecond);

void BM_ReadParseAndMapFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.1pif"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(exportText()) != exportText().size()) {
        state.SkipWithError("cannot write the export");
        return;
    }
    file.close();
    const VH1PasswordImporter importer;
    for (auto _ : state) {
        const std::optional<VHImportResult> result = importer.mapFile(path);
        if (!result || result->items.size() != recordCount)
            state.SkipWithError("not every record was mapped");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(BM_ReadParseAndMapFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
