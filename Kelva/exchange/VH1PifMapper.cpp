/*
 * Turns one JSON record into an item by walking the tables of a spec. map builds a Context for the
 * record, notes base values of the wrong kind, runs the prepare hook, then walks section fields,
 * flat keys or both. Each matched value goes through apply, which converts it and writes it to the
 * context as a field, custom entry or held text, or passes it to a hook; runDates then joins held
 * texts into dates. After the finish hook, setBase adds the title, dates and note, and the context
 * is copied into the item. Later writes to a field replace earlier ones, while entries pile up.
 */
#include "VH1PifMapper.h"

#include "VH1PifValues.h"
#include "VHItemData.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QCoreApplication>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A record's own dates: seconds since 1970, possibly with a fraction.
std::optional<qint64> recordDate(const QJsonValue &value)
{
    // A value that cannot be read as a date gives no result, and setBase then leaves that date of
    // the item alone.
    const std::optional<double> seconds = VH1PifValues::date(value, VH1PifValues::UnixSeconds);
    if (!seconds)
        return std::nullopt;
    // The fraction is cut toward zero, not rounded down: 10.9 gives 10 and -10.9 gives -10.
    return qint64(std::trunc(*seconds));
}

// Folds JSON null into “undefined”, so that callers have one case to test for a missing value.
QJsonValue present(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

QString translated(const char *text)
{
    // The context name is part of the lookup key and is the same one the header's template uses;
    // without a matching translation Qt returns the English text.
    return QCoreApplication::translate("VH1PifMapper", text);
}

// What a value is, in words.
QString kindOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return translated("text");
    case QJsonValue::Double:
        return translated("a number");
    case QJsonValue::Bool:
        return translated("a yes/no value");
    case QJsonValue::Array:
        return translated("a list");
    case QJsonValue::Object:
        return translated("an object");
    // Null and undefined values end up here.
    default:
        return translated("nothing");
    }
}

bool isKind(const QJsonValue &value, VH1PifMapper::Context::Kind kind)
{
    using Kind = VH1PifMapper::Context::Kind;
    switch (kind) {
    case Kind::Text:
    case Kind::Date:
        // A date passes on its kind alone: the text “soon” is accepted here and fails later, when
        // it is converted.
        return value.isString() || value.isDouble(); // a number is read as its decimal text
    case Kind::List:
        return value.isArray();
    case Kind::Object:
        return value.isObject();
    }
    return false;
}

} // namespace

// Builds a sentence such as “title” is a list where text belongs, and leaves the mapping itself
// untouched.
void VH1PifMapper::Context::unreadable(const QString &where, const QJsonValue &value, Kind expected)
{
    QString wanted;
    switch (expected) {
    case Kind::Text:
        wanted = translated("text");
        break;
    case Kind::List:
        wanted = translated("a list");
        break;
    case Kind::Object:
        wanted = translated("an object");
        break;
    case Kind::Date:
        wanted = translated("a date");
        break;
    }
    // The three texts go in with one arg call, so a percent sign inside one of them is not taken
    // for a placeholder of the next.
    const QString text = translated("%1 is %2 where %3 belongs").arg(where, kindOf(value), wanted);
    // Ten section entries of the same wrong kind give one sentence, not ten.
    if (!unread.contains(text))
        unread.append(text);
}

bool VH1PifMapper::Context::check(const QJsonObject &object, QLatin1String key, Kind expected)
{
    const QJsonValue value = object.value(key);
    // True means there is nothing to complain of, not that a value is there: absent and null pass
    // too, so callers must still cope with an empty result.
    if (value.isUndefined() || value.isNull() || isKind(value, expected))
        return true;
    unreadable(translated("“%1”").arg(key), value, expected);
    return false;
}

// Gives each entry a fresh UUID and looks for no duplicates, so two values with the same label
// become two entries, in the order they were added.
void VH1PifMapper::Context::addEntry(qint64 rowType, const QString &label, const QJsonValue &value)
{
    customFields.append(QJsonObject {
        { u"type"_s, rowType },
        { u"key"_s, VHUtils::generateUUID() },
        { u"label"_s, label },
        { u"value"_s, value },
    });
}

// A second text under the same name replaces the first. The name is stored as a view, so its
// characters must outlive the context; apply passes the rule's key.
void VH1PifMapper::Context::hold(QStringView name, const QString &text)
{
    for (auto &entry : held) {
        if (entry.first == name) {
            entry.second = text;
            return;
        }
    }
    held.append({ name, text });
}

QString VH1PifMapper::Context::heldText(QStringView name) const
{
    for (const auto &entry : held) {
        if (entry.first == name)
            return entry.second;
    }
    // The null string means “not held”. A text that is empty but not null counts as held, so
    // callers test isNull, not isEmpty.
    return {};
}

