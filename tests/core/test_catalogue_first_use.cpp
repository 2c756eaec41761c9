// The catalogue is built on first use, so these tests live in their own program:
// in one that had already used it, nothing here would happen for the first time.
#include "VHItemDescriptor.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Translates a few catalogue words, as a German translation file would.
class GermanWords final : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "VHItemDescriptor") != 0)
            return {};
        const QString text = QString::fromUtf8(sourceText);
        if (text == "Male"_L1)
            return u"Männlich"_s;
        if (text == "Female"_L1)
            return u"Weiblich"_s;
        if (text == "Sex"_L1)
            return u"Geschlecht"_s;
        if (text == "None"_L1)
            return u"Keine"_s;
        return {};
    }
};

} // namespace

// Several threads that use the catalogue for the first time at once all get the
// one complete catalogue: no thread sees it half built, none builds a second one.
// The translator is installed first, as the programs do, and translates labels
// while keeping stored choices as they are.
TEST(CatalogueFirstUse, IsBuiltOnceWhenThreadsRaceAndTranslatesOnlyDisplayTexts)
{
    GermanWords german;
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));

    constexpr int threadCount = 8;
    std::latch start(threadCount);
    std::vector<const QList<const VHItemDescriptor *> *> lists(threadCount);
    std::vector<const VHItemDescriptor *> notes(threadCount);
    std::vector<qsizetype> rowCounts(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Half the threads enter through the type lookup, half through the list.
            if (i % 2)
                notes[i] = VHItemDescriptor::itemDescriptorForType(VHItemTypeNote);
            lists[i] = &VHItemDescriptor::itemDescriptors();
            if (!notes[i])
                notes[i] = VHItemDescriptor::itemDescriptorForType(VHItemTypeNote);
            for (const VHItemDescriptor *d : *lists[i])
                rowCounts[i] += d->rows().size();
        });
    }
    for (std::thread &t : threads)
        t.join();

    for (int i = 0; i < threadCount; ++i) {
        EXPECT_EQ(lists[i], lists[0]);
        EXPECT_EQ(notes[i], notes[0]);
        EXPECT_EQ(lists[i]->size(), 20);
        EXPECT_EQ(rowCounts[i], 136);
    }
    ASSERT_NE(notes[0], nullptr);

    const VHItemDescriptor *identity = VHItemDescriptor::itemDescriptorForType(VHItemTypeIdentity);
    ASSERT_NE(identity, nullptr);
    const VHRowDescriptor *sex = identity->rowForKey(u"sex"_s);
    ASSERT_NE(sex, nullptr);
    EXPECT_EQ(sex->label(), u"Geschlecht"_s);
    EXPECT_EQ(sex->shortLabel(), u"Geschlecht"_s);
    EXPECT_EQ(sex->options(), QStringList({u"Male"_s, u"Female"_s}));
    EXPECT_EQ(sex->optionLabels(), QStringList({u"Männlich"_s, u"Weiblich"_s}));

    // Choices that are protocol names, not words, are shown as they are.
    const VHRowDescriptor *security
        = VHItemDescriptor::itemDescriptorForType(VHItemTypeEmailAccount)->rowForKey(u"emailSecurity"_s);
    ASSERT_NE(security, nullptr);
    EXPECT_EQ(security->optionLabels(), QStringList({u"None"_s, u"SSL"_s, u"TLS"_s}));
    EXPECT_EQ(identity->label(), u"Identity"_s); // untranslated words stay English

    QCoreApplication::removeTranslator(&german);
}
