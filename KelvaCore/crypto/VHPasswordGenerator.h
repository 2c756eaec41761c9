#pragma once

#include "VHError.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Makes new passwords from its settings, in one of two modes:
//
// - Advanced: characters drawn from the classes upper case, lower case, digits,
//   symbols and the custom characters. A class of weight w out of the total
//   weight W holds at most ceil(w * length / W) characters; a class is picked
//   uniformly among those with room left, then one of its characters
//   uniformly, and the result is shuffled. The custom class takes part only
//   while customChars holds a character and its weight is above 0.
// - Pronounceable: syllables of 3 to 5 letters grown from a table of English
//   letter trigrams (VHTrigramTable), joined by the separator and then cased
//   by passwordCase.
//
// Both modes give exactly length() characters (code points), or the empty
// password for length 0 or a total weight of 0. Every random choice comes from
// the operating system's generator through OpenSSL's RAND_bytes with unbiased
// bounded draws; when it fails, generate() gives no password and an error.
//
// Settings are clamped when set: length to [0, kMaxLength], each weight to
// [0, kMaxWeight]. separator and passwordCase take any code; unknown codes
// mean a hyphen and "as built" respectively. The generator keeps nothing
// between calls but its settings.
class VHPasswordGenerator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPasswordGenerator)

public:
    static constexpr qint64 kMaxLength = 1024;
    static constexpr qint64 kMaxWeight = 100;

    // Separator codes; any other code is a hyphen.
    static constexpr quint64 kSeparatorNone = 0;
    static constexpr quint64 kSeparatorHyphen = 1;
    static constexpr quint64 kSeparatorDigit = 2;
    static constexpr quint64 kSeparatorSymbol = 3;

    // Case codes; any other code leaves the letters lower case as built.
    static constexpr quint64 kCaseMixed = 0; // each character upper case with probability 1/2
    static constexpr quint64 kCaseUpper = 1;
    static constexpr quint64 kCaseLower = 2;

    // Fills `length` bytes with random bytes; false when it cannot. The default
    // is OpenSSL's RAND_bytes. Tests inject failing or scripted sources.
    using RandomSource = std::function<bool(unsigned char *buffer, int length)>;

    explicit VHPasswordGenerator(QObject *parent = nullptr);
    ~VHPasswordGenerator() override;

    qint64 length() const { return m_length; }
    void setLength(qint64 length);
    bool pronounceable() const { return m_pronounceable; }
    void setPronounceable(bool pronounceable);
    qint64 uppercaseWeight() const { return m_uppercaseWeight; }
    void setUppercaseWeight(qint64 weight);
    qint64 lowercaseWeight() const { return m_lowercaseWeight; }
    void setLowercaseWeight(qint64 weight);
    qint64 symbolsWeight() const { return m_symbolsWeight; }
    void setSymbolsWeight(qint64 weight);
    qint64 digitsWeight() const { return m_digitsWeight; }
    void setDigitsWeight(qint64 weight);
    qint64 customWeight() const { return m_customWeight; }
    void setCustomWeight(qint64 weight);
    // Null or empty: no custom class. Each whole code point is one character;
    // unpaired surrogates are ignored.
    QString customChars() const { return m_customChars; }
    void setCustomChars(const QString &characters);
    quint64 separator() const { return m_separator; }
    void setSeparator(quint64 code);
    quint64 passwordCase() const { return m_passwordCase; }
    void setPasswordCase(quint64 code);

    void setRandomSource(RandomSource source); // null restores RAND_bytes

    // A new password from the current settings (pronounceable or advanced).
    // Empty optional plus `error` when the random source fails.
    [[nodiscard]] std::optional<QString> generate(VHError *error = nullptr) const;
    [[nodiscard]] std::optional<QString> generateAdvanced(VHError *error = nullptr) const;
    [[nodiscard]] std::optional<QString> generatePronounceable(VHError *error = nullptr) const;

    // The fixed character classes of the advanced mode.
    static QString uppercaseCharacters();
    static QString lowercaseCharacters();
    static QString digitCharacters();
    static QString symbolCharacters();

Q_SIGNALS:
    // After a setting changed value; key is the setting's name ("length",
    // "pronounceable", "uppercaseWeight", ..., "separator", "passwordCase").
    void settingChanged(const QString &key);

private:
    void setWeight(qint64 &member, qint64 weight, const QString &key);

    qint64 m_length = 10;
    bool m_pronounceable = false;
    qint64 m_uppercaseWeight = 5;
    qint64 m_lowercaseWeight = 5;
    qint64 m_symbolsWeight = 5;
    qint64 m_digitsWeight = 5;
    qint64 m_customWeight = 0;
    QString m_customChars;
    quint64 m_separator = kSeparatorNone;
    quint64 m_passwordCase = kCaseMixed;
    RandomSource m_randomSource;
};
