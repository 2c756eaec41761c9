/*
 * Describes computer, online-service and software-licence records as constant rule tables and
 * wraps them in specs that VH1PifMapper::map carries out. A sections table lists just the names
 * that have a field of their own, because the mapper turns unlisted section fields into custom
 * entries labelled by their title. A flat table has to name each key worth keeping, because the
 * mapper reads no others, and its row order is the order of the custom entries. Specs hold spans
 * and string views rather than copies, so the tables must outlive them, which their static storage
 * ensures.
 */
#include "VH1PifAccountSpecs.h"

#include "VH1PifRules.h"
#include "VH1PifValues.h"
#include "VHTypes.h"

using namespace Qt::StringLiterals;

namespace {

using namespace VH1PifRules;
using Code = VH1PifMapper::Code;
using Context = VH1PifMapper::Context;

// --- Database -----------------------------------------------------------------

QString databaseLabel(const QString &title)
{
    // A section field titled “sid” in whatever case is labelled “SID”, the label the flat table
    // gives its own “sid” key, so both shapes of a record read alike.
    return title.toLower() == u"sid" ? title.toUpper() : VH1PifValues::capitalized(title);
}

// “db2” has a row although it reads “Other”: without it the code would count as unknown, leave the
// type field unset and end up as a custom “Type” entry.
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
// With no fallback, an unlisted code such as “sybase” leaves the type field unset and is kept as a
// custom “Type” entry with the text “sybase”.
constexpr CodeTable databaseTypes { databaseTypeCodes, {}, false };

// Alias, SID and connection options need no rows here. A section field whose “n” matches none of
// these names becomes a custom entry, labelled through databaseLabel.
constexpr Rule databaseSections[] = {
    fieldCodes(u"database_type", u"type", databaseTypes),
    field(u"hostname", u"serverAddress"),
    field(u"database", u"database"),
    field(u"username", u"username"),
    field(u"password", u"password"),
    field(u"port", u"portNumber"),
};

// The three entry rows give the keys that have no field a label. A record holding all three gets
// them in the order Alias, SID, Connection Options, whatever order its keys come in.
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

// --- Email account ------------------------------------------------------------

constexpr Code emailAccountTypeCodes[] = { { u"imap", u"IMAP" }, { u"pop3", u"POP3" } };
// A kind the catalogue has no option for reads "Other" and keeps its own name.
constexpr CodeTable emailAccountTypes { emailAccountTypeCodes, u"Other", true, true };

// Codes are compared with their case, so these two match in upper case as written.
constexpr Code emailSecurityCodes[] = { { u"SSL", u"SSL" }, { u"TLS", u"TLS" } };
// The fallback stands alone here: a value without a row, such as “none”, reads “None” and its
// original word is not kept in an extra entry.
constexpr CodeTable emailSecurity { emailSecurityCodes, u"None", true };

// Both Kerberos versions lead to the same option, so the version number is not carried into the
// item.
constexpr Code emailAuthCodes[] = {
    { u"password", u"Password" },
    { u"md5_challenge_response", u"MD5 Challenge" },
    { u"kerberized_pop", u"" },
    { u"kerberos_v4", u"Kerberos" },
    { u"kerberos_v5", u"Kerberos" },
    { u"ntlm", u"NTLM" },
};
// As with the security table, a method without a row becomes “None” and leaves no custom “Type”
// entry behind.
constexpr CodeTable emailAuth { emailAuthCodes, u"None", true };

// The “pop_” names describe the incoming server even for IMAP, since “pop_type” itself may hold
// “imap”. Incoming and outgoing rows share the security and authentication tables, so changing a
// code there changes both directions.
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

// Row order matters for the entries alone. A “pop_type” without a code adds its “Type” entry when
// its row is reached, so it lands after Provider and before Phone Number (Toll Free).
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

// --- Servers, routers, online services ----------------------------------------

QString serverLabel(const QString &title)
{
    // The comparison uses a lower-case copy so that the case of the title makes no difference;
    // other titles go to the general rule with their case untouched.
    const QString lower = title.toLower();
    if (lower == u"admin console url")
        return u"Admin Console URL"_s;
    if (lower == u"support url")
        return u"Support URL"_s;
    // “Admin” is dropped to give the label that serverFlat uses for “admin_console_username”.
    // Change the two together, or the same value gets different names in the two shapes.
    if (lower == u"admin console username")
        return u"Console Username"_s;
    return VH1PifValues::capitalized(title);
}

// Shortens two section titles to the labels routerFlat gives “wireless_password” and
// “disk_password”, so a password has the same name whichever shape the record has.
QString routerLabel(const QString &title)
{
    const QString lower = title.toLower();
    if (lower == u"wireless network password")
        return u"Network Password"_s;
    if (lower == u"attached storage password")
        return u"Storage Password"_s;
    return VH1PifValues::capitalized(title);
}

// Console and support details are left to the custom entries, where serverLabel names them; a row
// is needed just for what belongs in a field of the server account.
constexpr Rule serverSections[] = {
    field(u"url", u"serverAddress"),
    field(u"username", u"username"),
    field(u"password", u"password"),
};

// Two addresses are kept apart here: “url” is the server's own address and fills the field, while
// “admin_console_url” becomes an entry of its own.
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

// The stored codes are abbreviations, so “wpa2p” is shown as “WPA2 Personal” and “wpa2e” as “WPA2
// Enterprise”.
constexpr Code wirelessSecurityCodes[] = {
    { u"none", u"None" },
    { u"wep", u"WEP" },
    { u"wpa", u"WPA" },
    { u"wpa2p", u"WPA2 Personal" },
    { u"wpa2e", u"WPA2 Enterprise" },
};
// This table serves an entry, not a field, so a code without a row is kept as the entry's own
// value: “wpa3” appears as “wpa3” under Wireless Security, with no separate “Type” entry.
constexpr CodeTable wirelessSecurity { wirelessSecurityCodes, {}, false };

// One row is enough because the item is a generic account: the network name, server and other
// details of a sectioned router record become custom entries.
constexpr Rule routerSections[] = {
    field(u"password", u"password"),
};

// The wireless security row passes the address of its code table, so that table must stay in
// static storage for as long as the rule is used. The three passwords stay distinct: “password”
// fills the field, the disk and wireless ones become entries.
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

// The account's “email” serves as the username. The two halves of the access key get different row
// types: the identifier is plain text, the secret a password row.
constexpr Rule amazonS3Flat[] = {
    field(u"password", u"password"),
    entry(u"path", VHRowTypeText, u"Path"),
    field(u"email", u"username"),
    entry(u"access_key_id", VHRowTypeText, u"Access Key"),
    entry(u"access_key", VHRowTypePassword, u"Secret Key"),
};

// “server” fills the address field because these records become server accounts; messengerFlat
// keeps a key of the same name as an entry instead.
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

// Other keys directly under “secureContents” are not carried over for this type, since the flat
// walk visits just these two.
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
// A service without a row, for instance “msn”, sets the type field to “Other” and adds a custom
// “Type” entry reading “msn”, so the name is not lost.
constexpr CodeTable messengerTypes { messengerCodes, u"Other", true, true };

constexpr Rule messengerFlat[] = {
    field(u"username", u"username"),
    field(u"password", u"password"),
    fieldCodes(u"account_type", u"type", messengerTypes),
    entry(u"server", VHRowTypeText, u"Server"),
    entry(u"port", VHRowTypeText, u"Port"),
};

// The username comes from “userid” here, not “username”. The PIN gets a concealed row, while the
// dial-up number is plain text rather than a phone row.
constexpr Rule ispFlat[] = {
    field(u"userid", u"username"),
    field(u"password", u"password"),
    entry(u"website", VHRowTypeURL, u"Website"),
    entry(u"phone_local", VHRowTypePhone, u"Phone Number (Local)"),
    entry(u"phone_tollfree", VHRowTypePhone, u"Phone Number (Toll Free)"),
    entry(u"dialup_number", VHRowTypeText, u"Dialup Access Number"),
    entry(u"pin", VHRowTypeConcealed, u"PIN"),
};

// The renewal date arrives in three keys, so its parts are held under names and joined after the
// walk. The held names must match those in mobileMeFlatDates exactly, or the date is silently left
// out.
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
// Runs once the table is done, so the order of the three parts in it does not matter. If one of
// them is missing, no Renewal Date entry is made.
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
    // Runs as the spec's prepare hook, before the tables, so that a “product_name” in a flat
    // record overwrites the title set here. Run afterwards, it would replace the product's name
    // with the title.
    const QJsonValue title = context.record.value(QLatin1String("title"));
    // An absent or null title leaves the field unset rather than storing a JSON null in it.
    if (!title.isUndefined() && !title.isNull())
        context.setField(u"softwareName"_s, title);
}