// The context keeps a reference to the record, which must stay alive during the call. The order of
// steps matters: prepare can set defaults that the tables override, and finish sees the result of
// the tables and date steps.
VHImportedItem VH1PifMapper::map(const Spec &spec, const QJsonObject &record, double now, QStringList *unread)
{
    Context context {
        record, record.value(QLatin1String("secureContents")).toObject(), now, {}, {}, {}, {}, false, {}
    };
    // What every record's base properties are read from, in the order of a
    // record. A date of the right kind that is no real date stays unset
    // without a word, as every date of a record does.
    context.check(record, QLatin1String("title"), Context::Kind::Text);
    context.check(record, QLatin1String("createdAt"), Context::Kind::Date);
    context.check(record, QLatin1String("updatedAt"), Context::Kind::Date);
    context.check(record, QLatin1String("openContents"), Context::Kind::Object);
    // Notes are looked at just when “secureContents” can be read, since they live inside it.
    if (context.check(record, QLatin1String("secureContents"), Context::Kind::Object))
        context.check(context.secure, QLatin1String("notesPlain"), Context::Kind::Text);
    const bool hasSecure = record.value(QLatin1String("secureContents")).isObject();
    // The presence of the key decides, not its content: with an empty “sections” list the
    // SectionsElseFlat shape still takes the sections branch and leaves the flat keys unread.
    const bool hasSections = context.secure.contains(QLatin1String("sections"));

    if (spec.prepare)
        spec.prepare(context);
    switch (spec.shapes) {
    case Shapes::None:
        break;
    case Shapes::SectionsElseFlat:
        if (hasSections) {
            mapSections(spec, context);
            runDates(spec.afterSections, context);
        } else if (hasSecure) {
            mapFlat(spec.flat, context);
            runDates(spec.afterFlat, context);
        }
        break;
    case Shapes::FlatOnly:
        if (hasSecure) {
            mapFlat(spec.flat, context);
            runDates(spec.afterFlat, context);
        }
        break;
    case Shapes::SectionsThenFlat:
        if (hasSections) {
            mapSections(spec, context);
            runDates(spec.afterSections, context);
        }
        // Runs after the sections so that a flat value overwrites a field both shapes set. Entries
        // are not merged, so a value present in both can appear twice.
        if (hasSecure) {
            mapFlat(spec.flat, context);
            runDates(spec.afterFlat, context);
        }
        break;
    case Shapes::Custom:
        if (spec.custom)
            spec.custom(context);
        break;
    }
    if (spec.finish)
        spec.finish(context);

    VHItemPtr item = VHItem::create();
    item->setType(spec.itemType);
    // Must come before the fields are copied below, because it writes the note into them. Coming
    // after the tables, the note also replaces a “note” field set by a rule.
    setBase(context, *item);
    QJsonObject data = context.data;
    // The custom-field key is left out when there are no entries, whereas the fields object is
    // stored even when empty.
    if (!context.customFields.isEmpty())
        data.insert(VHItemData::CustomFields, context.customFields);
    data.insert(VHItemData::Fields, context.fields);
    item->setData(data);
    // Replaces what the caller's list held, so a caller mapping several records has to collect the
    // texts between calls.
    if (unread)
        *unread = context.unread;
    return { item, spec.folderType };
}

void VH1PifMapper::apply(Context &context, const Rule &rule, const QJsonValue &value)
{
    // Starts as the raw value, so a conversion that leaves the switch without assigning passes the
    // value on unchanged.
    QJsonValue converted = value;
    switch (rule.conversion) {
    case Conversion::None:
        break;
    case Conversion::Codes: {
        const QString code = value.toString();
        const Code *match = nullptr;
        // Just strings can match a code; a number goes the way of an unknown value. A pointer
        // marks the match, so a code whose text is empty still counts as found.
        if (value.isString() && rule.codes) {
            for (const Code &candidate : rule.codes->codes) {
                if (candidate.code == code) {
                    match = &candidate;
                    break;
                }
            }
        }
        if (match) {
            converted = match->text.toString();
        } else if (rule.codes && rule.codes->hasFallback) {
            converted = rule.codes->fallback.toString();
            if (rule.codes->keepsUnknown)
                context.addEntry(VHRowTypeText, u"Type"_s, value);
        } else if (rule.target == Target::Field) {
            // A kind the catalogue has no option for is kept where people can see it.
            context.addEntry(VHRowTypeText, u"Type"_s, value);
            // Leaves the field unset instead of storing a word it has no option for. An entry rule
            // skips this branch and keeps the raw value as its own.
            return;
        }
        break;
    }
    case Conversion::YearMonth:
    case Conversion::UnixSeconds: {
        const auto kind
            = rule.conversion == Conversion::YearMonth ? VH1PifValues::YearMonth : VH1PifValues::UnixSeconds;
        // Going through the text form lets a number and a string with the same digits be read
        // alike.
        const std::optional<double> date = VH1PifValues::date(VH1PifValues::textForm(value), kind);
        // An unreadable date writes nothing at all, so neither the raw text nor an empty value
        // reaches the item.
        if (!date)
            return;
        converted = *date;
        break;
    }
    case Conversion::Sex: {
        const QString sex = VH1PifValues::sex(value);
        if (sex.isNull())
            return;
        converted = sex;
        break;
    }
    case Conversion::Country:
        // A value that is not text passes through unchanged, unlike a date or sex that cannot be
        // read, which is dropped.
        if (!value.isString())
            break;
        converted = VH1PifValues::countryName(value.toString());
        break;
    }

    switch (rule.target) {
    case Target::Field:
        context.setField(rule.key.toString(), converted);
        break;
    case Target::Entry:
        context.addEntry(rule.rowType, rule.key.toString(), converted);
        break;
    case Target::Hold: {
        const QString text = VH1PifValues::textForm(converted);
        // A value without a text form is not held, so a date step that needs it finds nothing and
        // makes no date.
        if (!text.isNull())
            context.hold(rule.key, text);
        break;
    }
    case Target::Hook:
        if (rule.hook)
            rule.hook(context, converted);
        break;
    }
}

