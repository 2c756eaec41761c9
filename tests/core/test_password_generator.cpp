/*
 * Checks a random password generator by properties that must hold for every result, as no fixed
 * output can be expected. For many settings the tests generate repeatedly and verify length, share
 * of each character class, separators, letter case and whether the syllables are made of known
 * trigrams. Other tests put in failing random sources, watch the change signal and compare the
 * output of two separate processes.
 */
#include "VHPasswordGenerator.h"
#include "VHTrigramTable.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The bounds tested below hold for each single password, so more rounds need no tolerance; they
// only raise the chance of meeting a violation.
constexpr int kRounds = 60;

// Lengths are counted in code points: 😀 takes two UTF-16 units in a QString but must count as one
// character.
QList<uint> codePoints(const QString &s)
{
    return s.toUcs4();
}

QSet<uint> setOf(const QString &s)
{
    const QList<uint> points = s.toUcs4();
    return QSet<uint>(points.begin(), points.end());
}

// A failure is reported and then yields an empty string, so callers can go on to their own checks.
// ASSERT is not possible in a function that returns a value. An empty password with a value is no
// failure: it is the result for length 0.
QString generated(const VHPasswordGenerator &generator)
{
    VHError error;
    const std::optional<QString> password = generator.generate(&error);
    EXPECT_TRUE(password.has_value()) << qPrintable(error.toString());
    return password.value_or(QString());
}

// The five numbers after the length are relative weights, not counts. Characters are shared out in
// proportion to them.
struct AdvancedCase
{
    const char *name;
    qint64 length;
    qint64 upper, lower, digits, symbols, custom;
    QString customChars;
};

// The classes in weight order, as the generator counts them.
QList<QSet<uint>> classSets(const AdvancedCase &c)
{
    // The position in this list is the class index and must match the order of `weights` in the
    // test. Classifying stops at the first set that contains a character, so a custom character
    // that also belongs to a built-in class would be counted there.
    return { setOf(VHPasswordGenerator::uppercaseCharacters()),
        setOf(VHPasswordGenerator::lowercaseCharacters()), setOf(VHPasswordGenerator::digitCharacters()),
        setOf(VHPasswordGenerator::symbolCharacters()), setOf(c.customChars) };
}

} // namespace

TEST(PasswordGenerator, AdvancedModeKeepsLengthClassesAndQuotas)
{
    const AdvancedCase cases[] = {
        { "defaults", 10, 5, 5, 5, 5, 0, {} },
        { "digits only", 16, 0, 0, 5, 0, 0, {} },
        { "custom weight without characters", 12, 5, 5, 5, 5, 9, u""_s },
        { "uneven weights", 23, 1, 7, 0, 2, 0, {} },
        { "custom code points, astral included", 40, 1, 0, 2, 0, 6, u"é😀ß𝄞"_s },
        { "only custom", 9, 0, 0, 0, 0, 1, u"😀"_s },
        { "one character", 1, 5, 5, 5, 5, 5, u"ñé"_s },
        { "longest", VHPasswordGenerator::kMaxLength, 3, 1, 4, 1, 5, u"€"_s },
        { "zero length", 0, 5, 5, 5, 5, 0, {} },
        { "all weights zero", 20, 0, 0, 0, 0, 0, u"x"_s },
    };
    for (const AdvancedCase &c : cases) {
        SCOPED_TRACE(c.name);
        VHPasswordGenerator generator;
        generator.setLength(c.length);
        generator.setUppercaseWeight(c.upper);
        generator.setLowercaseWeight(c.lower);
        generator.setDigitsWeight(c.digits);
        generator.setSymbolsWeight(c.symbols);
        generator.setCustomWeight(c.custom);
        generator.setCustomChars(c.customChars);

        const QList<QSet<uint>> sets = classSets(c);
        // A custom weight without characters counts as 0. In the case with weight 9 the total is
        // therefore 20, not 29, and each of the four classes gets exactly 3 of the 12 characters.
        QList<qint64> weights { c.upper, c.lower, c.digits, c.symbols,
            c.customChars.isEmpty() ? 0 : c.custom };
        qint64 total = 0;
        for (qint64 w : weights)
            total += w;
        // With no class taking part the password is empty, whatever length was asked for, and this
        // is not an error.
        const qint64 expectedLength = total == 0 ? 0 : c.length;
        // Class i holds at most ceil(w_i * L / W) characters, so at least
        // L minus the other classes' maxima.
        QList<qint64> most, least;
        // Rounds up in integers. For weights 1, 7, 0, 2 and length 23 the total is 10 and the
        // maxima are 3, 17, 0 and 5.
        for (qint64 w : weights)
            most.append(total == 0 ? 0 : (w * c.length + total - 1) / total);
        qint64 sumMost = 0;
        for (qint64 m : most)
            sumMost += m;
        // Continues that example: the maxima add up to 25, so the minima are 23 - 22 = 1, 23 - 8 =
        // 15, 0 and 23 - 20 = 3. For a class with weight 0 the difference is negative, hence the
        // clamp.
        for (qsizetype i = 0; i < most.size(); ++i)
            least.append(std::max<qint64>(0, expectedLength - (sumMost - most.at(i))));

        const int rounds = c.length > 100 ? 5 : kRounds;
        for (int round = 0; round < rounds; ++round) {
            const QString password = generated(generator);
            const QList<uint> points = codePoints(password);
            ASSERT_EQ(points.size(), expectedLength) << qPrintable(password);
            QList<qint64> perClass(sets.size(), 0);
            for (uint p : points) {
                // An index that runs past the last set means the character belongs to no class.
                // The ASSERT must come before the count, which would otherwise be written out of
                // range.
                qsizetype cls = 0;
                while (cls < sets.size() && !sets.at(cls).contains(p))
                    ++cls;
                ASSERT_LT(cls, sets.size()) << "unexpected code point " << quint32(p);
                ++perClass[cls];
            }
            for (qsizetype i = 0; i < sets.size(); ++i) {
                EXPECT_LE(perClass.at(i), most.at(i)) << "class " << i << " in " << qPrintable(password);
                EXPECT_GE(perClass.at(i), least.at(i)) << "class " << i << " in " << qPrintable(password);
            }
        }
    }
}