// No row sets “softwareName”, so in this shape the name taken from the title stands. The order
// date is a single number of seconds here and is converted on the spot, without held parts.
constexpr Rule licenseSections[] = {
    field(u"reg_code", u"softwareLicense"),
    field(u"reg_name", u"name"),
    field(u"reg_email", u"email"),
    field(u"publisher_name", u"softwarePublisher"),
    field(u"publisher_website", u"supportWebsite"),
    field(u"support_email", u"supportEmail"),
    field(u"order_date", u"purchaseDate", Conversion::UnixSeconds),
};

// The same purchase date comes as year, month and day in this shape. Held parts appear nowhere in
// the item themselves; they just feed the date step below.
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
// For held parts “2012”, “3” and “9” the mapper reads the date “2012-3-9” and sets the field
// “purchaseDate”, the same key that licenseSections fills.
constexpr DateStep licenseFlatDates[] = {
    dateToField(u"orderYear", u"orderMonth", u"orderDay", u"purchaseDate"),
};

// Builds the spec of an account type without a sections table. The spans and the type name are
// stored as views, so callers must pass static tables and literals. Leaving out the dates gives an
// empty span, and no date step runs.
Spec flatOnly(
    QStringView typeName, qint64 itemType, std::span<const Rule> flat, std::span<const DateStep> dates = {})
{
    Spec spec = makeSpec(typeName, VHFolderTypeAccounts, itemType, Shapes::FlatOnly);
    spec.flat = flat;
    spec.afterFlat = dates;
    return spec;
}

} // namespace

