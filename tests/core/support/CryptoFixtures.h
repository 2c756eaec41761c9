#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

// Known-answer fixtures under tests/data/crypto (made by make_vectors.py there).
namespace CryptoFixtures {
QJsonDocument load(const QString &name); // e.g. "aes_vectors.json"; fails the test when unreadable
QByteArray hex(const QString &text); // hex text to bytes
} // namespace CryptoFixtures
