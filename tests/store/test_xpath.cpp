/*
 * Checks how HTML passes through an XPath query into elements whose attributes, text and children
 * can be read. Tests on literal pages go through search(); others call PerformHTMLXPathQuery() for
 * its ok flag, build an element from a hand-made node dictionary, or parse in several threads. The
 * tests share no state, so they can run in any order. List sizes are asserted before an entry is
 * indexed, so a wrong count ends the test instead of reading past the end.
 */
#include "QVHpple.h"
#include "XPathQuery.h"

#include <QVariantList>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QList<QVHppleElement> search(const char *html, const char *query)
{
    // The QVHpple is a temporary that is gone when this returns, so the elements must stay usable
    // without the object that found them.
    return QVHpple::hppleWithHTMLData(QByteArray(html)).searchWithXPathQuery(QString::fromUtf8(query));
}

TEST(XPathHelper, AttributeValuesAreTrimmedOfSpacesAndLineEnds)
{
    const auto links = search("<html><head><link rel=\"\n  apple-touch-icon \r\n\" href=\" /a.png \"></head></html>",
                              "//link");
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].objectForKey(QStringLiteral("rel")), QStringLiteral("apple-touch-icon"));
    EXPECT_EQ(links[0].objectForKey(QStringLiteral("href")), QStringLiteral("/a.png"));
    // Attribute names match by case: "REL" does not find "rel", and a missing name gives a null
    // string.
    EXPECT_TRUE(links[0].objectForKey(QStringLiteral("REL")).isNull());
}

TEST(XPathHelper, ElementTextRunsJoinAroundChildElements)
{
    const auto paragraphs = search("<p>  one \n<b>bold</b>\n two  </p>", "//p");
    ASSERT_EQ(paragraphs.size(), 1);
    const QVariantMap node = paragraphs[0].node();
    EXPECT_EQ(node.value(QVHppleNodeNameKey).toString(), QStringLiteral("p"));
    // Each run is trimmed and then joined with nothing between: "  one \n" and "\n two  " give
    // "onetwo". The text of <b> belongs to the child alone.
    EXPECT_EQ(node.value(QVHppleNodeContentKey).toString(), QStringLiteral("onetwo"));
    const QVariantList children = node.value(QVHppleNodeChildrenKey).toList();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0].toMap().value(QVHppleNodeNameKey).toString(), QStringLiteral("b"));
    EXPECT_EQ(children[0].toMap().value(QVHppleNodeContentKey).toString(), QStringLiteral("bold"));
}

TEST(XPathHelper, TextNodesSelectedDirectlyKeepTheirOwnContent)
{
    const auto texts = search("<p>  spaced  </p>", "//p/text()");
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].tagName(), QStringLiteral("text"));
    // A selected text node is not trimmed, unlike the text runs of an element.
    EXPECT_EQ(texts[0].content(), QStringLiteral("  spaced  "));
}

TEST(XPathHelper, NothingMatchedAndUnparsableInputGiveEmptyResults)
{
    EXPECT_TRUE(search("<html><body><p>x</p></body></html>", "//link").isEmpty());
    EXPECT_TRUE(search("", "//link").isEmpty());
    EXPECT_TRUE(search("\x01\x02\xff\xfe", "//link").isEmpty());
    // Starts as true, so the check below passes only if the failed query really writes false.
    bool ok = true;
    EXPECT_TRUE(PerformHTMLXPathQuery(QByteArrayLiteral("<p>x</p>"), QStringLiteral("//["), &ok).isEmpty());
    EXPECT_FALSE(ok);
    PerformHTMLXPathQuery(QByteArrayLiteral("<p>x</p>"), QStringLiteral("count(//p)"), &ok);
    EXPECT_FALSE(ok); // a number, no node set
}

TEST(XPathHelper, LaterAttributeOfTheSameNameWins)
{
    // The HTML parser itself keeps only the first of a repeated attribute, so the
    // rule is checked on a node dictionary that carries both.
    const QVariantMap first{{QVHppleNodeAttributeNameKey, QStringLiteral("rel")},
                            {QVHppleNodeContentKey, QStringLiteral("icon")}};
    const QVariantMap second{{QVHppleNodeAttributeNameKey, QStringLiteral("rel")},
                             {QVHppleNodeContentKey, QStringLiteral("image_src")}};
    const QVariantMap nameless{{QVHppleNodeContentKey, QStringLiteral("ignored")}};
    const QVHppleElement element = QVHppleElement::hppleElementWithNode(
        {{QVHppleNodeNameKey, QStringLiteral("link")},
         {QVHppleNodeAttributeArrayKey, QVariantList{first, nameless, second}}});
    // Of the three entries, the one without a name is dropped and the two named "rel" share one
    // key, which leaves one attribute.
    EXPECT_EQ(element.attributes().size(), 1);
    EXPECT_EQ(element.objectForKey(QStringLiteral("rel")), QStringLiteral("image_src"));
}

TEST(XPathHelper, ParsesFromManyThreadsAtOnce)
{
    QByteArray page = "<html><head>";
    for (int i = 0; i < 200; ++i)
        page += "<link rel=\"x\" href=\"/" + QByteArray::number(i) + "\">";
    page += "</head><body><p>unclosed <b>tags</body>";
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Each comparison adds 1 when all 200 links were found, so 8 threads of 20 rounds make
            // 160. The threads only read the shared page, and each parses with its own QVHpple.
            for (int i = 0; i < 20; ++i)
                good += QVHpple(page).searchWithXPathQuery(QStringLiteral("//link")).size() == 200;
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 160);
}

} // namespace