TEST(PasswordGenerator, UnpairedSurrogatesInCustomCharactersAreIgnored)
{
    // With the other weights at 0, every character has to come from the custom set, so the result
    // is predictable in spite of the random source.
    VHPasswordGenerator generator;
    generator.setUppercaseWeight(0);
    generator.setLowercaseWeight(0);
    generator.setDigitsWeight(0);
    generator.setSymbolsWeight(0);
    generator.setCustomWeight(1);
    generator.setLength(30);

    // A low surrogate first, a high one before a letter and a high one last.
    generator.setCustomChars(QChar(0xDC00) + QChar(0xD83D) + u"x"_s + QChar(0xD83D));
    // Only "x" remains. Code that took the unit after a high surrogate as its other half without
    // looking would have swallowed it.
    EXPECT_EQ(generated(generator), QString(30, u'x'));

    // Nothing usable left: the custom class takes no part and no class remains.
    generator.setCustomChars(QString(QChar(0xDC00)));
    // The custom weight is still 1 here, so it is the lack of usable characters that takes the
    // class out.
    EXPECT_EQ(generated(generator), QString());
}

TEST(PasswordGenerator, PronounceableModeKeepsLengthSeparatorsCaseAndTrigrams)
{
    // The short lengths lie around the syllable size of 3 to 5 letters, where a remainder too
    // small for a full syllable has to be dealt with.
    const qint64 lengths[] = { 1, 2, 3, 4, 5, 7, 8, 13, 64, VHPasswordGenerator::kMaxLength };
    // 77, like 42 among the cases below, is a value without a meaning of its own: an unknown
    // separator acts as the hyphen and an unknown case as lower case.
    const quint64 separators[] = { 0, 1, 2, 3, 77 };
    const quint64 cases[] = { 0, 1, 2, 42 };
    const QString digits = VHPasswordGenerator::digitCharacters();
    const QString symbols = VHPasswordGenerator::symbolCharacters();

    for (qint64 length : lengths) {
        for (quint64 separator : separators) {
            for (quint64 passwordCase : cases) {
                SCOPED_TRACE(QStringLiteral("length %1 separator %2 case %3")
                                 .arg(length)
                                 .arg(separator)
                                 .arg(passwordCase)
                                 .toStdString());
                VHPasswordGenerator generator;
                generator.setPronounceable(true);
                generator.setLength(length);
                generator.setSeparator(separator);
                generator.setPasswordCase(passwordCase);
                const QString allowedSeparators = separator == 0 ? QString()
                    : separator == 2                             ? digits
                    : separator == 3                             ? symbols
                                                                 : u"-"_s;
                bool sawUpper = false, sawLower = false;
                const int rounds = length > 100 ? 3 : 8;
                for (int round = 0; round < rounds; ++round) {
                    const QString password = generated(generator);
                    ASSERT_EQ(password.size(), length) << qPrintable(password);

                    // Each separator opens a new group, so "abc-de" gives "abc" and "de". A
                    // separator at either end, or two in a row, leaves an empty group, which then
                    // fails the size check.
                    QStringList groups { QString() };
                    for (QChar ch : password) {
                        if (ch.isLetter()) {
                            ASSERT_TRUE(ch.toLower() >= u'a' && ch.toLower() <= u'z') << qPrintable(password);
                            EXPECT_FALSE(passwordCase == 1 && ch.isLower()) << qPrintable(password);
                            EXPECT_FALSE((passwordCase == 2 || passwordCase == 42) && ch.isUpper())
                                << qPrintable(password);
                            sawUpper |= ch.isUpper();
                            sawLower |= ch.isLower();
                            // Lower case throughout, because the trigram table is indexed from a =
                            // 0 to z = 25.
                            groups.last().append(ch.toLower());
                        } else {
                            ASSERT_TRUE(allowedSeparators.contains(ch)) << qPrintable(password);
                            groups.append(QString());
                        }
                    }
                    // Without separators the syllable borders cannot be seen, so the checks by
                    // group have nothing to work on.
                    if (separator == 0)
                        continue;
                    // Syllables of 3 to 5 letters; only the last one takes what
                    // is missing, and no separator stands first or last.
                    for (qsizetype g = 0; g < groups.size(); ++g) {
                        const QString &group = groups.at(g);
                        const bool last = g == groups.size() - 1;
                        EXPECT_TRUE(last ? group.size() >= 1 && group.size() <= 7
                                         : group.size() >= 3 && group.size() <= 5)
                            << qPrintable(password);
                        const auto letter = [&](qsizetype i) { return group.at(i).unicode() - u'a'; };
                        if (group.size() >= 3) {
                            // Tests every overlapping triple within a group: "abcd" is looked up
                            // as abc and bcd. Triples across a separator are left out, as
                            // syllables are independent there.
                            for (qsizetype i = 0; i + 2 < group.size(); ++i)
                                EXPECT_GT(VHTrigramTable::count(letter(i), letter(i + 1), letter(i + 2)), 0)
                                    << qPrintable(group);
                        } else if (!group.isEmpty()) {
                            // One or two letters form no trigram, so it is enough that some known
                            // trigram begins with them. A single letter may be continued by any of
                            // the 676 pairs.
                            bool starts = false;
                            for (int b = 0; b < 26; ++b)
                                for (int c = 0; c < 26; ++c)
                                    starts |= VHTrigramTable::count(
                                                  letter(0), group.size() > 1 ? letter(1) : b, c)
                                        > 0;
                            EXPECT_TRUE(starts) << qPrintable(group);
                        }
                    }
                }
                // Only demanded of long passwords, since a short one can come out in a single case
                // by chance. The flags gather over all rounds of the setting.
                if (passwordCase == 0 && length >= 64) {
                    EXPECT_TRUE(sawUpper);
                    EXPECT_TRUE(sawLower);
                }
            }
        }
    }
}