// The label rule matters just for sectioned records, since flat entries bring their labels with
// their rows.
VH1PifMapper::Spec VH1PifAccountSpecs::database()
{
    Spec database = sectionsElseFlat(u"wallet.computer.Database", VHFolderTypeAccounts,
        VHItemTypeDatabaseAccount, databaseSections, databaseFlat);
    database.label = databaseLabel;
    return database;
}

// Adds no label rule of its own: unlike databases, servers and routers, email accounts have no
// special titles here.
VH1PifMapper::Spec VH1PifAccountSpecs::email()
{
    return sectionsElseFlat(u"wallet.onlineservices.Email.v2", VHFolderTypeAccounts, VHItemTypeEmailAccount,
        emailSections, emailFlat);
}

VH1PifMapper::Spec VH1PifAccountSpecs::unixServer()
{
    Spec server = sectionsElseFlat(u"wallet.computer.UnixServer", VHFolderTypeAccounts,
        VHItemTypeServerAccount, serverSections, serverFlat);
    server.label = serverLabel;
    return server;
}

// Goes to the folder type for other items, where the remaining specs here use the accounts folder.
// Date steps are attached to the flat shape alone, since the sections table converts its order
// date directly.
VH1PifMapper::Spec VH1PifAccountSpecs::softwareLicence()
{
    Spec license = sectionsElseFlat(u"wallet.computer.License", VHFolderTypeOther, VHItemTypeSoftwareLicense,
        licenseSections, licenseFlat);
    license.afterFlat = licenseFlatDates;
    license.prepare = softwareNameFromTitle;
    return license;
}

// Routers have no item type of their own here and become generic accounts, which is why most of
// their details are entries.
VH1PifMapper::Spec VH1PifAccountSpecs::router()
{
    Spec router = sectionsElseFlat(u"wallet.computer.Router", VHFolderTypeAccounts, VHItemTypeGenericAccount,
        routerSections, routerFlat);
    router.label = routerLabel;
    return router;
}

// These types map from the keys directly under “secureContents”; a record without that object
// still gives an item, with its base properties alone.
QList<VH1PifMapper::Spec> VH1PifAccountSpecs::onlineServices()
{
    QList<Spec> specs;
    specs.append(flatOnly(u"wallet.onlineservices.AmazonS3", VHItemTypeGenericAccount, amazonS3Flat));
    specs.append(flatOnly(u"wallet.onlineservices.FTP", VHItemTypeServerAccount, ftpFlat));
    specs.append(
        flatOnly(u"wallet.onlineservices.GenericAccount", VHItemTypeGenericAccount, genericAccountFlat));
    specs.append(
        flatOnly(u"wallet.onlineservices.InstantMessenger", VHItemTypeInstantMessenger, messengerFlat));
    specs.append(flatOnly(u"wallet.onlineservices.ISP", VHItemTypeGenericAccount, ispFlat));
    // The one service here with date steps, needed to join the renewal date its table holds in
    // parts.
    specs.append(
        flatOnly(u"wallet.onlineservices.DotMac", VHItemTypeGenericAccount, mobileMeFlat, mobileMeFlatDates));
    specs.append(flatOnly(u"wallet.onlineservices.iTunes", VHItemTypeGenericAccount, iTunesFlat));
    return specs;
}
