#pragma once

#include "VHImportResult.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QStringView>

#include <span>

// Turns one 1pif record into one new item. A record type is described by a
// `Spec`: tables of rules for the two shapes a record can have (fields in
// "sections", or keys directly under "secureContents"), date steps that run
// after a table, and small hooks where a type needs something of its own.
// Every record gives an item; whatever is missing or malformed stays unset,
// and what is there but of the wrong kind to be read (a title that is a list,
// form fields that are text) is told of in the context's `unread`.
class VH1PifMapper final
{
public:
    struct Context;
    using Hook = void (*)(Context &context, const QJsonValue &value);
    using LabelRule = QString (*)(const QString &title);
    using RecordHook = void (*)(Context &context);

    enum class Target {
        Field, // a key under data "fields"
        Entry, // a custom-field entry with the rule's row type and label
        Hold, // the value's text form, kept under a name for a later date step or hook
        Hook, // the rule's hook decides
    };

    enum class Conversion {
        None, // the value unchanged
        Codes, // through the rule's code table
        YearMonth, // the value's text form as a "YYYYMM" date
        UnixSeconds, // the value's text form as seconds since 1970
        Sex, // "Male" or "Female", else nothing
        Country, // a country code as the country's name
    };

    struct Code
    {
        QStringView code;
        QStringView text;
    };

    // Codes are compared exactly. A value matching none takes `fallback`; with
    // no fallback the value is kept: unchanged as an entry's value, or, for a
    // field, as a custom "Type" entry. A table that `keepsUnknown` keeps the
    // value in a custom "Type" entry beside its fallback as well.
    struct CodeTable
    {
        std::span<const Code> codes;
        QStringView fallback;
        bool hasFallback = false;
        bool keepsUnknown = false;
    };

    struct Rule
    {
        QStringView source; // the field's "n" in the sections shape, the key in the flat shape
        Target target = Target::Field;
        QStringView key; // field key, entry label or held name; the hook's label
        qint64 rowType = 0; // entries only
        Conversion conversion = Conversion::None;
        const CodeTable *codes = nullptr;
        Hook hook = nullptr;
    };

    // A date made after a table's walk from held texts: one held "YYYYMM" text
    // (`month` empty), or a year, a month and a day ("1" when `day` is empty).
    struct DateStep
    {
        QStringView year;
        QStringView month;
        QStringView day;
        Target target = Target::Field; // Field or Entry
        QStringView key; // field key or entry label
        qint64 rowType = 0;
    };

    enum class Shapes {
        None, // base properties only
        SectionsElseFlat, // the sections when present, else the flat keys
        FlatOnly,
        SectionsThenFlat, // both; flat values win
        Custom, // `custom` maps the whole record
    };

    struct Spec
    {
        QStringView typeName;
        qint64 folderType = 0;
        qint64 itemType = 0;
        Shapes shapes = Shapes::None;
        std::span<const Rule> sections;
        std::span<const DateStep> afterSections;
        std::span<const Rule> flat;
        std::span<const DateStep> afterFlat;
        LabelRule label = nullptr; // label of an unnamed sections field; capitalised when null
        bool entryNeedsKind = false; // an unnamed sections field without "k" is dropped
        RecordHook prepare = nullptr; // before the shapes
        RecordHook finish = nullptr; // after the shapes and date steps
        RecordHook custom = nullptr; // Shapes::Custom
    };

    // The state of one record being mapped.
    struct Context
    {
        const QJsonObject &record;
        const QJsonObject secure; // "secureContents", empty when absent
        const double now; // seconds since 2001-01-01 00:00:00 UTC, with fraction
        QJsonObject fields;
        QJsonArray customFields;
        QJsonObject data; // further keys of the item's data ("formFields", ...)
        QList<std::pair<QStringView, QString>> held;
        bool phoneTaken = false;
        QStringList unread; // what could not be read, in words, each once

        enum class Kind { Text, List, Object, Date };
        // `value`, found at `where` ("“title”", "an entry of “URLs”"), is there
        // but not of the kind to be read.
        void unreadable(const QString &where, const QJsonValue &value, Kind expected);
        // The same for the value of `key` in `object` unless it is absent, null
        // or of the kind expected; answers whether it can be read.
        bool check(const QJsonObject &object, QLatin1String key, Kind expected);

        void setField(const QString &key, const QJsonValue &value) { fields.insert(key, value); }
        void addEntry(qint64 rowType, const QString &label, const QJsonValue &value);
        void hold(QStringView name, const QString &text);
        QString heldText(QStringView name) const; // null when nothing is held
    };

    // The item of one record. `now` stamps the favourite date and the password
    // history. `unread` gets what could not be read, in words.
    static VHImportedItem map(const Spec &spec, const QJsonObject &record, double now,
                              QStringList *unread = nullptr);

    // Walks the section fields of a record that have both a title "t" and a
    // value "v" (JSON null counts as absent), in order; anything that is not an
    // object or list where one is expected is passed over and told of.
    template <typename Visit> static void forEachSectionField(Context &context, Visit &&visit);

    // The value of a field rule after its conversion, applied to the context.
    static void apply(Context &context, const Rule &rule, const QJsonValue &value);

private:
    static void mapSections(const Spec &spec, Context &context);
    static void mapFlat(std::span<const Rule> rules, Context &context);
    static void runDates(std::span<const DateStep> steps, Context &context);
    static void setBase(Context &context, VHItem &item);
};

template <typename Visit> void VH1PifMapper::forEachSectionField(Context &context, Visit &&visit)
{
    using Kind = Context::Kind;
    if (!context.check(context.secure, QLatin1String("sections"), Kind::List))
        return;
    const QJsonArray sections = context.secure.value(QLatin1String("sections")).toArray();
    for (const QJsonValue &section : sections) {
        if (!section.isObject()) {
            context.unreadable(QCoreApplication::translate("VH1PifMapper", "an entry of “sections”"), section,
                Kind::Object);
            continue;
        }
        if (!context.check(section.toObject(), QLatin1String("fields"), Kind::List))
            continue;
        const QJsonArray fields = section.toObject().value(QLatin1String("fields")).toArray();
        for (const QJsonValue &fieldValue : fields) {
            if (!fieldValue.isObject()) {
                context.unreadable(
                    QCoreApplication::translate("VH1PifMapper", "an entry of “fields” in “sections”"), fieldValue,
                    Kind::Object);
                continue;
            }
            const QJsonObject field = fieldValue.toObject();
            const auto title = field.constFind(QLatin1String("t"));
            const auto value = field.constFind(QLatin1String("v"));
            if (title == field.constEnd() || value == field.constEnd() || title->isNull() || value->isNull())
                continue;
            visit(field, *title, *value);
        }
    }
}
