/*
 * Builds passwords by spending bounded random draws either on weighted character classes or on
 * syllables walked through a trigram table. Each generating call makes its own RandomDraws over
 * the stored source, so unused random bytes are not carried from one password to the next. A
 * failed draw breaks out of the loops, and a check near the end of both modes wipes the partial
 * text and reports the error. The setters normalise a value where it has a range, store it, and
 * emit settingChanged only on a real change.
 */
#include "VHPasswordGenerator.h"

#include "VHAssert.h"
#include "VHTrigramTable.h"

#include <QList>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>

namespace {

using CodePoints = QList<char32_t>;

// Bounded draws from a random source, bought in blocks for one password.
// Once the source fails every later draw fails too.
class RandomDraws final
{
public:
    // Keeps a reference to the source, not a copy, so the source must outlive this object.
    explicit RandomDraws(const VHPasswordGenerator::RandomSource &source)
        : m_source(source)
    {
    }
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about
    // to die.
    ~RandomDraws() { OPENSSL_cleanse(m_buffer.data(), m_buffer.size()); }
    Q_DISABLE_COPY_MOVE(RandomDraws)

    // A uniform value in [0, bound) by rejection sampling, so no value is
    // favoured by the remainder.
    std::optional<quint32> below(quint32 bound)
    {
        VH_ASSERT(bound > 0, "Bound must be > 0");
        // Only one answer is possible, so no random bytes are spent.
        if (bound == 1)
            return 0;
        constexpr quint64 range = quint64(1) << 32;
        // The largest multiple of bound that fits in the range. For bound 3 it is 4294967295, so
        // the single word 4294967295 is rejected and each remainder 0, 1 and 2 keeps equally many
        // words.
        const quint64 limit = range - range % bound;
        // A sound source rejects with probability below 1/2, so 64 rejections
        // in a row mean a broken source, not bad luck.
        for (int attempt = 0; attempt < 64; ++attempt) {
            quint32 word = 0;
            if (!nextWord(&word))
                return std::nullopt;
            if (word < limit)
                return word % bound;
        }
        // The source itself reported success here, so the failure must be recorded for failed() to
        // tell the callers.
        m_failed = true;
        return std::nullopt;
    }

    bool failed() const { return m_failed; }

private:
    bool nextWord(quint32 *word)
    {
        if (m_failed)
            return false;
        // The block holds 64 words of 4 bytes. As the size is a multiple of 4, no word straddles a
        // refill.
        if (m_used + 4 > m_buffer.size()) {
            if (!m_source(m_buffer.data(), int(m_buffer.size()))) {
                m_failed = true;
                return false;
            }
            m_used = 0;
        }
        // Assembled low byte first whatever the machine's byte order, so a scripted source gives
        // the same draws everywhere.
        const unsigned char *p = m_buffer.data() + m_used;
        *word = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        m_used += 4;
        return true;
    }

    const VHPasswordGenerator::RandomSource &m_source;
    std::array<unsigned char, 256> m_buffer {};
    // Starts at the buffer's size, meaning "all used", so that the first draw fills the block
    // instead of reading its initial zeros.
    size_t m_used = 256;
    bool m_failed = false;
};

bool systemRandomBytes(unsigned char *buffer, int length)
{
    return RAND_bytes(buffer, length) == 1;
}

VHError randomFailure()
{
    // Takes the oldest queued OpenSSL error and clears the rest, so that they are not blamed on a
    // later call in this thread. The queue may be empty, as with an injected source, and then the
    // code is -1.
    const unsigned long status = ERR_get_error();
    ERR_clear_error();
    return VHError::crypto(
        status ? qint64(status) : -1, QStringLiteral("The system's random number generator gave no bytes."));
}

// Whole code points; an unpaired surrogate is no character and is dropped.
CodePoints codePoints(const QString &text)
{
    // Duplicates are kept and shift the odds: with custom characters "aab", an index drawn from
    // this list gives "a" two times in three.
    CodePoints out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (!c.isSurrogate()) {
            out.append(c.unicode());
        }
    }
    return out;
}

// Wipes the caller's list once the text is made, so its contents are gone after the call.
QString fromCodePoints(CodePoints &points)
{
    const QString text = QString::fromUcs4(points.constData(), points.size());
    OPENSSL_cleanse(points.data(), size_t(points.size()) * sizeof(char32_t));
    return text;
}

