/*
 * Holds the table of item types with their rows and answers lookups on it by type, by folder type
 * and by row key. The first lookup runs build(), which makes each descriptor through chained
 * addRow() calls and then checks its keys. The finished vector moves into the one Catalogue, which
 * indexes the elements by address. Later lookups only read that shared object, so they need no
 * lock.
 */
#include "VHItemDescriptor.h"

#include "VHAssert.h"

#include <QHash>
#include <QSet>

// Owns the descriptors and two indexes of pointers into them: a list in table order and a hash by
// type. The pointers are taken in the constructor body, when storage already has its final place.
struct VHItemDescriptor::Catalogue
{
    Catalogue()
        : storage(build())
    {
        ordered.reserve(qsizetype(storage.size()));
        // The loop variable has to be a reference: with a copy, &d would be the address of a
        // temporary that is gone after the loop.
        for (const VHItemDescriptor &d : storage) {
            ordered.append(&d);
            // Each type code must occur once in the table. A second descriptor with the same code
            // would replace the first here, while the list above would still hold both.
            byType.insert(d.type(), &d);
        }
    }
    // A copy would carry pointers into the storage of the object it was copied from, not into its
    // own.
    Q_DISABLE_COPY_MOVE(Catalogue)

    // Built once and never touched again, so the addresses handed out stay valid.
    const std::vector<VHItemDescriptor> storage;
    QList<const VHItemDescriptor *> ordered;
    QHash<qint64, const VHItemDescriptor *> byType;
};

const VHItemDescriptor::Catalogue &VHItemDescriptor::catalogue()
{
    // A function-local static is built exactly once even when several threads
    // ask for it at the same time; the others wait until it is complete.
    static const Catalogue instance;
    return instance;
}

const QList<const VHItemDescriptor *> &VHItemDescriptor::itemDescriptors()
{
    return catalogue().ordered;
}

const VHItemDescriptor *VHItemDescriptor::itemDescriptorForType(qint64 type)
{
    // value() with a default leaves the hash unchanged for an unknown code, so this stays a pure
    // read that several threads can do at once.
    return catalogue().byType.value(type, nullptr);
}

QList<const VHItemDescriptor *> VHItemDescriptor::itemDescriptorsForFolderType(qint64 folderType)
{
    QList<const VHItemDescriptor *> result;
    for (const VHItemDescriptor *d : itemDescriptors()) {
        // Of the twenty types in the table, the Other folder gets eighteen: all but Note and
        // Images. Web logins, wallet items, accounts and the Folder type are therefore offered
        // there as well as under their own folder type.
        const bool otherTakesIt = folderType == VHFolderTypeOther && d->folderType() != VHFolderTypeNotes
            && d->folderType() != VHFolderTypePictures;
        // Both reasons are joined in one test, so a type whose own folder is Other, such as
        // Identity, is added once although it meets both.
        if (d->folderType() == folderType || otherTakesIt)
            result.append(d);
    }
    return result;
}

const VHRowDescriptor *VHItemDescriptor::rowForKey(const QString &key) const
{
    // A linear search is enough for the short row lists. Group headers are rows too, so
    // "groupHeader1" is found like any other key. The pointer refers into this descriptor's own
    // list, so it stays valid as long as the descriptor does and its rows are not changed; for
    // catalogue descriptors that is the life of the process.
    for (const VHRowDescriptor &row : m_rows) {
        if (row.key() == key)
            return &row;
    }
    return nullptr;
}

