/*
 * Builds a web login from one record through a single custom function instead of rule tables.
 * mapWebLogin works on the shared Context, reading the record and its secure part and filling the
 * item's fields, data and extra entries. The order counts: the form fields decide whether the
 * record's own password is still needed, and the password history comes last because it reads back
 * the password the earlier steps have set.
 */
#include "VH1PifWebLogin.h"

#include "VH1PifRules.h"
#include "VH1PifValues.h"
#include "VHItemData.h"
#include "VHPasswordHistory.h"
#include "VHTypes.h"

using namespace Qt::StringLiterals;

namespace {

using namespace VH1PifRules;
using Context = VH1PifMapper::Context;

// A code that is not text reads as empty here and, like an unknown one, gives "text".
QString formFieldType(const QJsonValue &code)
{
    const QString text = code.toString();
    if (text == u"P")
        return u"password"_s;
    if (text == u"C")
        return u"checkbox"_s;
    return u"text"_s;
}

// Copies the form's fields into the item's data and picks the login's username and password from
// them on the way. passwordTaken tells the caller that a form field was designated as the
// password; it is set even when that field's value gives no text, and the record's own password is
// then not consulted.
void mapFormFields(Context &context, bool &passwordTaken)
{
    bool usernameTaken = false;
    QJsonArray formFields;
    context.check(context.secure, QLatin1String("fields"), Context::Kind::List);
    const QJsonArray fields = context.secure.value(QLatin1String("fields")).toArray();
    for (const QJsonValue &fieldValue : fields) {
        if (!fieldValue.isObject()) {
            context.unreadable(QCoreApplication::translate("VH1PifMapper", "an entry of “fields”"),
                fieldValue, Context::Kind::Object);
            continue;
        }
        const QJsonObject field = fieldValue.toObject();
        const QJsonValue value = field.value(QLatin1String("value"));
        const QString valueText = VH1PifValues::textForm(value);
        const QString designation = field.value(QLatin1String("designation")).toString();
        QJsonObject formField { { u"type"_s, formFieldType(field.value(QLatin1String("type"))) } };
        // Only the first username and the first password fill the login.
        if (designation == u"username" && !usernameTaken) {
            // With two username fields holding "a" and "b", the login gets "a"; "b" is still
            // listed as a form field, but without the "yes" mark.
            usernameTaken = true;
            if (!valueText.isNull())
                context.setField(u"username"_s, valueText);
            else
                context.check(field, QLatin1String("value"), Context::Kind::Text);
            formField.insert(u"username"_s, u"yes"_s);
        } else if (designation == u"password" && !passwordTaken) {
            passwordTaken = true;
            if (!valueText.isNull())
                context.setField(u"password"_s, valueText);
            else
                context.check(field, QLatin1String("value"), Context::Kind::Text);
            formField.insert(u"password"_s, u"yes"_s);
        }
        formField.insert(u"name"_s, orEmptyText(field.value(QLatin1String("name"))));
        // The form field keeps the value in its JSON kind: a password of 1234 stays a number here,
        // while the login's field was given the text "1234".
        formField.insert(u"value"_s, orEmptyText(value));
        formFields.append(formField);
    }
    context.data.insert(VHItemData::FormFields, formFields);
}

// The first address is the login's URL; further different ones are kept as URL entries.
void mapUrls(Context &context)
{
    QJsonArray addresses;
    const QJsonValue location = context.record.value(QLatin1String("location"));
    // location goes in ahead of the URLs list, which lets it become the login's URL when both are
    // present. With location A and URLs A and B, A fills the field, its repeat is dropped and B
    // becomes an entry.
    if (location.isString())
        addresses.append(QJsonObject { { u"url"_s, location } });
    else
        context.check(context.record, QLatin1String("location"), Context::Kind::Text);
    context.check(context.secure, QLatin1String("URLs"), Context::Kind::List);
    for (const QJsonValue &address : context.secure.value(QLatin1String("URLs")).toArray()) {
        if (address.isObject())
            addresses.append(address);
        else
            context.unreadable(QCoreApplication::translate("VH1PifMapper", "an entry of “URLs”"), address,
                Context::Kind::Object);
    }
    bool first = true;
    for (const QJsonValue &addressValue : std::as_const(addresses)) {
        const QJsonObject address = addressValue.toObject();
        const QJsonValue url = address.value(QLatin1String("url"));
        if (first) {
            first = false;
            if (!url.isUndefined() && !url.isNull())
                context.setField(u"url"_s, url);
            continue;
        }
        if (url.isUndefined() || url.isNull() || url == context.fields.value(QLatin1String("url")))
            continue;
        const auto labelValue = address.constFind(QLatin1String("label"));
        // A missing label and one that is neither text nor a number both end as "URL".
        QString label = labelValue == address.constEnd() ? u"URL"_s : VH1PifValues::textForm(*labelValue);
        if (label.isNull())
            label = u"URL"_s;
        context.addEntry(VHRowTypeURL, label, url);
    }
}

void mapWebLogin(Context &context)
{
    // Seeded before the mapping, so that the starting values cannot replace anything taken from
    // the record.
    VHItemData::addStartingFields(VHItemTypeWebLogin, context.fields);
    bool passwordTaken = false;
    mapFormFields(context, passwordTaken);
    if (!passwordTaken) {
        // Covers a record whose form fields named no password; an absent or null value here sets
        // nothing.
        const QJsonValue password = context.secure.value(QLatin1String("password"));
        if (!password.isUndefined() && !password.isNull())
            context.setField(u"password"_s, password);
    }
    mapUrls(context);
    // Section fields keep their own titles; a concealed one stays concealed.
    VH1PifMapper::forEachSectionField(
        context, [&](const QJsonObject &field, const QJsonValue &title, const QJsonValue &value) {
            const bool concealed = field.value(QLatin1String("k")).toString() == u"concealed";
            const QString label = VH1PifValues::textForm(title);
            context.addEntry(
                concealed ? VHRowTypeConcealed : VHRowTypeText, label.isNull() ? u""_s : label, value);
        });
    // The imported password is the login's first, recorded as every program records one.
    const QString password = VH1PifValues::textForm(context.fields.value(VHItemData::Password));
    VHPasswordHistory::record(context.data, VHItemData::Password, QJsonValue::Undefined,
        password.isNull() ? u""_s : password, context.now);
}

} // namespace

VH1PifMapper::Spec VH1PifWebLogin::spec(QStringView typeName)
{
    Spec spec = makeSpec(typeName, VHFolderTypeWebLogins, VHItemTypeWebLogin, Shapes::Custom);
    spec.custom = mapWebLogin;
    return spec;
}