qint64 clampWeight(qint64 weight)
{
    return std::clamp<qint64>(weight, 0, VHPasswordGenerator::kMaxWeight);
}

// Running sums of the trigram table, for drawing the first trigram of a
// syllable by weight with a binary search.
const std::array<qint32, VHTrigramTable::kEntries> &trigramRunningSums()
{
    // Built once, on first use; C++ makes the initialisation of a local static thread-safe. An
    // entry with count 0 repeats the sum before it, so the search for the first larger sum skips
    // it: counts 2, 0, 3 give sums 2, 2, 5, and a pick of 2 lands on the third entry.
    static const auto sums = [] {
        std::array<qint32, VHTrigramTable::kEntries> out {};
        qint32 sum = 0;
        for (int i = 0; i < VHTrigramTable::kEntries; ++i) {
            sum += VHTrigramTable::counts()[i];
            out[size_t(i)] = sum;
        }
        return out;
    }();
    return sums;
}

// Letters (0-25) grown from one trigram towards n letters; shorter when the
// path reaches a letter pair that no word continues. nullopt on a failed draw.
std::optional<QList<int>> trigramPath(int n, RandomDraws &draws)
{
    const auto &sums = trigramRunningSums();
    const auto pick = draws.below(quint32(VHTrigramTable::total()));
    if (!pick)
        return std::nullopt;
    // The first entry whose running sum exceeds the pick.
    const int first = int(std::upper_bound(sums.begin(), sums.end(), qint32(*pick)) - sums.begin());
    constexpr int k = VHTrigramTable::kLetters;
    // Splits the table index into its three letters. With k = 26, index 731 is 1 * 676 + 2 * 26 +
    // 3, which gives the letters 1, 2, 3, or "bcd". The path therefore has at least three letters
    // even when n is smaller.
    QList<int> letters { first / (k * k), first / k % k, first % k };
    while (letters.size() < n) {
        const int a = letters.at(letters.size() - 2);
        const int b = letters.last();
        const qint16 *row = VHTrigramTable::counts() + VHTrigramTable::index(a, b, 0);
        qint32 total = 0;
        for (int c = 0; c < k; ++c)
            total += row[c];
        // A dead end must stop here, since below() asserts a bound above 0.
        if (total == 0)
            break;
        const auto next = draws.below(quint32(total));
        if (!next)
            return std::nullopt;
        qint32 running = 0;
        int c = 0;
        // Walks the row until the running sum passes the draw. The last letter needs no test: if
        // no earlier one matched, the draw belongs to it.
        for (; c < k - 1; ++c) {
            running += row[c];
            if (running > qint32(*next))
                break;
        }
        letters.append(c);
    }
    return letters;
}

// A lower-case letter group of exactly n letters (n >= 1).
std::optional<QString> syllable(int n, RandomDraws &draws)
{
    VH_ASSERT(n >= 1, "Syllable length must be > 0");
    // Dead ends are common but far from certain, so a thousand in a row only
    // happen with a broken source.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto letters = trigramPath(n, draws);
        if (!letters)
            return std::nullopt;
        // A path that is too short is thrown away and started again from a new trigram.
        if (letters->size() < n)
            continue;
        QString out;
        out.reserve(n);
        // Takes just the first n letters, because a path for n = 1 or 2 still holds three.
        for (int i = 0; i < n; ++i)
            out.append(QChar(u'a' + letters->at(i)));
        return out;
    }
    return std::nullopt;
}

} // namespace

VHPasswordGenerator::VHPasswordGenerator(QObject *parent)
    : QObject(parent)
    , m_randomSource(systemRandomBytes)
{
}

VHPasswordGenerator::~VHPasswordGenerator() = default;

void VHPasswordGenerator::setLength(qint64 length)
{
    // Clamping comes before the comparison, so setting 2000 while the length is already 1024 emits
    // nothing.
    length = std::clamp<qint64>(length, 0, kMaxLength);
    if (length == m_length)
        return;
    m_length = length;
    Q_EMIT settingChanged(QStringLiteral("length"));
}

void VHPasswordGenerator::setPronounceable(bool pronounceable)
{
    if (pronounceable == m_pronounceable)
        return;
    m_pronounceable = pronounceable;
    Q_EMIT settingChanged(QStringLiteral("pronounceable"));
}

