#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// A small layer over libxml2: parse an HTML page held in memory, evaluate an
// XPath expression on it and hand back the matching nodes as plain dictionaries.
//
// Node dictionary keys (each present only when it has a value):
//   "nodeName"           the node's name ("text" for text nodes)
//   "nodeContent"        a node's own content, or for an element its direct text
//                        children, each trimmed, joined with nothing between them
//   "nodeAttributeArray" attribute dictionaries in order
//   "nodeChildArray"     node dictionaries of the children, text children left out
// Attribute dictionary keys: "attributeName", "nodeContent" (the trimmed value)
// and "attributeContent" (a non-text first child's node dictionary).
//
// Thread-safe: no shared state besides libxml2's own, which is initialised once
// before the first parse.
inline const QString QVHppleNodeContentKey = QStringLiteral("nodeContent");
inline const QString QVHppleNodeNameKey = QStringLiteral("nodeName");
inline const QString QVHppleNodeChildrenKey = QStringLiteral("nodeChildArray");
inline const QString QVHppleNodeAttributeArrayKey = QStringLiteral("nodeAttributeArray");
inline const QString QVHppleNodeAttributeNameKey = QStringLiteral("attributeName");
inline const QString QVHppleNodeAttributeContentKey = QStringLiteral("attributeContent");
inline const QString QVHppleTextNodeName = QStringLiteral("text");

struct _xmlDoc;

// Initialises libxml2 once per process (idempotent, thread-safe). Called by the
// functions below; a program that parses from several threads may call it early.
void XPathQueryInitialize();

// Parses `document` as HTML (errors and warnings suppressed, no network) and
// evaluates `query` on it. Null (isNull()) when the bytes do not parse or the
// query fails; an empty list when nothing matched.
QVariantList PerformHTMLXPathQuery(const QByteArray &document, const QString &query, bool *ok = nullptr);

// Evaluates `query` on a parsed document. `ok` is false (and the failure logged)
// when no context can be made, the expression does not evaluate or the result
// holds no node set.
QVariantList PerformXPathQuery(_xmlDoc *document, const QString &query, bool *ok = nullptr);