QJsonValue VHItemDescriptor::infoValue(const QJsonObject &fields) const
{
    for (const VHRowDescriptor &row : m_rows) {
        if (!row.info())
            continue;
        const QJsonValue value = fields.value(row.key());
        // An absent key reads as undefined and is passed over like a null. An empty string is a
        // value: it is returned and ends the search, even if a later info row had text.
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    // Undefined, unlike null or an empty string, lets the caller tell that no info row had a
    // value. This is also the answer for each type without an info row; in this table only Web
    // Login and Email Account have one.
    return QJsonValue(QJsonValue::Undefined);
}

// The label arrives as the untranslated source text. QT_TR_NOOP at the call in build() marks the
// literal for the translation tools, and tr() looks it up here, once. Without a matching
// translation the source text itself becomes the label.
VHItemDescriptor::VHItemDescriptor(qint64 type, qint64 folderType, const char *label, const char *imageName)
    : m_type(type)
    , m_folderType(folderType)
    , m_label(tr(label))
    , m_imageName(QString::fromUtf8(imageName))
{
}

// Appends one row and returns the descriptor, so calls can be chained; the order of the calls is
// the order of the rows. The strings are copied or translated into the row here, so the option
// list passed in need only live for the call.
VHItemDescriptor &VHItemDescriptor::addRow(qint64 type, const char *key, const char *label, int flags,
                                           std::initializer_list<const char *> options,
                                           const char *shortLabel)
{
    VHRowDescriptor row;
    row.m_type = type;
    row.m_key = QString::fromUtf8(key);
    row.m_label = tr(label);
    // Without a short label the full one is used, so m_label has to be set first.
    row.m_shortLabel = shortLabel ? tr(shortLabel) : row.m_label;
    row.m_localizedOptions = flags & LocalizedOptions;
    // Options and their labels are filled in step, so the same index in both lists means the same
    // choice. m_options keeps the source text, for example "Male", whatever the language, while
    // the label is translated if LocalizedOptions is set and otherwise repeats the option. The
    // flag must be read before this loop.
    for (const char *option : options) {
        row.m_options.append(QString::fromUtf8(option));
        row.m_optionLabels.append(row.m_localizedOptions ? tr(option) : row.m_options.constLast());
    }
    row.m_visibility = flags & Visible;
    row.m_titleRewriter = flags & TitleRewriter;
    row.m_info = flags & Info;
    m_rows.append(row);
    return *this;
}

// Makes the whole table in catalogue order and returns it by value. A new type needs its own type
// code, row keys that differ from each other, and QT_TR_NOOP around each label that should be
// translated. No address may be taken from the vector here, since Catalogue does that after taking
// it over.
std::vector<VHItemDescriptor> VHItemDescriptor::build()
{
    constexpr int V = Visible;
    constexpr int T = TitleRewriter;
    constexpr int I = Info;
    // The named lists keep their arrays alive until build() returns, so several rows can share
    // them. The sexes are marked for translation because their rows set LocalizedOptions; the mail
    // lists are not, because their rows show the options as they stand.
    const std::initializer_list<const char *> sexes = {QT_TR_NOOP("Male"), QT_TR_NOOP("Female")};
    const std::initializer_list<const char *> mailSecurity = {"None", "SSL", "TLS"};
    const std::initializer_list<const char *> mailAuth = {"None", "Password", "MD5 Challenge", "Kerberos", "NTLM"};

    std::vector<VHItemDescriptor> all;
    // Matches the twenty descriptors added below, so the vector does not grow while it is filled.
    // A different count would still work and only cost a reallocation or some spare room.
    all.reserve(20);

    // The key "autoLogin" has to stay equal to VHItemData::AutoLogin, under which
    // addStartingFields() stores true for a new web login. The username has the info flag, so
    // infoValue() returns it: fields with "username" set to "me" give "me".
    all.push_back(VHItemDescriptor(VHItemTypeWebLogin, VHFolderTypeWebLogins, QT_TR_NOOP("Web Login"), "weblogin-icon")
                   .addRow(VHRowTypeURL, "url", QT_TR_NOOP("URL"), V | T)
                   .addRow(VHRowTypeText, "username", QT_TR_NOOP("Username"), V | I)
                   .addRow(VHRowTypePassword, "password", QT_TR_NOOP("Password"), V)
                   .addRow(VHRowTypeCheckbox, "autoLogin", QT_TR_NOOP("Auto login"), V));

    // The empty braces stand for "no options" and are needed to reach the short label, the last
    // argument. The security code row is the one here whose short label differs from its full one.
    // The PIN and security code have the code type, not the password type, so VHItemMerge does not
    // record a password history for them.
    all.push_back(
        VHItemDescriptor(VHItemTypeCreditCard, VHFolderTypeWallet, QT_TR_NOOP("Credit Card"), "creditcard-icon")
            .addRow(VHRowTypeText, "name", QT_TR_NOOP("Name"), V | T, {}, QT_TR_NOOP("Name"))
            .addRow(VHRowTypeNumber, "cardNumber", QT_TR_NOOP("Card number"), V, {}, QT_TR_NOOP("Card number"))
            .addRow(VHRowTypeCode, "cardSecurityCode", QT_TR_NOOP("Card security code"), V, {},
                    QT_TR_NOOP("Security code"))
            .addRow(VHRowTypeCode, "pin", QT_TR_NOOP("PIN"), V)
            .addRow(VHRowTypePopUp, "type", QT_TR_NOOP("Type"), V,
                    {"VISA", "MasterCard", "American Express", "MasterCard Maestro", "Visa Electron", "Carte Bleue",
                     "China UnionPay", "Dancort", "Discover", "Girocard", "Interac", "JCB", "Laser"})
            .addRow(VHRowTypeMonthYear, "expiryDate", QT_TR_NOOP("Expiry"))
            .addRow(VHRowTypeGroupHeader, "groupHeader1", QT_TR_NOOP("Bank"), V)
            .addRow(VHRowTypeText, "bankName", QT_TR_NOOP("Issuing bank"))
            .addRow(VHRowTypePhone, "phoneNumber", QT_TR_NOOP("Phone"))
            .addRow(VHRowTypeURL, "url", QT_TR_NOOP("Website")));

    // The three headers need different keys, because the check at the end covers headers as well
    // as value rows. Headers are marked visible even where the rows below them are not. Of the two
    // password rows only "password" has the password type; "telebankPassword" is concealed, so a
    // merge records history for the first alone.
    all.push_back(
        VHItemDescriptor(VHItemTypeBankAccount, VHFolderTypeWallet, QT_TR_NOOP("Bank Account"), "bankaccount-icon")
            .addRow(VHRowTypeText, "bankName", QT_TR_NOOP("Bank"), V | T)
            .addRow(VHRowTypeText, "name", QT_TR_NOOP("Name"), V)
            .addRow(VHRowTypeText, "accountNumber", QT_TR_NOOP("Account number"), V)
            .addRow(VHRowTypeNumber, "routingNumber", QT_TR_NOOP("Routing number"))
            .addRow(VHRowTypeText, "swiftCode", QT_TR_NOOP("Swift/BIC code"))
            .addRow(VHRowTypeText, "IBANNumber", QT_TR_NOOP("IBAN"))
            .addRow(VHRowTypeGroupHeader, "groupHeader1", QT_TR_NOOP("Contact Info"), V)
            .addRow(VHRowTypePhone, "phoneNumber", QT_TR_NOOP("Phone"))
            .addRow(VHRowTypeEmail, "email", QT_TR_NOOP("Email"))
            .addRow(VHRowTypeAddress, "address", QT_TR_NOOP("Bank address"))
            .addRow(VHRowTypeGroupHeader, "groupHeader2", QT_TR_NOOP("Web bank"), V)
            .addRow(VHRowTypeURL, "url", QT_TR_NOOP("URL"))
            .addRow(VHRowTypeText, "username", QT_TR_NOOP("Username"))
            .addRow(VHRowTypePassword, "password", QT_TR_NOOP("Password"))
            .addRow(VHRowTypeGroupHeader, "groupHeader3", QT_TR_NOOP("Telebank"), V)
            .addRow(VHRowTypePhone, "telebankPhone", QT_TR_NOOP("Phone"))
            .addRow(VHRowTypeConcealed, "telebankPassword", QT_TR_NOOP("Password")));

    // The sex row passes LocalizedOptions without V, so its choices are translated but the row is
    // not marked visible. "validFrom" and "expiryDate" are full dates here and month and year in
    // Generic Membership: the row type belongs to the item type and cannot be told from the key
    // alone.
    all.push_back(VHItemDescriptor(VHItemTypeDriversLicense, VHFolderTypeWallet, QT_TR_NOOP("Driver's License"),
                                "drivers-license-icon")
                   .addRow(VHRowTypeText, "name", QT_TR_NOOP("Name"), V | T)
                   .addRow(VHRowTypeText, "driversLicenseNumber", QT_TR_NOOP("License number"), V)
                   .addRow(VHRowTypeText, "driversLicenseClass", QT_TR_NOOP("License class"), V)
                   .addRow(VHRowTypeDate, "birthdate", QT_TR_NOOP("Birth date"))
                   .addRow(VHRowTypePopUp, "sex", QT_TR_NOOP("Sex"), LocalizedOptions, sexes)
                   .addRow(VHRowTypeText, "height", QT_TR_NOOP("Height"))
                   .addRow(VHRowTypeText, "country", QT_TR_NOOP("Country"))
                   .addRow(VHRowTypeText, "state", QT_TR_NOOP("State"))
                   .addRow(VHRowTypeDate, "validFrom", QT_TR_NOOP("Valid from"))
                   .addRow(VHRowTypeDate, "expiryDate", QT_TR_NOOP("Expiry"))
                   .addRow(VHRowTypeText, "restrictions", QT_TR_NOOP("Restrictions")));

    // "password" is a concealed row here, not one of the password type, so passwordKeys() in
    // VHItemMerge finds nothing for this type although the key has the usual name.
    all.push_back(VHItemDescriptor(VHItemTypeGenericMembership, VHFolderTypeWallet, QT_TR_NOOP("Generic Membership"),
                                "generic-membership")
                   .addRow(VHRowTypeText, "organization", QT_TR_NOOP("Organization"), V | T)
                   .addRow(VHRowTypeText, "name", QT_TR_NOOP("Name"), V)
                   .addRow(VHRowTypeText, "membershipNumber", QT_TR_NOOP("Membership number"), V)
                   .addRow(VHRowTypeConcealed, "password", QT_TR_NOOP("Password"), V)
                   .addRow(VHRowTypeMonthYear, "validFrom", QT_TR_NOOP("Valid from"))
                   .addRow(VHRowTypeMonthYear, "expiryDate", QT_TR_NOOP("Expiry"))
                   .addRow(VHRowTypeURL, "url", QT_TR_NOOP("Website"))
                   .addRow(VHRowTypePhone, "phoneNumber", QT_TR_NOOP("Phone"))
                   .addRow(VHRowTypeEmail, "email", QT_TR_NOOP("Email")));

    // Labels may differ between types for the same key: "country" reads "Issuing country" here and
    // "Country" in a driver's license. Stored values go by the key, so a label can change without
    // touching items, but a key cannot.
    all.push_back(VHItemDescriptor(VHItemTypePassport, VHFolderTypeWallet, QT_TR_NOOP("Passport"), "passport-icon")
                   .addRow(VHRowTypeText, "name", QT_TR_NOOP("Name"), V | T)
                   .addRow(VHRowTypeNumber, "passportNumber", QT_TR_NOOP("Passport number"), V)
                   .addRow(VHRowTypeText, "country", QT_TR_NOOP("Issuing country"))
                   .addRow(VHRowTypeText, "nationality", QT_TR_NOOP("Nationality"))
                   .addRow(VHRowTypeDate, "birthdate", QT_TR_NOOP("Date of birth"))
                   .addRow(VHRowTypeText, "placeOfBirth", QT_TR_NOOP("Place of birth"))
                   .addRow(VHRowTypePopUp, "sex", QT_TR_NOOP("Sex"), LocalizedOptions, sexes)
                   .addRow(VHRowTypeDate, "dateIssue", QT_TR_NOOP("Date of issue"))
                   .addRow(VHRowTypeDate, "expiryDate", QT_TR_NOOP("Expiry"))
                   .addRow(VHRowTypeText, "authority", QT_TR_NOOP("Authority")));

    all.push_back(VHItemDescriptor(VHItemTypeSocialSecurityNumber, VHFolderTypeWallet,
                                QT_TR_NOOP("Social Security Number"), "ssn-icon")
                   .addRow(VHRowTypeText, "name", QT_TR_NOOP("Name"), V | T)
                   .addRow(VHRowTypeNumber, "number", QT_TR_NOOP("Number"), V));

    // No row has the title rewriter flag here, nor in Access Code and Note, so code that looks for
    // such a row must cope with finding none.
    all.push_back(VHItemDescriptor(VHItemTypeGenericAccount, VHFolderTypeAccounts, QT_TR_NOOP("Generic Account"),
                                "generic-account")
                   .addRow(VHRowTypeText, "username", QT_TR_NOOP("Username"), V)
                   .addRow(VHRowTypePassword, "password", QT_TR_NOOP("Password"), V));

    // This type has two rows of the password type, "password" and "smtpPassword", and a merge
    // handles the history of each. None is written out where options follow, since the flags come
    // before them. Both server rows are labelled "Server", and the short label "SMTP Server" tells
    // the second one apart.
    all.push_back(
        VHItemDescriptor(VHItemTypeEmailAccount, VHFolderTypeAccounts, QT_TR_NOOP("Email Account"), "email-icon")
            .addRow(VHRowTypeURL, "serverAddress", QT_TR_NOOP("Server"), V | T)
            .addRow(VHRowTypePopUp, "type", QT_TR_NOOP("Type"), None, {"POP3", "IMAP", "Other"})
            .addRow(VHRowTypeNumber, "portNumber", QT_TR_NOOP("Port"))
            .addRow(VHRowTypePopUp, "emailSecurity", QT_TR_NOOP("Security"), None, mailSecurity)
            .addRow(VHRowTypeText, "username", QT_TR_NOOP("Username"), V | I)
            .addRow(VHRowTypePassword, "password", QT_TR_NOOP("Password"), V)
            .addRow(VHRowTypePopUp, "emailAuth", QT_TR_NOOP("Authentication"), None, mailAuth)
            .addRow(VHRowTypeGroupHeader, "groupHeader1", QT_TR_NOOP("SMTP Server"), V)
            .addRow(VHRowTypeText, "smtpAddress", QT_TR_NOOP("Server"), None, {}, QT_TR_NOOP("SMTP Server"))
            .addRow(VHRowTypeNumber, "smtpPort", QT_TR_NOOP("Port"))
            .addRow(VHRowTypePopUp, "smtpSecurity", QT_TR_NOOP("Security"), None, mailSecurity)
            .addRow(VHRowTypeText, "smtpUsername", QT_TR_NOOP("Username"))
            .addRow(VHRowTypePassword, "smtpPassword", QT_TR_NOOP("Password"))
            .addRow(VHRowTypePopUp, "smtpAuth", QT_TR_NOOP("Authentication"), None, mailAuth));

    // The title rewriter is a pop-up here, the only such case in the table; in the other types
    // that have one it is a text or URL row.
    all.push_back(VHItemDescriptor(VHItemTypeInstantMessenger, VHFolderTypeAccounts, QT_TR_NOOP("Instant Messenger"),
                                "im-icon")
                   .addRow(VHRowTypePopUp, "type", QT_TR_NOOP("Type"), V | T,
                           {"iMessage", "AIM", "Skype", "Hangouts", "Yahoo! Messenger", "ICQ", "Jabber", "Other"})
                   .addRow(VHRowTypeText, "username", QT_TR_NOOP("Username"), V)
                   .addRow(VHRowTypePassword, "password", QT_TR_NOOP("Password"), V));

    // "serverAddress" is a text row here and in Database Account but a URL row in Email Account,
    // so its type has to be read from the item's own descriptor.
    all.push_back(
        VHItemDescriptor(VHItemTypeServerAccount, VHFolderTypeAccounts, QT_TR_NOOP("Server Account"), "server-icon")
            .addRow(VHRowTypeText, "serverAddress", QT_TR_NOOP("Server"), V | T)
            .addRow(VHRowTypePopUp, "type", QT_TR_NOOP("Type"), None,
                    {"SSH", "FTP", "SFTP", "AFP", "WebDav", "SMB", "VNC", "Other"})
            .addRow(VHRowTypeNumber, "portNumber", QT_TR_NOOP("Port"))
            .addRow(VHRowTypeText, "username", QT_TR_NOOP("Username"), V)
            .addRow(VHRowTypePassword, "password", QT_TR_NOOP("Password"), V));

    all.push_back(VHItemDescriptor(VHItemTypeDatabaseAccount, VHFolderTypeAccounts, QT_TR_NOOP("Database Account"),
                                "database-icon")
                   .addRow(VHRowTypeText, "serverAddress", QT_TR_NOOP("Server"), V | T)
                   .addRow(VHRowTypePopUp, "type", QT_TR_NOOP("Type"), None,
                           {"MySQL", "Oracle", "PostgreSQL", "MsSQL", "Ms Access", "SQLite", "Other"})
                   .addRow(VHRowTypeNumber, "portNumber", QT_TR_NOOP("Port"))
                   .addRow(VHRowTypeText, "database", QT_TR_NOOP("Database"))
                   .addRow(VHRowTypeText, "username", QT_TR_NOOP("Username"), V)
                   .addRow(VHRowTypePassword, "password", QT_TR_NOOP("Password"), V));

    // The name is the title rewriter and no row has the info flag, so infoValue() gives undefined
    // for an identity even when all its fields are filled.
    all.push_back(VHItemDescriptor(VHItemTypeIdentity, VHFolderTypeOther, QT_TR_NOOP("Identity"), "identity-icon")
                   .addRow(VHRowTypeText, "name", QT_TR_NOOP("Name"), V | T)
                   .addRow(VHRowTypePopUp, "sex", QT_TR_NOOP("Sex"), LocalizedOptions, sexes)
                   .addRow(VHRowTypeDate, "birthdate", QT_TR_NOOP("Birth date"))
                   .addRow(VHRowTypeText, "occupation", QT_TR_NOOP("Occupation"))
                   .addRow(VHRowTypeText, "company", QT_TR_NOOP("Company"))
                   .addRow(VHRowTypeText, "country", QT_TR_NOOP("Country"))
                   .addRow(VHRowTypeText, "state", QT_TR_NOOP("State"))
                   .addRow(VHRowTypeText, "city", QT_TR_NOOP("City"))
                   .addRow(VHRowTypeNumber, "zip", QT_TR_NOOP("Zip"))
                   .addRow(VHRowTypeAddress, "address", QT_TR_NOOP("Address"))
                   .addRow(VHRowTypeGroupHeader, "groupHeader1", QT_TR_NOOP("Contact Information"), V)
                   .addRow(VHRowTypePhone, "homePhone", QT_TR_NOOP("Home phone"))
                   .addRow(VHRowTypePhone, "businessPhone", QT_TR_NOOP("Business phone"))
                   .addRow(VHRowTypePhone, "mobilePhone", QT_TR_NOOP("Mobile phone"))
                   .addRow(VHRowTypeEmail, "email", QT_TR_NOOP("Email"))
                   .addRow(VHRowTypeURL, "url", QT_TR_NOOP("Website"))
                   .addRow(VHRowTypeText, "twitter", QT_TR_NOOP("Twitter")));

    // The license is a plain text row, so changes to it are not recorded as password history in a
    // merge. The support rows have keys of their own because "email" is already taken above.
    all.push_back(VHItemDescriptor(VHItemTypeSoftwareLicense, VHFolderTypeOther, QT_TR_NOOP("Software License"),
                                "software-license")
                   .addRow(VHRowTypeText, "softwareName", QT_TR_NOOP("Software"), V | T)
                   .addRow(VHRowTypeText, "softwareLicense", QT_TR_NOOP("License"), V)
                   .addRow(VHRowTypeText, "name", QT_TR_NOOP("Name"))
                   .addRow(VHRowTypeEmail, "email", QT_TR_NOOP("Email"))
                   .addRow(VHRowTypeText, "softwarePublisher", QT_TR_NOOP("Publisher"))
                   .addRow(VHRowTypeDate, "purchaseDate", QT_TR_NOOP("Purchase date"))
                   .addRow(VHRowTypeDate, "expiryDate", QT_TR_NOOP("Expiry"))
                   .addRow(VHRowTypeGroupHeader, "groupHeader1", QT_TR_NOOP("Support"), V)
                   .addRow(VHRowTypeURL, "supportWebsite", QT_TR_NOOP("Website"))
                   .addRow(VHRowTypeEmail, "supportEmail", QT_TR_NOOP("Email"))
                   .addRow(VHRowTypePhone, "supportPhone", QT_TR_NOOP("Phone")));

    // The owner is stored under the common key "name" with a label of its own, while the title
    // rewriter is the brand.
    all.push_back(VHItemDescriptor(VHItemTypeVehicle, VHFolderTypeOther, QT_TR_NOOP("Vehicle"), "vehicle-icon")
                   .addRow(VHRowTypeText, "vehicleBrand", QT_TR_NOOP("Brand"), V | T)
                   .addRow(VHRowTypeText, "vehicleLicensePlate", QT_TR_NOOP("License plate"), V)
                   .addRow(VHRowTypeText, "vehicleVIN", QT_TR_NOOP("VIN"))
                   .addRow(VHRowTypeDate, "vehicleProductionDate", QT_TR_NOOP("Production date"))
                   .addRow(VHRowTypeText, "name", QT_TR_NOOP("Owner's name"))
                   .addRow(VHRowTypeText, "vehicleEngineCapacity", QT_TR_NOOP("Engine capacity"))
                   .addRow(VHRowTypeNumber, "vehicleInsuranceNumber", QT_TR_NOOP("Insurance number"))
                   .addRow(VHRowTypeDate, "vehicleInsuranceExpiry", QT_TR_NOOP("Insurance expiry"))
                   .addRow(VHRowTypeText, "vehicleTireSize", QT_TR_NOOP("Tire size")));

    all.push_back(
        VHItemDescriptor(VHItemTypeAccessCode, VHFolderTypeOther, QT_TR_NOOP("Access Code"), "access-code-icon")
            .addRow(VHRowTypeCode, "safeCode", QT_TR_NOOP("Code"), V));

    all.push_back(VHItemDescriptor(VHItemTypeGenericSerialNumber, VHFolderTypeOther,
                                QT_TR_NOOP("Generic Serial Number"), "generic-serial-icon")
                   .addRow(VHRowTypeText, "serialProduct", QT_TR_NOOP("Product"), V | T)
                   .addRow(VHRowTypeText, "serialNumber", QT_TR_NOOP("Serial number"), V)
                   .addRow(VHRowTypeText, "serialModelNumber", QT_TR_NOOP("Model number"))
                   .addRow(VHRowTypeDate, "serialPurchaseDate", QT_TR_NOOP("Purchase date")));

    // The Notes folder type keeps this type out of the Other folder's choice; it is offered for
    // Notes alone.
    all.push_back(VHItemDescriptor(VHItemTypeNote, VHFolderTypeNotes, QT_TR_NOOP("Note"), "note-icon")
                   .addRow(VHRowTypeNote, "note", QT_TR_NOOP("Note"), V));

    // Photo albums and folders of files have no rows: their content is their
    // child items, the attachments.
    all.push_back(VHItemDescriptor(VHItemTypeImages, VHFolderTypePictures, QT_TR_NOOP("Images"), "photoalbum-icon"));
    // The Documents folder type is not among the exceptions in itemDescriptorsForFolderType(), so
    // this type is offered for Other as well.
    all.push_back(VHItemDescriptor(VHItemTypeFolder, VHFolderTypeDocuments, QT_TR_NOOP("Folder"), "folder-icon"));

    // A key used twice would make two rows edit one value; the table is fixed,
    // so this can only be a slip in the code above.
    for (const VHItemDescriptor &d : std::as_const(all)) {
        // The set starts empty for each descriptor: keys must differ within one type, while
        // different types may share them, as many do with "name" and "password".
        QSet<QString> keys;
        for (const VHRowDescriptor &row : d.rows()) {
            if (keys.contains(row.key())) {
                // Names the type and the key, for example "Double key: Passport > name". The label
                // is already translated at this point, so the text follows the language in use.
                const QByteArray text = "Double key: " + d.label().toUtf8() + " > " + row.key().toUtf8();
                vhAssertFailed(text.constData(), __FILE__, __LINE__);
            }
            keys.insert(row.key());
        }
    }
    return all;
}