// Shared by the weight setters; member is the field to change. It is stored before the signal, so
// a directly connected slot reads the new weight.
void VHPasswordGenerator::setWeight(qint64 &member, qint64 weight, const QString &key)
{
    weight = clampWeight(weight);
    if (weight == member)
        return;
    member = weight;
    Q_EMIT settingChanged(key);
}

void VHPasswordGenerator::setUppercaseWeight(qint64 weight)
{
    setWeight(m_uppercaseWeight, weight, QStringLiteral("uppercaseWeight"));
}

void VHPasswordGenerator::setLowercaseWeight(qint64 weight)
{
    setWeight(m_lowercaseWeight, weight, QStringLiteral("lowercaseWeight"));
}

void VHPasswordGenerator::setSymbolsWeight(qint64 weight)
{
    setWeight(m_symbolsWeight, weight, QStringLiteral("symbolsWeight"));
}

void VHPasswordGenerator::setDigitsWeight(qint64 weight)
{
    setWeight(m_digitsWeight, weight, QStringLiteral("digitsWeight"));
}

void VHPasswordGenerator::setCustomWeight(qint64 weight)
{
    setWeight(m_customWeight, weight, QStringLiteral("customWeight"));
}

void VHPasswordGenerator::setCustomChars(const QString &characters)
{
    // QString's == treats null and empty as equal, so the null test is needed to store and
    // announce a change between the two.
    if (characters == m_customChars && characters.isNull() == m_customChars.isNull())
        return;
    m_customChars = characters;
    Q_EMIT settingChanged(QStringLiteral("customChars"));
}

void VHPasswordGenerator::setSeparator(quint64 code)
{
    if (code == m_separator)
        return;
    m_separator = code;
    Q_EMIT settingChanged(QStringLiteral("separator"));
}

void VHPasswordGenerator::setPasswordCase(quint64 code)
{
    if (code == m_passwordCase)
        return;
    m_passwordCase = code;
    Q_EMIT settingChanged(QStringLiteral("passwordCase"));
}

void VHPasswordGenerator::setRandomSource(RandomSource source)
{
    // Calling an empty std::function would throw, so the system source takes its place.
    m_randomSource = source ? std::move(source) : RandomSource(systemRandomBytes);
}

