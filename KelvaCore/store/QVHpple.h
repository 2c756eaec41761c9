#pragma once

#include "QVHppleElement.h"

#include <QByteArray>
#include <QList>
#include <QString>

// An HTML document held as bytes; every search parses it anew, so a document
// may be searched from any one thread at a time and keeps no parsed state.
class QVHpple final
{
public:
    explicit QVHpple(const QByteArray &data) : m_data(data) {}
    static QVHpple hppleWithHTMLData(const QByteArray &data) { return QVHpple(data); }

    const QByteArray &data() const { return m_data; }
    // Always null: the parser detects the encoding from the page itself.
    QString encoding() const { return {}; }
    bool isXML() const { return false; }

    // The matching nodes in document order; empty when nothing matched or the
    // parse or the query failed.
    QList<QVHppleElement> searchWithXPathQuery(const QString &query) const;

private:
    QByteArray m_data;
};