// A field is matched by its “n”, and the first rule with that name takes it. The returns inside
// the visitor end the work on one field, not the walk. The visitor sees just fields with both a
// title and a value, so even a name with a rule is passed over without them.
void VH1PifMapper::mapSections(const Spec &spec, Context &context)
{
    forEachSectionField(
        context, [&](const QJsonObject &field, const QJsonValue &title, const QJsonValue &value) {
            const QJsonValue name = field.value(QLatin1String("n"));
            if (name.isString()) {
                const QString text = name.toString();
                for (const Rule &rule : spec.sections) {
                    if (rule.source == text) {
                        apply(context, rule, value);
                        return;
                    }
                }
            }
            const QJsonValue kind = field.value(QLatin1String("k"));
            // Applies to fields no rule has taken; a matched field without “k” has already been
            // handled above.
            if (spec.entryNeedsKind && (kind.isUndefined() || kind.isNull()))
                return;
            const QString titleText = VH1PifValues::textForm(title);
            const QString label = spec.label ? spec.label(titleText) : VH1PifValues::capitalized(titleText);
            // A “k” that is not text reads as an empty string here, so the entry becomes a plain
            // text row.
            const bool concealed = kind.toString() == u"concealed";
            context.addEntry(concealed ? VHRowTypeConcealed : VHRowTypeText, label, value);
        });
}

// Walks the rules rather than the record, so entries follow the table's order and keys without a
// rule are ignored. Two rules with the same source would both run, unlike in mapSections.
void VH1PifMapper::mapFlat(std::span<const Rule> rules, Context &context)
{
    for (const Rule &rule : rules) {
        const QJsonValue value = context.secure.value(rule.source);
        if (value.isUndefined() || value.isNull())
            continue;
        apply(context, rule, value);
    }
}

void VH1PifMapper::runDates(std::span<const DateStep> steps, Context &context)
{
    for (const DateStep &step : steps) {
        std::optional<double> date;
        // Without a month name, the year name stands for one combined text such as “201203”.
        if (step.month.isEmpty()) {
            const QString text = context.heldText(step.year);
            if (!text.isNull())
                date = VH1PifValues::date(text, VH1PifValues::YearMonth);
        } else {
            const QString year = context.heldText(step.year);
            const QString month = context.heldText(step.month);
            // A step that names no day uses the first of the month, so “2012” and “3” give
            // “2012-3-1”. A day that is named but not held stays null and prevents the date.
            const QString day = step.day.isEmpty() ? u"1"_s : context.heldText(step.day);
            if (!year.isNull() && !month.isNull() && !day.isNull())
                date = VH1PifValues::date(
                    QString(year % u'-' % month % u'-' % day), VH1PifValues::YearMonthDay);
        }
        // Missing parts and impossible dates end here alike, and the walk goes on with the next
        // step.
        if (!date)
            continue;
        if (step.target == Target::Entry)
            context.addEntry(step.rowType, step.key.toString(), *date);
        else
            context.setField(step.key.toString(), *date);
    }
}

void VH1PifMapper::setBase(Context &context, VHItem &item)
{
    const QJsonObject &record = context.record;
    const QString title = VH1PifValues::textForm(present(record, QLatin1String("title")));
    // Without a readable title the item keeps the one it was created with.
    if (!title.isNull())
        item.setTitle(title);
    if (const auto created = recordDate(record.value(QLatin1String("createdAt"))))
        item.setDateCreated(*created);
    if (const auto modified = recordDate(record.value(QLatin1String("updatedAt"))))
        item.setDateModified(*modified);

    const QJsonValue notes = present(context.secure, QLatin1String("notesPlain"));
    if (!notes.isUndefined()) {
        const QString text = VH1PifValues::textForm(notes);
        // An exported empty note is a lone line feed.
        if (text == u"\n")
            context.fields.insert(u"note"_s, QJsonValue(QLatin1String("")));
        else if (!text.isNull())
            context.fields.insert(u"note"_s, text);
    }

    // The mere presence of “faveIndex” marks a favourite, whatever its value. Its value is not
    // read as a date, so the time of the import, cut to whole seconds, is used.
    if (record.value(QLatin1String("openContents")).toObject().contains(QLatin1String("faveIndex")))
        item.setDateFavorited(qint64(std::trunc(context.now)));
}
