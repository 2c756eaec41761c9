/*
 * Evaluates XPath expressions on libxml2 trees and turns the matched nodes into nested Qt maps.
 * The HTML entry point parses the bytes, hands the tree to the general query function and frees it
 * afterwards. That function builds a context and a result object, converts the matched nodes one
 * by one, recursing into attributes and children, and frees both before it returns. Text is copied
 * into the maps, so they stay valid once the tree is gone.
 */
#include "XPathQuery.h"

#include "VHStoreLog.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <climits>
#include <mutex>

namespace {

QString fromXml(const xmlChar *text)
{
    // libxml2 keeps its strings in UTF-8 whatever the page's own encoding was; the QString is a
    // copy and does not depend on the tree.
    return QString::fromUtf8(reinterpret_cast<const char *>(text));
}

// Converts one node. Text nodes with a parent are merged into the parent's
// "nodeContent" and give no dictionary of their own (null map).
QVariantMap DictionaryForNode(xmlNodePtr node, QVariantMap *parent)
{
    QVariantMap result;
    if (node->name)
        result.insert(QVHppleNodeNameKey, fromXml(node->name));

    // A document type node is really an xmlDtd, which has no text at the place of `content`, so
    // its value must not be read as a string.
    if (node->content && node->type != XML_DOCUMENT_TYPE_NODE) {
        const QString content = fromXml(node->content);
        // For "<p> a <b>x</b> c </p>" the two texts are trimmed to "a" and "c" and give p the
        // content "ac", while b becomes p's only child dictionary. A matched text node has no
        // parent here and keeps its own dictionary, untrimmed.
        if (result.value(QVHppleNodeNameKey).toString() == QVHppleTextNodeName && parent) {
            const QString trimmed = content.trimmed();
            const QVariant existing = parent->value(QVHppleNodeContentKey);
            parent->insert(QVHppleNodeContentKey,
                           existing.isValid() ? QString(existing.toString() + trimmed) : trimmed);
            return {};
        }
        result.insert(QVHppleNodeContentKey, content);
    }

    QVariantList attributes;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        QVariantMap entry;
        if (attribute->name)
            entry.insert(QVHppleNodeAttributeNameKey, fromXml(attribute->name));
        if (attribute->children) {
            // An attribute's value is a text node below it, so passing the entry as parent merges
            // the value into it: href="/a" gives the name "href" and the content "/a". Only the
            // first child is looked at.
            const QVariantMap child = DictionaryForNode(attribute->children, &entry);
            if (!child.isEmpty())
                entry.insert(QVHppleNodeAttributeContentKey, child);
        }
        if (!entry.isEmpty())
            attributes.append(entry);
    }
    if (!attributes.isEmpty())
        result.insert(QVHppleNodeAttributeArrayKey, attributes);

    QVariantList children;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        // Text children write into `result` and come back empty, so the check below keeps them out
        // of the child list.
        const QVariantMap dictionary = DictionaryForNode(child, &result);
        if (!dictionary.isEmpty())
            children.append(dictionary);
    }
    if (!children.isEmpty())
        result.insert(QVHppleNodeChildrenKey, children);
    return result;
}

} // namespace

void XPathQueryInitialize()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the initialisation is done.
    std::call_once(once, [] { xmlInitParser(); });
}

QVariantList PerformXPathQuery(_xmlDoc *document, const QString &query, bool *ok)
{
    // Cleared first, so that each early return below reports a failure.
    if (ok)
        *ok = false;
    XPathQueryInitialize();
    xmlXPathContextPtr context = xmlXPathNewContext(document);
    if (!context) {
        qCWarning(vhStoreLog) << "Unable to create XPath context.";
        return {};
    }
    const QByteArray expression = query.toUtf8();
    xmlXPathObjectPtr object = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(expression.constData()), context);
    if (!object) {
        qCWarning(vhStoreLog) << "Unable to evaluate XPath.";
        xmlXPathFreeContext(context);
        return {};
    }
    QVariantList result;
    bool evaluated = true;
    // An expression such as count(//a) evaluates to a number, which has no node set, and counts as
    // failed. A set that exists but holds no nodes gives an empty list with `ok` true.
    if (!object->nodesetval) {
        qCWarning(vhStoreLog) << "Nodes was nil.";
        evaluated = false;
    } else {
        for (int i = 0; i < object->nodesetval->nodeNr; ++i) {
            const QVariantMap dictionary = DictionaryForNode(object->nodesetval->nodeTab[i], nullptr);
            if (!dictionary.isEmpty())
                result.append(dictionary);
        }
    }
    xmlXPathFreeObject(object);
    xmlXPathFreeContext(context);
    if (ok)
        *ok = evaluated;
    return result;
}

QVariantList PerformHTMLXPathQuery(const QByteArray &document, const QString &query, bool *ok)
{
    if (ok)
        *ok = false;
    // htmlReadMemory takes the length as an int, so a larger document is refused before the cast
    // below could cut it short.
    if (document.isEmpty() || document.size() > INT_MAX)
        return {};
    XPathQueryInitialize();
    htmlDocPtr parsed = htmlReadMemory(document.constData(), int(document.size()), "", nullptr,
                                       HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!parsed)
        return {};
    // `ok` is set by the query from here on; the tree has to live until it returns, as the result
    // set points into it.
    QVariantList result = PerformXPathQuery(parsed, query, ok);
    xmlFreeDoc(parsed);
    return result;
}
