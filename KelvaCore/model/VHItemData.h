#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

// The keys of an item's data dictionary and the readers of what they hold, for
// both programs and every writer of items. The names are stored in item files
// and exchanged with browser extensions, so they never change; the older names
// are still read and are written back under the current ones.
//
//   "fields"           row key -> value (in the oldest layout the data itself)
//   "passwordHistory"  row key -> [{"value", "timestamp"}], oldest first
//   "customFields"     [{"type", "key", "label", "value"}], in row order
//   "formFields"       [{"name", "value", "type", "password"|"username"}]
class VHItemData final
{
public:
    VHItemData() = delete;

    // Compile-time constants: usable from any static initializer.
    static constexpr QLatin1String Fields{"fields"};
    static constexpr QLatin1String PasswordHistory{"passwordHistory"};
    static constexpr QLatin1String CustomFields{"customFields"};
    static constexpr QLatin1String FormFields{"formFields"};
    static constexpr QLatin1String OldPasswordHistory{"_passwordHistory"};
    static constexpr QLatin1String OldCustomFields{"customRows"};
    static constexpr QLatin1String OldFormFields{"_formFields"};

    // Row keys of "fields" that code outside the catalogue reads by name.
    static constexpr QLatin1String Password{"password"};
    static constexpr QLatin1String Username{"username"};
    static constexpr QLatin1String Url{"url"};
    static constexpr QLatin1String AutoLogin{"autoLogin"};

    // Members of the entries of the lists above.
    static constexpr QLatin1String Value{"value"};
    static constexpr QLatin1String Timestamp{"timestamp"};
    static constexpr QLatin1String Key{"key"};
    static constexpr QLatin1String Label{"label"};
    static constexpr QLatin1String Type{"type"};
    static constexpr QLatin1String Name{"name"};

    // Adds to `fields` what a new item of `itemType` starts with, made in the
    // window or imported: a web login has auto-login on.
    static void addStartingFields(qint64 itemType, QJsonObject &fields);

    // Whether `key` is one of the structural keys (current or older name).
    static bool isStructuralKey(const QString &key);

    // The stored row values: "fields", or in the oldest layout the data itself
    // without the structural keys. A "fields" that is not an object holds none.
    static QJsonObject storedFields(const QJsonObject &data);
    // The stored lists and history under their current or older names.
    static QJsonArray storedCustomFields(const QJsonObject &data);
    static QJsonArray storedFormFields(const QJsonObject &data);
    static QJsonObject storedPasswordHistory(const QJsonObject &data);

    // Custom-field and form-field entries that can be shown: objects with a
    // non-empty string "key" (custom) or a string "name" (form). Others are
    // kept as they are by every writer.
    static bool isReadableCustomField(const QJsonValue &entry);
    static bool isReadableFormField(const QJsonValue &entry);

    // A value as the text it stands for (numbers in their shortest decimal
    // form, booleans as 1/0); empty for anything else.
    static QString valueText(const QJsonValue &value);
};
