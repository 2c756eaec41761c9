/*
 * Sorts the lines of a structured note into fields, custom entries and free note text by the rules
 * of its kind. NoteWalk goes through the lines once, holding back the latest keyed line until the
 * next one or the end shows that its value is complete; apply then stores the value or has convert
 * read it. Text without a place of its own gathers in m_note, which is written last. A walk serves
 * a single note, since that text is never reset.
 */
#include "VHLastPassNoteKind.h"

#include "VH1PifValues.h"
#include "VHLastPassDate.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Kind = VHLastPassNoteKind;

// One keyed line of a note and the colon-less lines that continue its value.
struct KeyedLine
{
    QString key;
    QString value;
    QStringList continuation;
};

// Walks one note; the kind's rules decide where each keyed line goes.
class NoteWalk
{
public:
    NoteWalk(const Kind &kind, QJsonObject &fields, QJsonArray &customFields, const QLocale &locale)
        : m_kind(kind)
        , m_fields(fields)
        , m_customFields(customFields)
        , m_locale(locale)
    {
    }

    void run(const QStringList &lines)
    {
        std::optional<KeyedLine> current;
        bool inNotes = false;
        bool inPrivateKey = false; // a PEM block runs to its END line whatever its lines hold
        for (const QString &line : lines) {
            // Once a Note rule has matched, the rest is free text, and even a line with a colon is
            // no longer looked up.
            if (inNotes) {
                addNote(line);
                continue;
            }
            const qsizetype colon = line.indexOf(u':');
            // Header lines inside a PEM block, such as "Proc-Type: 4,ENCRYPTED", contain a colon;
            // without the flag they would start a new key and tear the private key apart.
            if (current && (colon < 0 || inPrivateKey)) {
                current->continuation.append(line);
                inPrivateKey = opensOrKeepsPem(line, inPrivateKey);
                continue;
            }
            // Reached only while no keyed line is pending, that is, for text above the first key.
            if (colon < 0) {
                addNote(line);
                continue;
            }
            if (current)
                apply(*current);
            current.reset();
            KeyedLine keyed { line.first(colon), line.sliced(colon + 1), {} };
            const Kind::Rule *rule = ruleFor(keyed.key);
            if (rule && rule->action == Kind::Action::Note) {
                if (!keyed.value.isEmpty())
                    addNote(keyed.value);
                inNotes = true;
                continue;
            }
            // The block may open on the key's own line, so the value is examined before any
            // continuation arrives.
            inPrivateKey = opensOrKeepsPem(keyed.value, false);
            current = std::move(keyed);
        }
        if (current)
            apply(*current);
        // Written even if no text was gathered, and after all rules have run, so it replaces
        // anything a rule stored under "note".
        m_fields.insert(u"note"_s, m_note);
    }

private:
    static bool opensOrKeepsPem(QStringView text, bool open)
    {
        if (text.startsWith(u"-----BEGIN "))
            return true;
        if (text.startsWith(u"-----END "))
            return false;
        return open;
    }

    const Kind::Rule *ruleFor(QStringView key) const { return m_kind.ruleFor(key); }

    // The flag, not the length of m_note, shows that a piece came before: an empty line followed
    // by "a" must give a line break and then "a".
    void addNote(const QString &piece)
    {
        if (m_noteStarted)
            m_note.append(u'\n');
        m_note.append(piece);
        m_noteStarted = true;
    }

    void addEntry(qint64 rowType, const QString &label, const QJsonValue &value)
    {
        m_customFields.append(QJsonObject {
            { u"type"_s, rowType },
            { u"key"_s, VHUtils::generateUUID() },
            { u"label"_s, label },
            { u"value"_s, value },
        });
    }

