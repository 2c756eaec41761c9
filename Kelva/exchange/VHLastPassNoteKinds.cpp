/*
 * Holds the data that turns a structured LastPass note into a catalogue item; no text is parsed
 * here. Small constexpr builders make the rules, the tables group them by kind, and `kinds` ties
 * each table to a folder, an item type and a default title. A caller finds a kind with forName(),
 * then mapLines() takes each line's key to the first matching rule. Because the first match wins,
 * a catch-all rule must stand last in its table. Tables, choices and literals have static storage,
 * so the views, spans and pointers between them stay valid for the whole run.
 */
#include "VHLastPassNoteKind.h"

#include "VHTypes.h"

// The fourteen kinds of structured LastPass notes that become catalogue items.
// Each table lists the keys a kind's notes carry, in the order they are tested;
// a table ending in `otherKeys()` keeps every unlisted key as a custom text
// field, the others drop unlisted keys.

namespace {

using Kind = VHLastPassNoteKind;
using Rule = Kind::Rule;
using Action = Kind::Action;
using Conversion = Kind::Conversion;
using Choice = Kind::Choice;
using Choices = Kind::Choices;

// The row type stays 0 because only entries use one. The match on `source` is exact, so a key that
// LastPass spells in two ways needs two rules.
constexpr Rule field(QStringView source, QStringView key, Conversion conversion = Conversion::None)
{
    return { source, Action::Field, key, 0, conversion, nullptr };
}

// The rule keeps only the address of `choices`, so pass a namespace-scope constant such as
// `cardTypes`; a temporary would be gone before the rule is used.
constexpr Rule choice(QStringView source, QStringView key, const Choices &choices)
{
    return { source, Action::Field, key, 0, Conversion::Choice, &choices };
}

// An empty label stands for the key capitalised.
constexpr Rule entry(
    QStringView source, qint64 rowType, QStringView label = {}, Conversion conversion = Conversion::None)
{
    return { source, Action::Entry, label, rowType, conversion, nullptr };
}

// From the matching line on, the walker stops looking for keys. The place of this rule in a table
// therefore matters only in relation to otherKeys(), which would otherwise turn "Notes" into a
// custom field.
constexpr Rule notes()
{
    return { u"Notes", Action::Note, {}, 0, Conversion::None, nullptr };
}

// The walker is also given the "NoteType:" line. A table with otherKeys() needs this rule before
// it, or each imported item would gain a custom field holding the name of its note kind.
constexpr Rule noteType()
{
    return { u"NoteType", Action::Ignore, {}, 0, Conversion::None, nullptr };
}

// The empty source matches whatever key is left, so any rule placed after this one can never be
// reached.
constexpr Rule otherKeys()
{
    return { {}, Action::Entry, {}, VHRowTypeText, Conversion::None, nullptr };
}

// The option texts of the type rows of the catalogue.
constexpr Choice cardTypeList[] = {
    { u"VISA", u"VISA" },
    { u"MasterCard", u"MasterCard" },
    { u"Master Card", u"MasterCard" },
    { u"American Express", u"American Express" },
    { u"MasterCard Maestro", u"MasterCard Maestro" },
    { u"Maestro", u"MasterCard Maestro" },
    { u"Visa Electron", u"Visa Electron" },
    { u"Carte Bleue", u"Carte Bleue" },
    { u"China UnionPay", u"China UnionPay" },
    { u"Dancort", u"Dancort" },
    { u"Discover", u"Discover" },
    { u"Girocard", u"Girocard" },
    { u"Interac", u"Interac" },
    { u"JCB", u"JCB" },
    { u"Laser", u"Laser" },
};
// With no fallback, an unknown card leaves "type" unset. `Type:maestro` is stored as "MasterCard
// Maestro", while `Type:Diners Club` sets no field and survives as a custom "Type" entry.
constexpr Choices cardTypes { cardTypeList, {} };

constexpr Choice databaseTypeList[] = {
    { u"MySQL", u"MySQL" },
    { u"Oracle", u"Oracle" },
    { u"PostgreSQL", u"PostgreSQL" },
    { u"MsSQL", u"MsSQL" },
    { u"Ms Access", u"Ms Access" },
    { u"SQLite", u"SQLite" },
};
// Here an unknown value still fills the field: `Type:MongoDB` gives "type" the value "Other" and
// keeps "MongoDB" in a custom "Type" entry.
constexpr Choices databaseTypes { databaseTypeList, u"Other" };

constexpr Choice mailTypeList[] = { { u"POP3", u"POP3" }, { u"IMAP", u"IMAP" } };
constexpr Choices mailTypes { mailTypeList, u"Other" };

constexpr Choice messengerTypeList[] = {
    { u"iMessage", u"iMessage" },
    { u"AIM", u"AIM" },
    { u"Skype", u"Skype" },
    { u"Hangouts", u"Hangouts" },
    { u"Yahoo! Messenger", u"Yahoo! Messenger" },
    { u"ICQ", u"ICQ" },
    { u"Jabber", u"Jabber" },
};
constexpr Choices messengerTypes { messengerTypeList, u"Other" };

// There is no catch-all here, so the "NoteType" line simply matches nothing and is dropped. Adding
// otherKeys() would also require noteType() in front of it.
constexpr Rule bankAccount[] = {
    field(u"Bank Name", u"bankName"),
    entry(u"Account Type", VHRowTypeText),
    field(u"Routing Number", u"routingNumber"),
    field(u"Account Number", u"accountNumber"),
    field(u"SWIFT Code", u"swiftCode"),
    field(u"IBAN Number", u"IBANNumber"),
    entry(u"Pin", VHRowTypeCode),
    field(u"Branch Address", u"address"),
    field(u"Branch Phone", u"phoneNumber"),
    notes(),
};

// `Type:visa` is stored as "VISA" in the "type" field. Start Date becomes a custom date entry
// whereas Expiration Date fills a field, and an unlisted key such as `Limit` falls through to
// otherKeys() and is kept as text.
constexpr Rule creditCard[] = {
    choice(u"Type", u"type", cardTypes),
    field(u"Number", u"cardNumber"),
    field(u"Security Code", u"cardSecurityCode"),
    field(u"Name on Card", u"name"),
    entry(u"Start Date", VHRowTypeDate, {}, Conversion::Date),
    field(u"Expiration Date", u"expiryDate", Conversion::Date),
    notes(),
    noteType(),
    otherKeys(),
};

// "SID" is given its label outright, which fixes its spelling; "Alias" leaves the label to the
// capitalised key.
constexpr Rule database[] = {
    choice(u"Type", u"type", databaseTypes),
    field(u"Hostname", u"serverAddress"),
    field(u"Port", u"portNumber"),
    field(u"Database", u"database"),
    field(u"Username", u"username"),
    field(u"Password", u"password"),
    entry(u"SID", VHRowTypeText, u"SID"),
    entry(u"Alias", VHRowTypeText),
    notes(),
};

// The parts of an address are split up: Address and City / Town become two separate address
// entries, the postal code a text entry, and State and Country fill fields of their own.
constexpr Rule driversLicense[] = {
    field(u"Number", u"driversLicenseNumber"),
    field(u"Expiration Date", u"expiryDate", Conversion::Date),
    field(u"License Class", u"driversLicenseClass"),
    field(u"Name", u"name"),
    entry(u"Address", VHRowTypeAddress),
    entry(u"City / Town", VHRowTypeAddress),
    field(u"State", u"state"),
    entry(u"ZIP / Postal Code", VHRowTypeText),
    field(u"Country", u"country"),
    field(u"Date of Birth", u"birthdate", Conversion::Date),
    field(u"Sex", u"sex", Conversion::Sex),
    field(u"Height", u"height"),
    notes(),
};

constexpr Rule emailAccount[] = {
    choice(u"Type", u"type", mailTypes),
    field(u"Username", u"username"),
    field(u"Password", u"password"),
    field(u"Server", u"serverAddress"),
    field(u"Port", u"portNumber"),
    field(u"SMTP Server", u"smtpAddress"),
    field(u"SMTP Port", u"smtpPort"),
    notes(),
};

// Only the member name has a field to go to; the identifiers become entries. Their rules stand
// after notes() and noteType(), which is harmless because the keys differ, but they must stay
// ahead of otherKeys() to keep their explicit labels.
constexpr Rule healthInsurance[] = {
    field(u"Member Name", u"name"),
    notes(),
    noteType(),
    entry(u"Member ID", VHRowTypeText, u"Member ID"),
    entry(u"Group ID", VHRowTypeText, u"Group ID"),
    otherKeys(),
};

constexpr Rule instantMessenger[] = {
    choice(u"Type", u"type", messengerTypes),
    field(u"Username", u"username"),
    field(u"Password", u"password"),
    notes(),
    noteType(),
    otherKeys(),
};

// The key is "Expiration" here, not "Expiration Date" as in other tables. Since keys are compared
// whole, a line with the longer key would end up as a plain text entry without date conversion.
constexpr Rule insurance[] = {
    field(u"Policy Number", u"membershipNumber"),
    field(u"Company", u"organization"),
    field(u"URL", u"url"),
    field(u"Agent Phone", u"phoneNumber"),
    notes(),
    noteType(),
    field(u"Expiration", u"expiryDate", Conversion::Date),
    otherKeys(),
};

// Start Date fills the "validFrom" field here, unlike in a credit card note, where it becomes a
// custom entry.
constexpr Rule membership[] = {
    field(u"Organization", u"organization"),
    field(u"Membership Number", u"membershipNumber"),
    field(u"Member Name", u"name"),
    field(u"Start Date", u"validFrom", Conversion::Date),
    field(u"Expiration Date", u"expiryDate", Conversion::Date),
    field(u"Website", u"url"),
    field(u"Telephone", u"phoneNumber"),
    field(u"Password", u"password"),
    notes(),
    noteType(),
    otherKeys(),
};

// "Type" has no choice table here, so `Type:P` is kept as a text entry exactly as written.
constexpr Rule passport[] = {
    entry(u"Type", VHRowTypeText),
    field(u"Name", u"name"),
    field(u"Country", u"country"),
    field(u"Number", u"passportNumber"),
    field(u"Sex", u"sex", Conversion::Sex),
    field(u"Nationality", u"nationality"),
    field(u"Issuing Authority", u"authority"),
    field(u"Date of Birth", u"birthdate", Conversion::Date),
    field(u"Issued Date", u"dateIssue", Conversion::Date),
    field(u"Expiration Date", u"expiryDate", Conversion::Date),
    notes(),
    noteType(),
    otherKeys(),
};

// Shared by server and SSH-key notes. A key's passphrase and private key are
// secrets like the password, so they stay concealed rather than plain text.
constexpr Rule server[] = {
    field(u"Hostname", u"serverAddress"),
    field(u"Username", u"username"),
    field(u"Password", u"password"),
    notes(),
    noteType(),
    entry(u"Date", VHRowTypeDate, {}, Conversion::Date),
    entry(u"Passphrase", VHRowTypeConcealed),
    entry(u"Private Key", VHRowTypeConcealed),
    otherKeys(),
};

constexpr Rule socialSecurity[] = {
    field(u"Name", u"name"),
    field(u"Number", u"number"),
    notes(),
    noteType(),
    otherKeys(),
};

constexpr Rule softwareLicense[] = {
    field(u"License Key", u"softwareLicense"),
    field(u"Publisher", u"softwarePublisher"),
    field(u"Support Email", u"supportEmail"),
    field(u"Website", u"supportWebsite"),
    field(u"Purchase Date", u"purchaseDate", Conversion::Date),
    notes(),
    noteType(),
    otherKeys(),
};

// The password is the sole field; the network name and the remaining settings are kept as text
// entries.
constexpr Rule wifi[] = {
    field(u"Password", u"password"),
    notes(),
    noteType(),
    entry(u"FIPS Mode", VHRowTypeText, u"FIPS Mode"),
    entry(u"SSID", VHRowTypeText, u"SSID"),
    otherKeys(),
};

// Item types are not unique: Insurance and Membership share one, as do Health Insurance and Social
// Security, and Server and SSH Key share a rule table as well. Tell kinds apart by `name`. The
// trailing `true` on Software License makes the record's name fill "softwareName" too.
const Kind kinds[] = {
    { u"Bank Account", VHFolderTypeWallet, VHItemTypeBankAccount, u"Bank Account", bankAccount },
    { u"Credit Card", VHFolderTypeWallet, VHItemTypeCreditCard, u"Credit Card", creditCard },
    { u"Database", VHFolderTypeAccounts, VHItemTypeDatabaseAccount, u"Database Account", database },
    { u"Driver's License", VHFolderTypeWallet, VHItemTypeDriversLicense, u"Driver's License",
        driversLicense },
    { u"Email Account", VHFolderTypeAccounts, VHItemTypeEmailAccount, u"Email Account", emailAccount },
    { u"Health Insurance", VHFolderTypeWallet, VHItemTypeSocialSecurityNumber, u"Health Insurance",
        healthInsurance },
    { u"Instant Messenger", VHFolderTypeAccounts, VHItemTypeInstantMessenger, u"Instant Messenger",
        instantMessenger },
    { u"Insurance", VHFolderTypeWallet, VHItemTypeGenericMembership, u"Insurance", insurance },
    { u"Membership", VHFolderTypeWallet, VHItemTypeGenericMembership, u"Membership", membership },
    { u"Passport", VHFolderTypeWallet, VHItemTypePassport, u"Passport", passport },
    { u"Server", VHFolderTypeAccounts, VHItemTypeServerAccount, u"Server Account", server },
    { u"Social Security", VHFolderTypeWallet, VHItemTypeSocialSecurityNumber, u"Social Security Number",
        socialSecurity },
    { u"Software License", VHFolderTypeOther, VHItemTypeSoftwareLicense, u"Software License", softwareLicense,
        true },
    { u"SSH Key", VHFolderTypeAccounts, VHItemTypeServerAccount, u"Server Account", server },
    { u"Wi-Fi Password", VHFolderTypeAccounts, VHItemTypeGenericAccount, u"Wi-Fi Password", wifi },
};

} // namespace

std::span<const VHLastPassNoteKind> VHLastPassNoteKind::all()
{
    return kinds;
}

// The comparison is whole and case-sensitive: "SSH Key" is found, "SSH key" gives nullptr. The
// result points into the static table, so callers must not free it.
const VHLastPassNoteKind *VHLastPassNoteKind::forName(QStringView name)
{
    for (const Kind &kind : kinds) {
        if (kind.name == name)
            return &kind;
    }
    return nullptr;
}