TEST(PasswordGenerator, SettingsAreClampedAndChangesReported)
{
    VHPasswordGenerator generator;
    // Has to be connected before the first setter runs, or the list of keys compared below would
    // be incomplete.
    QSignalSpy changes(&generator, &VHPasswordGenerator::settingChanged);

    // A negative length becomes 0, and both modes then give an empty password, not an error.
    generator.setLength(-5);
    EXPECT_EQ(generator.length(), 0);
    EXPECT_EQ(generated(generator), QString());
    generator.setPronounceable(true);
    EXPECT_EQ(generated(generator), QString());
    generator.setPronounceable(false);

    generator.setLength(qint64(1) << 40);
    EXPECT_EQ(generator.length(), VHPasswordGenerator::kMaxLength);
    EXPECT_EQ(generated(generator).size(), VHPasswordGenerator::kMaxLength);

    generator.setUppercaseWeight(-3);
    generator.setSymbolsWeight(std::numeric_limits<qint64>::max());
    EXPECT_EQ(generator.uppercaseWeight(), 0);
    EXPECT_EQ(generator.symbolsWeight(), VHPasswordGenerator::kMaxWeight);

    // The signal's first argument names the setting. Clamped calls are reported like others, and
    // generating in between must not add entries.
    QStringList keys;
    for (const QList<QVariant> &args : changes)
        keys.append(args.at(0).toString());
    EXPECT_EQ(keys,
        QStringList({ u"length"_s, u"pronounceable"_s, u"pronounceable"_s, u"length"_s, u"uppercaseWeight"_s,
            u"symbolsWeight"_s }));

    // Setting the value a setting already has is no change.
    changes.clear();
    // One above the maximum is clamped to the value already held, so the comparison with the old
    // value must come after clamping.
    generator.setLength(VHPasswordGenerator::kMaxLength + 1);
    generator.setCustomWeight(0);
    EXPECT_EQ(changes.size(), 0);
}