    void apply(const KeyedLine &line)
    {
        const Kind::Rule *rule = ruleFor(line.key);
        // False as well for a key without a rule: its value is then dropped, and only the lines
        // below it are kept.
        const bool storesText = rule && rule->conversion == Kind::Conversion::None
            && (rule->action == Kind::Action::Field || rule->action == Kind::Action::Entry);
        if (!storesText) {
            // The value's own line is converted or dropped; lines that ran on
            // below it are kept as note text rather than lost.
            if (rule && !line.value.isEmpty())
                convert(*rule, line.key, line.value);
            for (const QString &more : line.continuation)
                addNote(more);
            return;
        }
        QString value = line.value;
        // An empty value takes no line break in front, so "a" and "b" below a bare key give "a", a
        // break and "b". Blank lines before the first text vanish.
        for (const QString &more : line.continuation) {
            if (!value.isEmpty())
                value.append(u'\n');
            value.append(more);
        }
        if (value.isEmpty())
            return;
        // A key that occurs twice overwrites its field, whereas entries add up.
        if (rule->action == Kind::Action::Field)
            m_fields.insert(rule->target.toString(), value);
        else
            addEntry(rule->rowType, labelFor(*rule, line.key), value);
    }

    // A value that a conversion cannot read is kept as a custom text entry.
    void convert(const Kind::Rule &rule, const QString &key, const QString &value)
    {
        const QString label = labelFor(rule, key);
        switch (rule.conversion) {
        case Kind::Conversion::None:
            break;
        case Kind::Conversion::Date: {
            // A date left empty would otherwise fail to convert and show up as a text entry
            // holding just a comma.
            if (VHLastPassDate::isBlank(value))
                return;
            const std::optional<double> date = VHLastPassDate::convert(value, m_locale);
            if (!date)
                addEntry(VHRowTypeText, label, value);
            else if (rule.action == Kind::Action::Field)
                m_fields.insert(rule.target.toString(), *date);
            else
                addEntry(VHRowTypeDate, label, *date);
            return;
        }
        // A value that matches no choice can be stored twice: the fallback goes to the field, and
        // the original wording to a text entry so that it is not lost.
        case Kind::Conversion::Choice: {
            if (rule.choices) {
                for (const Kind::Choice &choice : rule.choices->choices) {
                    if (value.compare(choice.value, Qt::CaseInsensitive) == 0) {
                        m_fields.insert(rule.target.toString(), choice.stored.toString());
                        return;
                    }
                }
                if (!rule.choices->fallback.isEmpty())
                    m_fields.insert(rule.target.toString(), rule.choices->fallback.toString());
            }
            addEntry(VHRowTypeText, label, value);
            return;
        }
        case Kind::Conversion::Sex: {
            const QString sex = VH1PifValues::sex(value);
            if (sex.isNull())
                addEntry(VHRowTypeText, label, value);
            else
                m_fields.insert(rule.target.toString(), sex);
            return;
        }
        }
    }

    // An entry's target is its label. For a field the target is a storage key, so the note's own
    // key, capitalized, serves instead.
    static QString labelFor(const Kind::Rule &rule, const QString &key)
    {
        if (rule.action == Kind::Action::Entry && !rule.target.isEmpty())
            return rule.target.toString();
        return VH1PifValues::capitalized(key);
    }

    const Kind &m_kind;
    QJsonObject &m_fields;
    QJsonArray &m_customFields;
    const QLocale &m_locale;
    QString m_note;
    bool m_noteStarted = false;
};

} // namespace

// The first match wins and an empty source matches every key, so a catch-all rule hides whatever
// follows it and belongs at the end of the table.
const VHLastPassNoteKind::Rule *VHLastPassNoteKind::ruleFor(QStringView key) const
{
    for (const Rule &rule : rules) {
        if (rule.source.isEmpty() || rule.source == key)
            return &rule;
    }
    return nullptr;
}

void VHLastPassNoteKind::mapLines(
    const QStringList &lines, QJsonObject &fields, QJsonArray &customFields, const QLocale &locale) const
{
    NoteWalk(*this, fields, customFields, locale).run(lines);
}
