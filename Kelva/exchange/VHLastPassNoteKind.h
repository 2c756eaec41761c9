#pragma once

#include "VHImportResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <QStringView>

#include <span>

// One kind of structured LastPass secure note ("NoteType:Bank Account" and the
// like) as data: the item it becomes and a table of rules, one per line key in
// the order they are tested. One line walker (`mapLines`) serves every kind.
struct VHLastPassNoteKind
{
    enum class Action {
        Field, // the value goes to data "fields"[target]
        Entry, // a custom-field entry with the rule's row type and label
        Note, // the value starts the note text; every later line belongs to the note
        Ignore, // the line is passed over
    };

    enum class Conversion {
        None, // the text as the line gives it
        Date, // a LastPass date, stored as seconds since 2001 (an entry then has row type 70)
        Choice, // through the rule's choice table
        Sex, // "Male" or "Female"
    };

    struct Choice
    {
        QStringView value; // compared in any letter case
        QStringView stored;
    };

    // A value matching no choice keeps its text in a custom "Type" entry, and
    // the field takes `fallback` (or stays unset when it is empty).
    struct Choices
    {
        std::span<const Choice> choices;
        QStringView fallback;
    };

    struct Rule
    {
        QStringView source; // the line's key, compared whole and with its letter case; empty: any other key
        Action action = Action::Field;
        QStringView target; // field key, or entry label (empty: the key capitalised)
        qint64 rowType = 0; // entries only
        Conversion conversion = Conversion::None;
        const Choices *choices = nullptr;
    };

    QStringView name; // the text after "NoteType:"
    qint64 folderType = 0;
    qint64 itemType = 0;
    QStringView defaultTitle; // the title when the record has no name
    std::span<const Rule> rules;
    bool nameIsSoftwareName = false; // a non-empty record name also fills "softwareName"

    // The kind named after "NoteType:", or nullptr.
    static const VHLastPassNoteKind *forName(QStringView name);
    static std::span<const VHLastPassNoteKind> all();

    // Walks the note's lines (the "NoteType:" line included) and fills
    // `fields` (always with "note", empty when nothing went there) and
    // `customFields`.
    //
    // A line is a key, a colon and a value (the value keeps further colons and
    // is not trimmed), or text without a colon, which continues the value of
    // the line above: multi-line values such as addresses and private keys
    // stay whole. From a "Notes" line on, every line is note text, colons or
    // not. A value that its conversion cannot read is kept as a custom text
    // entry, never dropped; a date left empty (",") is nothing to keep.
    void mapLines(const QStringList &lines, QJsonObject &fields, QJsonArray &customFields,
        const QLocale &locale = QLocale()) const;

    // The first rule for a line key, in table order; nullptr when the kind drops the key.
    const Rule *ruleFor(QStringView key) const;
};
