#include "VH1PifMapperTables.h"

#include "VH1PifValues.h"
#include "VHItemData.h"
#include "VHPasswordHistory.h"
#include "VHTypes.h"

using namespace Qt::StringLiterals;

namespace {

using Mapper = VH1PifMapper;
using Rule = Mapper::Rule;
using Code = Mapper::Code;
using CodeTable = Mapper::CodeTable;
using DateStep = Mapper::DateStep;
using Target = Mapper::Target;
using Conversion = Mapper::Conversion;
using Context = Mapper::Context;

// Rows of the tables, written as the mapping reads: source, then where it goes.
constexpr Rule field(QStringView source, QStringView key, Conversion conversion = Conversion::None,
    const CodeTable *codes = nullptr)
{
    return { source, Target::Field, key, 0, conversion, codes, nullptr };
}

constexpr Rule fieldCodes(QStringView source, QStringView key, const CodeTable &codes)
{
    return field(source, key, Conversion::Codes, &codes);
}

constexpr Rule entry(QStringView source, qint64 rowType, QStringView label, const CodeTable *codes = nullptr)
{
    return { source, Target::Entry, label, rowType, codes ? Conversion::Codes : Conversion::None, codes,
        nullptr };
}

constexpr Rule hold(QStringView source, QStringView name)
{
    return { source, Target::Hold, name, 0, Conversion::None, nullptr, nullptr };
}

constexpr Rule hook(QStringView source, Mapper::Hook hook, QStringView label = {}, qint64 rowType = 0)
{
    return { source, Target::Hook, label, rowType, Conversion::None, nullptr, hook };
}

// A date from held year, month and day ("1" when `day` is empty).
constexpr DateStep dateToField(QStringView year, QStringView month, QStringView day, QStringView key)
{
    return { year, month, day, Target::Field, key, 0 };
}

constexpr DateStep dateToEntry(QStringView year, QStringView month, QStringView day, QStringView label)
{
    return { year, month, day, Target::Entry, label, VHRowTypeDate };
}

// A date from one held "YYYYMM" text.
constexpr DateStep yearMonthToField(QStringView held, QStringView key)
{
    return { held, {}, {}, Target::Field, key, 0 };
}

// --- Shared hooks -------------------------------------------------------------

// The card's one phone row takes the first phone number; later ones become entries.
void phoneOnce(Context &context, const QJsonValue &value, QStringView label)
{
    if (!context.phoneTaken) {
        context.phoneTaken = true;
        context.setField(u"phoneNumber"_s, value);
    } else {
        context.addEntry(VHRowTypePhone, label.toString(), value);
    }
}

void cardPhoneLocal(Context &context, const QJsonValue &value)
{
    phoneOnce(context, value, u"Phone (local)");
}

void cardPhoneTollFree(Context &context, const QJsonValue &value)
{
    phoneOnce(context, value, u"Phone (toll free)");
}

// --- Web login ----------------------------------------------------------------

QString formFieldType(const QJsonValue &code)
{
    const QString text = code.toString();
    if (text == u"P")
        return u"password"_s;
    if (text == u"C")
        return u"checkbox"_s;
    return u"text"_s;
}

QJsonValue orEmptyText(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() ? QJsonValue(QLatin1String("")) : value;
}

void mapFormFields(Context &context, bool &passwordTaken)
{
    bool usernameTaken = false;
    QJsonArray formFields;
    context.check(context.secure, QLatin1String("fields"), Context::Kind::List);
    const QJsonArray fields = context.secure.value(QLatin1String("fields")).toArray();
    for (const QJsonValue &fieldValue : fields) {
        if (!fieldValue.isObject()) {
            context.unreadable(QCoreApplication::translate("VH1PifMapper", "an entry of “fields”"), fieldValue,
                Context::Kind::Object);
            continue;
        }
        const QJsonObject field = fieldValue.toObject();
        const QJsonValue value = field.value(QLatin1String("value"));
        const QString valueText = VH1PifValues::textForm(value);
        const QString designation = field.value(QLatin1String("designation")).toString();
        QJsonObject formField { { u"type"_s, formFieldType(field.value(QLatin1String("type"))) } };
        // Only the first username and the first password fill the login.
        if (designation == u"username" && !usernameTaken) {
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
        QString label = labelValue == address.constEnd() ? u"URL"_s : VH1PifValues::textForm(*labelValue);
        if (label.isNull())
            label = u"URL"_s;
        context.addEntry(VHRowTypeURL, label, url);
    }
}

void mapWebLogin(Context &context)
{
    VHItemData::addStartingFields(VHItemTypeWebLogin, context.fields);
    bool passwordTaken = false;
    mapFormFields(context, passwordTaken);
    if (!passwordTaken) {
        const QJsonValue password = context.secure.value(QLatin1String("password"));
        if (!password.isUndefined() && !password.isNull())
            context.setField(u"password"_s, password);
    }
    mapUrls(context);
    // Section fields keep their own titles; a concealed one stays concealed.
    Mapper::forEachSectionField(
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

// --- Credit card --------------------------------------------------------------

// Diners Club and Carte Blanche have no option in the catalogue, so they are
// kept as a custom "Type" like any other code outside the table.
constexpr Code cardTypeCodes[] = {
    { u"visa", u"VISA" },
    { u"mc", u"MasterCard" },
    { u"amex", u"American Express" },
    { u"discover", u"Discover" },
    { u"jcb", u"JCB" },
    { u"maestro", u"MasterCard Maestro" },
    { u"visaelectron", u"Visa Electron" },
    { u"laser", u"Laser" },
    { u"unionpay", u"China UnionPay" },
};
constexpr CodeTable cardTypes { cardTypeCodes, {}, false };

constexpr Rule cardSections[] = {
    field(u"cardholder", u"name"),
    field(u"ccnum", u"cardNumber"),
    field(u"cvv", u"cardSecurityCode"),
    field(u"pin", u"pin"),
    hold(u"expiry", u"expiry"),
    hold(u"validFrom", u"validFrom"),
    field(u"bank", u"bankName"),
    field(u"website", u"url"),
    hook(u"phoneLocal", cardPhoneLocal),
    hook(u"phoneTollFree", cardPhoneTollFree),
    fieldCodes(u"type", u"type", cardTypes),
};
constexpr DateStep cardSectionDates[] = {
    { u"validFrom", {}, {}, Target::Entry, u"Valid from", VHRowTypeDate },
    yearMonthToField(u"expiry", u"expiryDate"),
};

constexpr Rule cardFlat[] = {
    entry(u"phoneIntl", VHRowTypePhone, u"Phone (International)"),
    entry(u"phoneLocal", VHRowTypePhone, u"Phone (Local)"),
    entry(u"issuenumber", VHRowTypeText, u"Issue Number"),
    entry(u"interest", VHRowTypeText, u"Interest"),
    hold(u"expiry_mm", u"expiryMonth"),
    hold(u"expiry_yy", u"expiryYear"),
    hold(u"validFrom_mm", u"validFromMonth"),
    hold(u"validFrom_yy", u"validFromYear"),
    fieldCodes(u"type", u"type", cardTypes),
    field(u"cardholder", u"name"),
    entry(u"creditLimit", VHRowTypeText, u"Credit Limit"),
    field(u"bank", u"bankName"),
    field(u"ccnum", u"cardNumber"),
    field(u"pin", u"pin"),
    field(u"website", u"url"),
    field(u"cvv", u"cardSecurityCode"),
    entry(u"phoneTollFree", VHRowTypePhone, u"Phone (Toll Free)"),
    entry(u"cashLimit", VHRowTypeText, u"Cash Limit"),
};
constexpr DateStep cardFlatDates[] = {
    dateToField(u"expiryYear", u"expiryMonth", {}, u"expiryDate"),
    dateToEntry(u"validFromYear", u"validFromMonth", {}, u"Valid from"),
};

// --- Identity -----------------------------------------------------------------

void identityAddress(Context &context, const QJsonValue &value)
{
    if (value.isString()) {
        context.setField(u"address"_s, value);
        return;
    }
    if (!value.isObject()) {
        context.unreadable(QCoreApplication::translate("VH1PifMapper", "the address"), value, Context::Kind::Object);
        return;
    }
    const QJsonObject address = value.toObject();
    context.setField(u"city"_s, orEmptyText(address.value(QLatin1String("city"))));
    const QJsonValue country = address.value(QLatin1String("country"));
    if (country.isString())
        context.setField(u"country"_s, VH1PifValues::countryName(country.toString()));
    context.setField(u"zip"_s, orEmptyText(address.value(QLatin1String("zip"))));
    context.setField(u"address"_s, orEmptyText(address.value(QLatin1String("street"))));
}

void identityAddressLines(Context &context, const QJsonValue &value)
{
    const QJsonValue second = context.secure.value(QLatin1String("address2"));
    const QString first = VH1PifValues::textForm(value);
    const QString secondText = VH1PifValues::textForm(second);
    if (first.isNull() || secondText.isNull())
        context.setField(u"address"_s, value);
    else
        context.setField(u"address"_s, QString(first % u' ' % secondText));
}

// "Initial First Last", with the parts that are there.
void identityName(Context &context)
{
    QString name;
    for (QStringView part : { u"initial", u"firstname", u"lastname" }) {
        const QString text = context.heldText(part);
        if (text.isNull())
            continue;
        if (!name.isEmpty())
            name += u' ';
        name += text;
    }
    context.setField(u"name"_s, name);
}

constexpr Rule identitySections[] = {
    hold(u"firstname", u"firstname"),
    hold(u"lastname", u"lastname"),
    hold(u"initial", u"initial"),
    field(u"sex", u"sex", Conversion::Sex),
    field(u"birthdate", u"birthdate", Conversion::UnixSeconds),
    hook(u"address", identityAddress),
    field(u"occupation", u"occupation"),
    field(u"company", u"company"),
    field(u"homephone", u"homePhone"),
    field(u"cellphone", u"mobilePhone"),
    field(u"busphone", u"businessPhone"),
    field(u"email", u"email"),
    field(u"website", u"url"),
};

constexpr Rule identityFlat[] = {
    hold(u"initial", u"initial"),
    hold(u"firstname", u"firstname"),
    hold(u"lastname", u"lastname"),
    hold(u"birthdate_yy", u"birthYear"),
    hold(u"birthdate_mm", u"birthMonth"),
    hold(u"birthdate_dd", u"birthDay"),
    field(u"company", u"company"),
    entry(u"reminderq", VHRowTypeText, u"Reminder Question"),
    field(u"country", u"country", Conversion::Country),
    field(u"state", u"state"),
    field(u"homephone_local", u"homePhone"),
    entry(u"skype", VHRowTypeText, u"Skype"),
    entry(u"icq", VHRowTypeText, u"ICQ"),
    field(u"cellphone_local", u"mobilePhone"),
    field(u"website", u"url"),
    entry(u"yahoo", VHRowTypeText, u"Yahoo"),
    entry(u"jobtitle", VHRowTypeText, u"Job Title"),
    field(u"sex", u"sex", Conversion::Sex),
    field(u"email", u"email"),
    entry(u"remindera", VHRowTypeText, u"Reminder Answer"),
    hook(u"address1", identityAddressLines),
    field(u"busphone_local", u"businessPhone"),
    field(u"zip", u"zip"),
    field(u"city", u"city"),
    entry(u"username", VHRowTypeText, u"Username"),
    field(u"occupation", u"occupation"),
    entry(u"forumsig", VHRowTypeText, u"Forum Signature"),
    entry(u"msn", VHRowTypeText, u"MSN"),
    entry(u"defphone_local", VHRowTypeText, u"Default Phone"),
    entry(u"department", VHRowTypeText, u"Department"),
    entry(u"aim", VHRowTypeText, u"AOL/AIM"),
};
constexpr DateStep identityFlatDates[] = {
    dateToField(u"birthYear", u"birthMonth", u"birthDay", u"birthdate"),
};

// --- Bank account -------------------------------------------------------------

QString bankLabel(const QString &title)
{
    return title.toLower() == u"pin" ? title.toUpper() : VH1PifValues::capitalized(title);
}

constexpr Code bankAccountTypeCodes[] = {
    { u"checking", u"Checking" },
    { u"savings", u"Savings" },
    { u"loc", u"Line of Credit" },
    { u"atm", u"ATM" },
    { u"money_market", u"Money Market" },
    { u"other", u"Other" },
};
constexpr CodeTable bankAccountTypes { bankAccountTypeCodes, {}, false };

constexpr Rule bankSections[] = {
    field(u"bankName", u"bankName"),
    field(u"owner", u"name"),
    field(u"routingNo", u"routingNumber"),
    field(u"accountNo", u"accountNumber"),
    field(u"swift", u"swiftCode"),
    field(u"iban", u"IBANNumber"),
    field(u"branchPhone", u"phoneNumber"),
    field(u"branchAddress", u"address"),
};

constexpr Rule bankFlat[] = {
    field(u"telephonePin", u"telebankPassword"),
    field(u"owner", u"name"),
    field(u"bankName", u"bankName"),
    field(u"iban", u"IBANNumber"),
    field(u"accountNo", u"accountNumber"),
    field(u"routingNo", u"routingNumber"),
    entry(u"accountType", VHRowTypeText, u"Type", &bankAccountTypes),
    field(u"swift", u"swiftCode"),
    field(u"branchPhone", u"phoneNumber"),
    field(u"branchAddress", u"address"),
};

// --- Database -----------------------------------------------------------------

QString databaseLabel(const QString &title)
{
    return title.toLower() == u"sid" ? title.toUpper() : VH1PifValues::capitalized(title);
}

constexpr Code databaseTypeCodes[] = {
    { u"db2", u"Other" },
    { u"msaccess", u"Ms Access" },
    { u"mssql", u"MsSQL" },
    { u"mysql", u"MySQL" },
    { u"oracle", u"Oracle" },
    { u"postgresql", u"PostgreSQL" },
    { u"sqlite", u"SQLite" },
    { u"other", u"Other" },
};
constexpr CodeTable databaseTypes { databaseTypeCodes, {}, false };

constexpr Rule databaseSections[] = {
    fieldCodes(u"database_type", u"type", databaseTypes),
    field(u"hostname", u"serverAddress"),
    field(u"database", u"database"),
    field(u"username", u"username"),
    field(u"password", u"password"),
    field(u"port", u"portNumber"),
};

constexpr Rule databaseFlat[] = {
    fieldCodes(u"database_type", u"type", databaseTypes),
    field(u"port", u"portNumber"),
    field(u"password", u"password"),
    entry(u"alias", VHRowTypeText, u"Alias"),
    field(u"hostname", u"serverAddress"),
    field(u"database", u"database"),
    field(u"username", u"username"),
    entry(u"sid", VHRowTypeText, u"SID"),
    entry(u"options", VHRowTypeText, u"Connection Options"),
};

// --- Membership ---------------------------------------------------------------

constexpr Rule membershipSections[] = {
    field(u"org_name", u"organization"),
    field(u"member_name", u"name"),
    field(u"membership_no", u"membershipNumber"),
    hold(u"expiry_date", u"expiry"),
    hold(u"member_since", u"memberSince"),
    field(u"website", u"url"),
    field(u"phone", u"phoneNumber"),
    field(u"pin", u"password"),
};
constexpr DateStep membershipSectionDates[] = {
    yearMonthToField(u"expiry", u"expiryDate"),
    yearMonthToField(u"memberSince", u"validFrom"),
};

constexpr Rule membershipFlat[] = {
    field(u"phone", u"phoneNumber"),
    field(u"website", u"url"),
    field(u"member_name", u"name"),
    field(u"membership_no", u"membershipNumber"),
    field(u"org_name", u"organization"),
    field(u"pin", u"password"),
    hold(u"member_since_yy", u"memberSinceYear"),
    hold(u"member_since_mm", u"memberSinceMonth"),
    hold(u"expiry_date_yy", u"expiryYear"),
    hold(u"expiry_date_mm", u"expiryMonth"),
};
constexpr DateStep membershipFlatDates[] = {
    dateToField(u"memberSinceYear", u"memberSinceMonth", {}, u"validFrom"),
    dateToField(u"expiryYear", u"expiryMonth", {}, u"expiryDate"),
};

// --- Email account ------------------------------------------------------------

constexpr Code emailAccountTypeCodes[] = { { u"imap", u"IMAP" }, { u"pop3", u"POP3" } };
// A kind the catalogue has no option for reads "Other" and keeps its own name.
constexpr CodeTable emailAccountTypes { emailAccountTypeCodes, u"Other", true, true };

constexpr Code emailSecurityCodes[] = { { u"SSL", u"SSL" }, { u"TLS", u"TLS" } };
constexpr CodeTable emailSecurity { emailSecurityCodes, u"None", true };

constexpr Code emailAuthCodes[] = {
    { u"password", u"Password" },
    { u"md5_challenge_response", u"MD5 Challenge" },
    { u"kerberized_pop", u"" },
    { u"kerberos_v4", u"Kerberos" },
    { u"kerberos_v5", u"Kerberos" },
    { u"ntlm", u"NTLM" },
};
constexpr CodeTable emailAuth { emailAuthCodes, u"None", true };

constexpr Rule emailSections[] = {
    fieldCodes(u"pop_type", u"type", emailAccountTypes),
    field(u"pop_username", u"username"),
    field(u"pop_server", u"serverAddress"),
    field(u"pop_port", u"portNumber"),
    field(u"pop_password", u"password"),
    fieldCodes(u"pop_security", u"emailSecurity", emailSecurity),
    fieldCodes(u"pop_authentication", u"emailAuth", emailAuth),
    field(u"smtp_server", u"smtpAddress"),
    field(u"smtp_port", u"smtpPort"),
    field(u"smtp_username", u"smtpUsername"),
    field(u"smtp_password", u"smtpPassword"),
    fieldCodes(u"smtp_security", u"smtpSecurity", emailSecurity),
    fieldCodes(u"smtp_authentication", u"smtpAuth", emailAuth),
};

constexpr Rule emailFlat[] = {
    fieldCodes(u"pop_authentication", u"emailAuth", emailAuth),
    fieldCodes(u"smtp_authentication", u"smtpAuth", emailAuth),
    entry(u"phone_local", VHRowTypePhone, u"Phone Number (Local)"),
    entry(u"provider", VHRowTypeText, u"Provider"),
    field(u"smtp_password", u"smtpPassword"),
    fieldCodes(u"smtp_security", u"smtpSecurity", emailSecurity),
    fieldCodes(u"pop_type", u"type", emailAccountTypes),
    field(u"smtp_port", u"smtpPort"),
    fieldCodes(u"pop_security", u"emailSecurity", emailSecurity),
    entry(u"phone_tollfree", VHRowTypePhone, u"Phone Number (Toll Free)"),
    field(u"pop_username", u"username"),
    field(u"smtp_server", u"smtpAddress"),
    field(u"smtp_username", u"smtpUsername"),
    entry(u"provider_website", VHRowTypeURL, u"Provider's Website"),
    field(u"pop_password", u"password"),
    field(u"pop_port", u"portNumber"),
    field(u"pop_server", u"serverAddress"),
};

// --- Driver's licence and passport --------------------------------------------

constexpr Rule licenceSections[] = {
    field(u"fullname", u"name"),
    field(u"birthdate", u"birthdate", Conversion::UnixSeconds),
    field(u"sex", u"sex", Conversion::Sex),
    field(u"height", u"height"),
    field(u"number", u"driversLicenseNumber"),
    field(u"class", u"driversLicenseClass"),
    field(u"conditions", u"restrictions"),
    field(u"state", u"state"),
    field(u"country", u"country"),
    field(u"expiry_date", u"expiryDate", Conversion::YearMonth),
};

constexpr Rule licenceFlat[] = {
    hold(u"birthdate_yy", u"birthYear"),
    hold(u"birthdate_mm", u"birthMonth"),
    hold(u"birthdate_dd", u"birthDay"),
    hold(u"expiry_date_yy", u"expiryYear"),
    hold(u"expiry_date_mm", u"expiryMonth"),
    field(u"state", u"state"),
    field(u"sex", u"sex", Conversion::Sex),
    field(u"conditions", u"restrictions"),
    entry(u"address", VHRowTypeText, u"Address"),
    field(u"number", u"driversLicenseNumber"),
    field(u"height", u"height"),
    field(u"fullname", u"name"),
    field(u"class", u"driversLicenseClass"),
    field(u"country", u"country"),
};
constexpr DateStep licenceFlatDates[] = {
    dateToField(u"birthYear", u"birthMonth", u"birthDay", u"birthdate"),
    dateToField(u"expiryYear", u"expiryMonth", {}, u"expiryDate"),
};

constexpr Rule passportSections[] = {
    field(u"fullname", u"name"),
    field(u"birthdate", u"birthdate", Conversion::UnixSeconds),
    field(u"sex", u"sex", Conversion::Sex),
    field(u"number", u"passportNumber"),
    field(u"issuing_country", u"country"),
    field(u"nationality", u"nationality"),
    field(u"issuing_authority", u"authority"),
    field(u"birthplace", u"placeOfBirth"),
    field(u"issue_date", u"dateIssue", Conversion::UnixSeconds),
    field(u"expiry_date", u"expiryDate", Conversion::UnixSeconds),
};

constexpr Rule passportFlat[] = {
    field(u"number", u"passportNumber"),
    field(u"issuing_authority", u"authority"),
    field(u"issuing_country", u"country"),
    field(u"nationality", u"nationality"),
    entry(u"type", VHRowTypeText, u"Type"),
    field(u"sex", u"sex", Conversion::Sex),
    field(u"fullname", u"name"),
    hold(u"birthdate_yy", u"birthYear"),
    hold(u"birthdate_mm", u"birthMonth"),
    hold(u"birthdate_dd", u"birthDay"),
};
constexpr DateStep passportFlatDates[] = {
    dateToField(u"birthYear", u"birthMonth", u"birthDay", u"birthdate"),
};

// --- Hunting licence, reward program, social security number ------------------

constexpr Rule huntingSections[] = {
    field(u"name", u"name"),
    field(u"expires", u"expiryDate", Conversion::UnixSeconds),
    field(u"valid_from", u"validFrom", Conversion::UnixSeconds),
};

constexpr Rule huntingFlat[] = {
    field(u"name", u"name"),
    entry(u"game", VHRowTypeText, u"Approved Wildlife"),
    entry(u"state", VHRowTypeText, u"State"),
    entry(u"country", VHRowTypeText, u"Country"),
    entry(u"quota", VHRowTypeText, u"Maximum Quota"),
    hold(u"valid_from_yy", u"validFromYear"),
    hold(u"valid_from_mm", u"validFromMonth"),
    hold(u"valid_from_dd", u"validFromDay"),
    hold(u"expires_yy", u"expiryYear"),
    hold(u"expires_mm", u"expiryMonth"),
    hold(u"expires_dd", u"expiryDay"),
};
constexpr DateStep huntingFlatDates[] = {
    dateToField(u"validFromYear", u"validFromMonth", u"validFromDay", u"validFrom"),
    dateToField(u"expiryYear", u"expiryMonth", u"expiryDay", u"expiryDate"),
};

constexpr Rule rewardSections[] = {
    field(u"member_name", u"name"),
    field(u"company_name", u"organization"),
    field(u"membership_no", u"membershipNumber"),
    field(u"pin", u"password"),
    field(u"customer_service_phone", u"phoneNumber"),
    field(u"website", u"url"),
    hold(u"member_since", u"memberSince"),
    field(u"valid_from", u"validFrom", Conversion::UnixSeconds),
};
constexpr DateStep rewardSectionDates[] = {
    yearMonthToField(u"memberSince", u"validFrom"),
};

constexpr Rule rewardFlat[] = {
    field(u"company_name", u"organization"),
    field(u"website", u"url"),
    entry(u"reservations_phone", VHRowTypePhone, u"Reservations Phone"),
    field(u"member_name", u"name"),
    field(u"customer_service_phone", u"phoneNumber"),
    field(u"membership_no", u"membershipNumber"),
    entry(u"additional_no", VHRowTypeText, u"Membership # (Additional)"),
    field(u"pin", u"password"),
    hold(u"member_since_yy", u"memberSinceYear"),
    hold(u"member_since_mm", u"memberSinceMonth"),
};
constexpr DateStep rewardFlatDates[] = {
    dateToField(u"memberSinceYear", u"memberSinceMonth", {}, u"validFrom"),
};

constexpr Rule ssnRules[] = {
    field(u"name", u"name"),
    field(u"number", u"number"),
};

// --- Servers, routers, online services ----------------------------------------

QString serverLabel(const QString &title)
{
    const QString lower = title.toLower();
    if (lower == u"admin console url")
        return u"Admin Console URL"_s;
    if (lower == u"support url")
        return u"Support URL"_s;
    if (lower == u"admin console username")
        return u"Console Username"_s;
    return VH1PifValues::capitalized(title);
}

QString routerLabel(const QString &title)
{
    const QString lower = title.toLower();
    if (lower == u"wireless network password")
        return u"Network Password"_s;
    if (lower == u"attached storage password")
        return u"Storage Password"_s;
    return VH1PifValues::capitalized(title);
}

constexpr Rule serverSections[] = {
    field(u"url", u"serverAddress"),
    field(u"username", u"username"),
    field(u"password", u"password"),
};

constexpr Rule serverFlat[] = {
    entry(u"admin_console_url", VHRowTypeURL, u"Admin Console URL"),
    field(u"password", u"password"),
    entry(u"website", VHRowTypeURL, u"Website"),
    entry(u"support_contact_phone", VHRowTypePhone, u"Support Phone #"),
    entry(u"admin_console_password", VHRowTypePassword, u"Console Password"),
    field(u"username", u"username"),
    entry(u"support_contact_url", VHRowTypeURL, u"Support URL"),
    entry(u"admin_console_username", VHRowTypeText, u"Console Username"),
    entry(u"name", VHRowTypeText, u"Name"),
    field(u"url", u"serverAddress"),
};

constexpr Code wirelessSecurityCodes[] = {
    { u"none", u"None" },
    { u"wep", u"WEP" },
    { u"wpa", u"WPA" },
    { u"wpa2p", u"WPA2 Personal" },
    { u"wpa2e", u"WPA2 Enterprise" },
};
constexpr CodeTable wirelessSecurity { wirelessSecurityCodes, {}, false };

constexpr Rule routerSections[] = {
    field(u"password", u"password"),
};

constexpr Rule routerFlat[] = {
    field(u"password", u"password"),
    entry(u"airport_id", VHRowTypeText, u"AirPort ID"),
    entry(u"wireless_security", VHRowTypeText, u"Wireless Security", &wirelessSecurity),
    entry(u"server", VHRowTypeText, u"Server / IP Address"),
    entry(u"disk_password", VHRowTypePassword, u"Storage Password"),
    entry(u"wireless_password", VHRowTypePassword, u"Network Password"),
    entry(u"network_name", VHRowTypeText, u"Network Name"),
    entry(u"name", VHRowTypeText, u"Base Station Name"),
};

constexpr Rule amazonS3Flat[] = {
    field(u"password", u"password"),
    entry(u"path", VHRowTypeText, u"Path"),
    field(u"email", u"username"),
    entry(u"access_key_id", VHRowTypeText, u"Access Key"),
    entry(u"access_key", VHRowTypePassword, u"Secret Key"),
};

constexpr Rule ftpFlat[] = {
    field(u"username", u"username"),
    field(u"password", u"password"),
    field(u"server", u"serverAddress"),
    entry(u"path", VHRowTypeText, u"Path"),
    entry(u"phone_local", VHRowTypePhone, u"Phone Number (Local)"),
    entry(u"provider", VHRowTypeText, u"Provider"),
    entry(u"phone_tollfree", VHRowTypePhone, u"Phone Number (Toll Free)"),
    entry(u"provider_website", VHRowTypeURL, u"Provider's Website"),
};

constexpr Rule genericAccountFlat[] = {
    field(u"username", u"username"),
    field(u"password", u"password"),
};

constexpr Code messengerCodes[] = {
    { u"aol", u"AIM" },
    { u"gtalk", u"Hangouts" },
    { u"icq", u"ICQ" },
    { u"jabber", u"Jabber" },
    { u"skype", u"Skype" },
    { u"yahoo", u"Yahoo! Messenger" },
};
constexpr CodeTable messengerTypes { messengerCodes, u"Other", true, true };

constexpr Rule messengerFlat[] = {
    field(u"username", u"username"),
    field(u"password", u"password"),
    fieldCodes(u"account_type", u"type", messengerTypes),
    entry(u"server", VHRowTypeText, u"Server"),
    entry(u"port", VHRowTypeText, u"Port"),
};

constexpr Rule ispFlat[] = {
    field(u"userid", u"username"),
    field(u"password", u"password"),
    entry(u"website", VHRowTypeURL, u"Website"),
    entry(u"phone_local", VHRowTypePhone, u"Phone Number (Local)"),
    entry(u"phone_tollfree", VHRowTypePhone, u"Phone Number (Toll Free)"),
    entry(u"dialup_number", VHRowTypeText, u"Dialup Access Number"),
    entry(u"pin", VHRowTypeConcealed, u"PIN"),
};

constexpr Rule mobileMeFlat[] = {
    field(u"email", u"username"),
    field(u"password", u"password"),
    entry(u"activation_key", VHRowTypeText, u"Activation Key"),
    entry(u"member_name", VHRowTypeText, u"Member Name"),
    entry(u"idisk_storage", VHRowTypeText, u"Available iDisk Storage"),
    hold(u"renewal_date_yy", u"renewalYear"),
    hold(u"renewal_date_mm", u"renewalMonth"),
    hold(u"renewal_date_dd", u"renewalDay"),
};
constexpr DateStep mobileMeFlatDates[] = {
    dateToEntry(u"renewalYear", u"renewalMonth", u"renewalDay", u"Renewal Date"),
};

constexpr Rule iTunesFlat[] = {
    field(u"username", u"username"),
    field(u"password", u"password"),
    entry(u"question", VHRowTypeText, u"Security Question"),
    entry(u"answer", VHRowTypeText, u"Security Answer"),
};

// --- Software licence ---------------------------------------------------------

// The record's title names the software unless the record names a product.
void softwareNameFromTitle(Context &context)
{
    const QJsonValue title = context.record.value(QLatin1String("title"));
    if (!title.isUndefined() && !title.isNull())
        context.setField(u"softwareName"_s, title);
}

constexpr Rule licenseSections[] = {
    field(u"reg_code", u"softwareLicense"),
    field(u"reg_name", u"name"),
    field(u"reg_email", u"email"),
    field(u"publisher_name", u"softwarePublisher"),
    field(u"publisher_website", u"supportWebsite"),
    field(u"support_email", u"supportEmail"),
    field(u"order_date", u"purchaseDate", Conversion::UnixSeconds),
};

constexpr Rule licenseFlat[] = {
    entry(u"order_number", VHRowTypeText, u"Order Number"),
    field(u"product_name", u"softwareName"),
    field(u"reg_name", u"name"),
    field(u"reg_code", u"softwareLicense"),
    entry(u"company", VHRowTypeText, u"Company"),
    entry(u"order_total", VHRowTypeText, u"Order Total"),
    entry(u"download_link", VHRowTypeURL, u"Download Page"),
    entry(u"product_version", VHRowTypeText, u"Product Version"),
    field(u"support_email", u"supportEmail"),
    field(u"publisher_website", u"supportWebsite"),
    entry(u"retail_price", VHRowTypeText, u"Retail Price"),
    field(u"reg_email", u"email"),
    field(u"publisher_name", u"softwarePublisher"),
    hold(u"order_date_yy", u"orderYear"),
    hold(u"order_date_mm", u"orderMonth"),
    hold(u"order_date_dd", u"orderDay"),
};
constexpr DateStep licenseFlatDates[] = {
    dateToField(u"orderYear", u"orderMonth", u"orderDay", u"purchaseDate"),
};

// --- Dispatch -----------------------------------------------------------------

using Shapes = Mapper::Shapes;
using Spec = Mapper::Spec;

Spec makeSpec(QStringView typeName, qint64 folderType, qint64 itemType, Shapes shapes)
{
    Spec spec;
    spec.typeName = typeName;
    spec.folderType = folderType;
    spec.itemType = itemType;
    spec.shapes = shapes;
    return spec;
}

Spec webLoginSpec(QStringView typeName)
{
    Spec spec = makeSpec(typeName, VHFolderTypeWebLogins, VHItemTypeWebLogin, Shapes::Custom);
    spec.custom = mapWebLogin;
    return spec;
}

Spec sectionsElseFlat(QStringView typeName, qint64 folderType, qint64 itemType,
    std::span<const Rule> sections, std::span<const Rule> flat)
{
    Spec spec = makeSpec(typeName, folderType, itemType, Shapes::SectionsElseFlat);
    spec.sections = sections;
    spec.flat = flat;
    return spec;
}

Spec flatOnly(
    QStringView typeName, qint64 itemType, std::span<const Rule> flat, std::span<const DateStep> dates = {})
{
    Spec spec = makeSpec(typeName, VHFolderTypeAccounts, itemType, Shapes::FlatOnly);
    spec.flat = flat;
    spec.afterFlat = dates;
    return spec;
}

QList<Spec> buildSpecs()
{
    QList<Spec> specs;
    specs.append(webLoginSpec(u"webforms.WebForm"));

    Spec card = sectionsElseFlat(
        u"wallet.financial.CreditCard", VHFolderTypeWallet, VHItemTypeCreditCard, cardSections, cardFlat);
    card.afterSections = cardSectionDates;
    card.afterFlat = cardFlatDates;
    specs.append(card);

    specs.append(makeSpec(u"securenotes.SecureNote", VHFolderTypeNotes, VHItemTypeNote, Shapes::None));

    Spec identity = sectionsElseFlat(
        u"identities.Identity", VHFolderTypeOther, VHItemTypeIdentity, identitySections, identityFlat);
    identity.afterFlat = identityFlatDates;
    identity.entryNeedsKind = true;
    identity.finish = identityName;
    specs.append(identity);

    specs.append(webLoginSpec(u"passwords.Password"));

    Spec bank = sectionsElseFlat(
        u"wallet.financial.BankAccountUS", VHFolderTypeWallet, VHItemTypeBankAccount, bankSections, bankFlat);
    bank.label = bankLabel;
    specs.append(bank);

    Spec database = sectionsElseFlat(u"wallet.computer.Database", VHFolderTypeAccounts,
        VHItemTypeDatabaseAccount, databaseSections, databaseFlat);
    database.label = databaseLabel;
    specs.append(database);

    Spec membership = sectionsElseFlat(u"wallet.membership.Membership", VHFolderTypeWallet,
        VHItemTypeGenericMembership, membershipSections, membershipFlat);
    membership.afterSections = membershipSectionDates;
    membership.afterFlat = membershipFlatDates;
    specs.append(membership);

    specs.append(sectionsElseFlat(u"wallet.onlineservices.Email.v2", VHFolderTypeAccounts,
        VHItemTypeEmailAccount, emailSections, emailFlat));

    Spec licence = sectionsElseFlat(u"wallet.government.DriversLicense", VHFolderTypeWallet,
        VHItemTypeDriversLicense, licenceSections, licenceFlat);
    licence.afterFlat = licenceFlatDates;
    specs.append(licence);

    Spec passport = sectionsElseFlat(u"wallet.government.Passport", VHFolderTypeWallet, VHItemTypePassport,
        passportSections, passportFlat);
    passport.afterFlat = passportFlatDates;
    specs.append(passport);

    Spec hunting = sectionsElseFlat(u"wallet.government.HuntingLicense", VHFolderTypeWallet,
        VHItemTypeGenericMembership, huntingSections, huntingFlat);
    hunting.afterFlat = huntingFlatDates;
    specs.append(hunting);

    Spec reward = sectionsElseFlat(u"wallet.membership.RewardProgram", VHFolderTypeWallet,
        VHItemTypeGenericMembership, rewardSections, rewardFlat);
    reward.afterSections = rewardSectionDates;
    reward.afterFlat = rewardFlatDates;
    specs.append(reward);

    Spec server = sectionsElseFlat(u"wallet.computer.UnixServer", VHFolderTypeAccounts,
        VHItemTypeServerAccount, serverSections, serverFlat);
    server.label = serverLabel;
    specs.append(server);

    Spec ssn = makeSpec(u"wallet.government.SsnUS", VHFolderTypeWallet, VHItemTypeSocialSecurityNumber,
        Shapes::SectionsThenFlat);
    ssn.sections = ssnRules;
    ssn.flat = ssnRules;
    specs.append(ssn);

    Spec license = sectionsElseFlat(u"wallet.computer.License", VHFolderTypeOther, VHItemTypeSoftwareLicense,
        licenseSections, licenseFlat);
    license.afterFlat = licenseFlatDates;
    license.prepare = softwareNameFromTitle;
    specs.append(license);

    Spec router = sectionsElseFlat(u"wallet.computer.Router", VHFolderTypeAccounts, VHItemTypeGenericAccount,
        routerSections, routerFlat);
    router.label = routerLabel;
    specs.append(router);

    specs.append(flatOnly(u"wallet.onlineservices.AmazonS3", VHItemTypeGenericAccount, amazonS3Flat));
    specs.append(flatOnly(u"wallet.onlineservices.FTP", VHItemTypeServerAccount, ftpFlat));
    specs.append(
        flatOnly(u"wallet.onlineservices.GenericAccount", VHItemTypeGenericAccount, genericAccountFlat));
    specs.append(
        flatOnly(u"wallet.onlineservices.InstantMessenger", VHItemTypeInstantMessenger, messengerFlat));
    specs.append(flatOnly(u"wallet.onlineservices.ISP", VHItemTypeGenericAccount, ispFlat));
    specs.append(
        flatOnly(u"wallet.onlineservices.DotMac", VHItemTypeGenericAccount, mobileMeFlat, mobileMeFlatDates));
    specs.append(flatOnly(u"wallet.onlineservices.iTunes", VHItemTypeGenericAccount, iTunesFlat));
    return specs;
}

const QList<Spec> &allSpecs()
{
    static const QList<Spec> specs = buildSpecs();
    return specs;
}

} // namespace

const VH1PifMapper::Spec *VH1PifMapperTables::specForTypeName(QStringView typeName)
{
    for (const Spec &spec : allSpecs()) {
        if (spec.typeName == typeName)
            return &spec;
    }
    return nullptr;
}

std::span<const VH1PifMapper::Spec> VH1PifMapperTables::specs()
{
    return allSpecs();
}
