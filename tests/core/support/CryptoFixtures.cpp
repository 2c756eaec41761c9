/*
 * Gives the crypto tests their JSON vectors and decodes hex text to bytes.
 */
#include "CryptoFixtures.h"

#include "TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace CryptoFixtures {

QJsonDocument load(const QString &name)
{
    QFile file(TestEnvironment::dataFile(QStringLiteral("crypto/") + name));
    // Reading goes on after a failure here, so an unreadable file gives a null document and a
    // parse failure as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    EXPECT_EQ(parseError.error, QJsonParseError::NoError) << qPrintable(parseError.errorString());
    return document;
}

QByteArray hex(const QString &text)
{
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace CryptoFixtures