QString VHPasswordGenerator::uppercaseCharacters()
{
    return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

QString VHPasswordGenerator::lowercaseCharacters()
{
    return QStringLiteral("abcdefghijklmnopqrstuvwxyz");
}

QString VHPasswordGenerator::digitCharacters()
{
    return QStringLiteral("0123456789");
}

QString VHPasswordGenerator::symbolCharacters()
{
    // Also the set for symbol separators. It is plain ASCII, so each QChar picked by index is a
    // whole character.
    return QStringLiteral("!@#$%^&*()_+{}:|~<>?");
}

std::optional<QString> VHPasswordGenerator::generate(VHError *error) const
{
    return m_pronounceable ? generatePronounceable(error) : generateAdvanced(error);
}

// Fills positions one by one from the classes that still have room, then shuffles. Weights only
// set each class's room; they do not bias the single pick.
std::optional<QString> VHPasswordGenerator::generateAdvanced(VHError *error) const
{
    struct CharacterClass
    {
        CodePoints characters;
        qint64 weight;
        qint64 room = 0; // how many characters of this class may still come
    };
    std::array<CharacterClass, 5> classes { {
        { codePoints(uppercaseCharacters()), m_uppercaseWeight },
        { codePoints(lowercaseCharacters()), m_lowercaseWeight },
        { codePoints(digitCharacters()), m_digitsWeight },
        { codePoints(symbolCharacters()), m_symbolsWeight },
        { codePoints(m_customChars), m_customWeight },
    } };

    qint64 totalWeight = 0;
    for (const CharacterClass &c : classes) {
        // A class without characters must not add its weight, or the others' rooms could sum to
        // less than the length.
        if (!c.characters.isEmpty())
            totalWeight += c.weight;
    }
    // An empty password is a success: the optional holds a value and no error is set.
    if (m_length == 0 || totalWeight == 0)
        return QString();

    // A class of weight w gets at most ceil(w * length / W) characters. These
    // maxima add up to at least length, so the draw below always finds room.
    for (CharacterClass &c : classes) {
        // Rounds up in integers. With length 10 and four weights of 5, W is 20 and each room is
        // (50 + 19) / 20 = 3, so 12 places cover the 10 characters. A weight of 0 gives room 0.
        if (!c.characters.isEmpty())
            c.room = (c.weight * m_length + totalWeight - 1) / totalWeight;
    }

    RandomDraws draws(m_randomSource);
    CodePoints password;
    // Reserving the full length keeps append from reallocating, which would leave characters in
    // freed memory that the later wipe cannot reach.
    password.reserve(m_length);
    std::array<CharacterClass *, 5> open {};
    for (qint64 position = 0; position < m_length; ++position) {
        size_t openCount = 0;
        for (CharacterClass &c : classes) {
            if (c.room > 0)
                open[openCount++] = &c;
        }
        VH_ASSERT(openCount > 0, "Character classes have no room left");
        const auto pick = draws.below(quint32(openCount));
        if (!pick)
            break;
        CharacterClass &chosen = *open[*pick];
        const auto index = draws.below(quint32(chosen.characters.size()));
        if (!index)
            break;
        password.append(chosen.characters.at(*index));
        --chosen.room;
    }

    // Fisher-Yates, so that every order of the drawn characters is equally likely.
    for (qsizetype j = password.size() - 1; j > 0 && !draws.failed(); --j) {
        // The bound j + 1 lets a character stay where it is. Without the shuffle, classes with
        // little room would tend to sit near the front, since they run out first.
        const auto k = draws.below(quint32(j + 1));
        if (k)
            std::swap(password[j], password[*k]);
    }

    if (draws.failed()) {
        OPENSSL_cleanse(password.data(), size_t(password.size()) * sizeof(char32_t));
        vhSetError(error, randomFailure());
        return std::nullopt;
    }
    return fromCodePoints(password);
}

std::optional<QString> VHPasswordGenerator::generatePronounceable(VHError *error) const
{
    RandomDraws draws(m_randomSource);
    const QString digits = digitCharacters();
    const QString symbols = symbolCharacters();
    QString password;
    password.reserve(m_length + m_length / 3);

    // Needed beside draws.failed(), because syllable() can also give up after too many dead ends
    // while the source still works.
    bool ok = true;
    while (ok && password.size() < m_length) {
        const auto extra = draws.below(3);
        if (!extra)
            break;
        qint64 letters = 3 + *extra;

        // The separator goes in before the remaining length is worked out, so it counts towards
        // the total.
        if (m_separator != kSeparatorNone && !password.isEmpty()) {
            if (m_separator == kSeparatorDigit || m_separator == kSeparatorSymbol) {
                const QString &set = m_separator == kSeparatorDigit ? digits : symbols;
                const auto index = draws.below(quint32(set.size()));
                if (!index)
                    break;
                password.append(set.at(*index));
            } else {
                password.append(u'-');
            }
        }

        // Fewer than 3 letters would be left after this syllable: the last
        // syllable takes all that is missing instead.
        const qint64 rest = m_length - (password.size() + letters);
        // With length 10 and no separator, a first syllable of 5 leaves 5, so it is not the last.
        // A second of 3 would leave 2, so it grows to 5 letters. The limit of 3 also leaves room
        // for letters after a coming separator.
        const bool last = rest < 3;
        // rest may be negative and then shortens the syllable: for length 4 and 5 drawn letters it
        // is -1, giving 4.
        if (last)
            letters += rest;
        const auto group = syllable(int(letters), draws);
        if (!group) {
            ok = false;
            break;
        }
        password.append(*group);
        if (last)
            break;
    }

    if (m_passwordCase == kCaseMixed) {
        for (QChar &c : password) {
            // Digits and separators use up a draw too, though toUpper leaves them unchanged.
            const auto upper = draws.below(2);
            if (!upper)
                break;
            if (*upper)
                c = c.toUpper();
        }
    } else if (m_passwordCase == kCaseUpper) {
        password = password.toUpper();
    } else if (m_passwordCase == kCaseLower) {
        password = password.toLower();
    }

    if (!ok || draws.failed()) {
        OPENSSL_cleanse(password.data(), size_t(password.size()) * sizeof(QChar));
        vhSetError(error, randomFailure());
        return std::nullopt;
    }
    return password;
}