TEST(PasswordGenerator, FailingRandomSourceGivesNoPassword)
{
    struct SourceCase
    {
        const char *name;
        // A factory instead of a finished source: each mode gets a fresh one, so the call counter
        // below starts from 0 again.
        std::function<VHPasswordGenerator::RandomSource()> make;
    };
    const SourceCase sources[] = {
        { "fails at once", [] { return [](unsigned char *, int) { return false; }; } },
        { "fails after a first block",
            [] {
                // Succeeds on the first call and fails from the second on. The password has 200
                // characters so that one block is not enough and the failure comes midway; the
                // part already drawn must not be returned.
                return [calls = 0](unsigned char *buffer, int length) mutable {
                    std::fill(buffer, buffer + length, 0x11);
                    return ++calls == 1;
                };
            } },
        // All ones is above every rejection limit of a bound that is no power
        // of two: a stuck source must end in an error, not loop for ever.
        { "stuck at all ones",
            [] {
                // Reports success each time, so the generator can only get out through a limit of
                // its own on retries.
                return [](unsigned char *buffer, int length) {
                    std::fill(buffer, buffer + length, 0xff);
                    return true;
                };
            } },
    };
    for (const SourceCase &s : sources) {
        for (bool pronounceable : { false, true }) {
            SCOPED_TRACE(std::string(s.name) + (pronounceable ? " pronounceable" : " advanced"));
            VHPasswordGenerator generator;
            generator.setLength(200);
            generator.setPronounceable(pronounceable);
            generator.setRandomSource(s.make());
            VHError error;
            // Expects no value at all, which callers can tell from the empty password of length 0.
            EXPECT_FALSE(generator.generate(&error).has_value());
            EXPECT_EQ(error.domain, u"CommonCryptoErrorDomain"_s);
            EXPECT_FALSE(error.description.isEmpty());

            // A null source brings back the built-in one, and the same generator must work again
            // after its failure.
            generator.setRandomSource(nullptr);
            EXPECT_EQ(generated(generator).size(), 200);
        }
    }
}

TEST(TrigramTable, TotalIsTheSumOfTheCounts)
{
    qint64 sum = 0;
    qint16 largest = 0;
    for (int i = 0; i < VHTrigramTable::kEntries; ++i) {
        // Needed besides the sum: a negative count could be balanced by another entry and leave
        // the total right.
        ASSERT_GE(VHTrigramTable::counts()[i], 0);
        sum += VHTrigramTable::counts()[i];
        largest = std::max(largest, VHTrigramTable::counts()[i]);
    }
    EXPECT_EQ(sum, VHTrigramTable::total());
    // English words: "ing" is the commonest trigram, "zzz" never occurs.
    EXPECT_EQ(VHTrigramTable::count(u'i' - u'a', u'n' - u'a', u'g' - u'a'), largest);
    EXPECT_EQ(VHTrigramTable::count(25, 25, 25), 0);
}

// Run only as the child of the next test: prints one password of each mode.
TEST(PasswordGeneratorProcess, DISABLED_PrintPasswords)
{
    // The DISABLED_ prefix keeps this out of normal runs. Each printed line is a label, a colon, a
    // space and the password, which is the form the parent's expression looks for, so both must be
    // changed together.
    VHPasswordGenerator generator;
    generator.setLength(32);
    std::printf("advanced: %s\n", qPrintable(generated(generator)));
    generator.setPronounceable(true);
    std::printf("pronounceable: %s\n", qPrintable(generated(generator)));
    std::fflush(stdout);
}

// A generator that started from the same seed in each process would still give varying passwords
// within one run, so only a comparison between processes can reveal it.
TEST(PasswordGeneratorProcess, SeparateProcessesGiveDifferentPasswords)
{
    // Starts this same test program again with a filter that selects just the printing test. The
    // explicit flag is needed because disabled tests are skipped even if the filter names them.
    const auto childPasswords = [] {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
            { u"--gtest_also_run_disabled_tests"_s,
                u"--gtest_filter=PasswordGeneratorProcess.DISABLED_PrintPasswords"_s });
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QStringList passwords;
        // GoogleTest prints lines of its own around the passwords, so ^ and $ have to match at
        // each line, which takes the multiline option. Because \S+ stops at a blank, a password
        // containing one would not be found.
        static const QRegularExpression line(
            u"^(advanced|pronounceable): (\\S+)$"_s, QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(out); it.hasNext();)
            passwords.append(it.next().captured(2));
        EXPECT_EQ(passwords.size(), 2) << qPrintable(out);
        return passwords;
    };
    const QStringList first = childPasswords();
    const QStringList second = childPasswords();
    // These stop the test before at(1) could go out of range when a child printed less than
    // expected.
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    EXPECT_NE(first.at(0), second.at(0));
    EXPECT_NE(first.at(1), second.at(1));
}
