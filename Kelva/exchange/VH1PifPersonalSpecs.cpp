/*
 * Describes, as constant tables, how the keys of personal records turn into item fields and extra
 * entries. Most record types have two tables, one for the sectioned form and one for the flat
 * form, because the two spell keys and split dates differently. A value that can't be placed alone
 * is held under a second name, and a date step or identityName() later picks it up by that name.
 * The functions at the end tie the tables, date steps and special handlers of one record type into
 * a Spec. A held name must therefore be spelled alike in the rule and in the step that reads it.
 */
#include "VH1PifPersonalSpecs.h"

#include "VH1PifRules.h"
#include "VH1PifValues.h"
#include "VHTypes.h"

using namespace Qt::StringLiterals;

namespace {

using namespace VH1PifRules;
using Code = VH1PifMapper::Code;
using Context = VH1PifMapper::Context;

// --- Credit card --------------------------------------------------------------

// The card's one phone row takes the first phone number; later ones become entries.
void phoneOnce(Context &context, const QJsonValue &value, QStringView label)
{
    // The flag lives in the context, so it is shared by both phone hooks. If the local number
    // comes first, it fills phoneNumber and the toll free one becomes an entry labelled "Phone
    // (toll free)"; in the other order the roles swap.
    if (!context.phoneTaken) {
        context.phoneTaken = true;
        context.setField(u"phoneNumber"_s, value);
    } else {
        context.addEntry(VHRowTypePhone, label.toString(), value);
    }
}

// A hook receives no label, so each phone key needs a small function of its own to supply one. The
// label is used only when the number ends up as an entry.
void cardPhoneLocal(Context &context, const QJsonValue &value)
{
    phoneOnce(context, value, u"Phone (local)");
}

void cardPhoneTollFree(Context &context, const QJsonValue &value)
{
    phoneOnce(context, value, u"Phone (toll free)");
}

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
// Used by both card tables, so a type code is treated alike in either form.
constexpr CodeTable cardTypes { cardTypeCodes, {}, false };

// Both phone keys go through hooks because they compete for the single phoneNumber field. The two
// dates are held here and placed by cardSectionDates.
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
// The names on the left are the held names from cardSections. The start date becomes a dated entry
// instead of a field, while the expiry goes to expiryDate.
constexpr DateStep cardSectionDates[] = {
    { u"validFrom", {}, {}, Target::Entry, u"Valid from", VHRowTypeDate },
    yearMonthToField(u"expiry", u"expiryDate"),
};

// Here the dates come as separate month and year keys, so each part is held by itself. The phone
// numbers are plain entries, so this table doesn't touch phoneNumber or the phoneTaken flag.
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
// The arguments run year, month, day. The day is left empty because the flat card has no key for
// it: expiry_yy and expiry_mm alone make up expiryDate.
constexpr DateStep cardFlatDates[] = {
    dateToField(u"expiryYear", u"expiryMonth", {}, u"expiryDate"),
    dateToEntry(u"validFromYear", u"validFromMonth", {}, u"Valid from"),
};

// --- Identity -----------------------------------------------------------------

void identityAddress(Context &context, const QJsonValue &value)
{
    // An address given as plain text is kept whole in the address field; it isn't split into city
    // or zip.
    if (value.isString()) {
        context.setField(u"address"_s, value);
        return;
    }
    // Any other type, null included, is reported with the kind that was expected, and no address
    // field is set.
    if (!value.isObject()) {
        context.unreadable(
            QCoreApplication::translate("VH1PifMapper", "the address"), value, Context::Kind::Object);
        return;
    }
    const QJsonObject address = value.toObject();
    context.setField(u"city"_s, orEmptyText(address.value(QLatin1String("city"))));
    const QJsonValue country = address.value(QLatin1String("country"));
    // Only a text country is translated and stored. A missing or differently typed one leaves the
    // field untouched, whereas city, zip and street are passed on in every case through
    // orEmptyText().
    if (country.isString())
        context.setField(u"country"_s, VH1PifValues::countryName(country.toString()));
    context.setField(u"zip"_s, orEmptyText(address.value(QLatin1String("zip"))));
    context.setField(u"address"_s, orEmptyText(address.value(QLatin1String("street"))));
}

void identityAddressLines(Context &context, const QJsonValue &value)
{
    // The second line has no rule in identityFlat; it is fetched from the record here, while the
    // first line is being handled.
    const QJsonValue second = context.secure.value(QLatin1String("address2"));
    const QString first = VH1PifValues::textForm(value);
    const QString secondText = VH1PifValues::textForm(second);
    // Joining needs a text form of both lines: "1 Main St" and "Floor 2" give "1 Main St Floor 2".
    // If either has none, the first value is passed on just as it came.
    if (first.isNull() || secondText.isNull())
        context.setField(u"address"_s, value);
    else
        context.setField(u"address"_s, QString(first % u' ' % secondText));
}

// "Initial First Last", with the parts that are there.
void identityName(Context &context)
{
    QString name;
    // These are the held names, which both identity tables use for the same three parts, so one
    // function serves both forms.
    for (QStringView part : { u"initial", u"firstname", u"lastname" }) {
        const QString text = context.heldText(part);
        if (text.isNull())
            continue;
        // The space goes in only once something precedes it. "J", "Jane" and "Doe" give "J Jane
        // Doe", and without the initial the result is "Jane Doe" with no leading space.
        if (!name.isEmpty())
            name += u' ';
        name += text;
    }
    // With none of the parts held, the name passed on is a null string.
    context.setField(u"name"_s, name);
}

// The birth date is a single count of seconds and is converted on the spot, so this form needs no
// date steps. City, zip and country arrive inside the address value and are set by
// identityAddress().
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

// City, zip, state and country are keys of their own here, and the birth date comes in three
// parts. Keys for which the table names no item field, such as the messenger names, become
// labelled text entries; that includes the default phone, which is a text row and not a phone row.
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
// All three held parts are named, so the day is kept as well.
constexpr DateStep identityFlatDates[] = {
    dateToField(u"birthYear", u"birthMonth", u"birthDay", u"birthdate"),
};

// --- Bank account -------------------------------------------------------------

QString bankLabel(const QString &title)
{
    // The comparison ignores letter case, so "pin", "Pin" and "PIN" all come out as "PIN"; other
    // titles go through capitalized().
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
// bankFlat takes the address of this table in a constant expression, so it has to stay at
// namespace scope, where it has static storage.
constexpr CodeTable bankAccountTypes { bankAccountTypeCodes, {}, false };

// Nothing is held in either bank table, which is why bankAccount() sets no date steps.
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

// The account type is an entry labelled "Type", with its code looked up in bankAccountTypes, where
// "loc" stands for "Line of Credit".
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
// The start of the membership is stored in validFrom. The flat form does the same, so both forms
// of a record fill the same fields.
constexpr DateStep membershipSectionDates[] = {
    yearMonthToField(u"expiry", u"expiryDate"),
    yearMonthToField(u"memberSince", u"validFrom"),
};

// Same targets as the section table, but each date is split into a year and a month key that must
// be held until both are known.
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
// Neither date has a day key, hence the empty third argument.
constexpr DateStep membershipFlatDates[] = {
    dateToField(u"memberSinceYear", u"memberSinceMonth", {}, u"validFrom"),
    dateToField(u"expiryYear", u"expiryMonth", {}, u"expiryDate"),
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

// The section table converts both dates within its rules; here they come in parts and are held for
// licenceFlatDates. The address becomes a text entry.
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
// The birth date has a day, the expiry only a year and a month.
constexpr DateStep licenceFlatDates[] = {
    dateToField(u"birthYear", u"birthMonth", u"birthDay", u"birthdate"),
    dateToField(u"expiryYear", u"expiryMonth", {}, u"expiryDate"),
};

// The expiry is converted from seconds here, unlike that of the driver's licence, which is read as
// a year and month. The two rules are not interchangeable although the key is the same.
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

// Only the birth date is split in this table, so it is the only date passportFlatDates has to put
// together.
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

// Wildlife, quota, state and country are kept as labelled text entries. Both dates have year,
// month and day keys, so six values are held.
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
// Unlike the membership dates, these pass a day as third argument; dropping it would lose the day
// the record gives.
constexpr DateStep huntingFlatDates[] = {
    dateToField(u"validFromYear", u"validFromMonth", u"validFromDay", u"validFrom"),
    dateToField(u"expiryYear", u"expiryMonth", u"expiryDay", u"expiryDate"),
};

// Two keys lead to validFrom: valid_from directly, and member_since by way of rewardSectionDates.
// Keep both in mind when changing either.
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

// The customer service number takes the phoneNumber field, and the reservations number becomes a
// phone entry beside it. Likewise the main membership number is a field and the additional one an
// entry.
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

// One table is enough because socialSecurityNumber() uses it for both forms.
constexpr Rule ssnRules[] = {
    field(u"name", u"name"),
    field(u"number", u"number"),
};

} // namespace

VH1PifMapper::Spec VH1PifPersonalSpecs::creditCard()
{
    // Both date lists are needed, since either form only holds its dates. Without the matching
    // list nothing would write expiryDate.
    Spec card = sectionsElseFlat(
        u"wallet.financial.CreditCard", VHFolderTypeWallet, VHItemTypeCreditCard, cardSections, cardFlat);
    card.afterSections = cardSectionDates;
    card.afterFlat = cardFlatDates;
    return card;
}

VH1PifMapper::Spec VH1PifPersonalSpecs::identity()
{
    // There is no list for the section form, as identitySections holds no dates. The name is
    // different: both tables hold its parts, so it is put together in the finish step and not in a
    // date list of one form.
    Spec identity = sectionsElseFlat(
        u"identities.Identity", VHFolderTypeOther, VHItemTypeIdentity, identitySections, identityFlat);
    identity.afterFlat = identityFlatDates;
    identity.entryNeedsKind = true;
    identity.finish = identityName;
    return identity;
}

VH1PifMapper::Spec VH1PifPersonalSpecs::bankAccount()
{
    // The label function is the only addition, so that a title of "pin" reads "PIN".
    Spec bank = sectionsElseFlat(
        u"wallet.financial.BankAccountUS", VHFolderTypeWallet, VHItemTypeBankAccount, bankSections, bankFlat);
    bank.label = bankLabel;
    return bank;
}

VH1PifMapper::Spec VH1PifPersonalSpecs::membership()
{
    // Each form has its own date list because the held names differ: "expiry" in one, "expiryYear"
    // and "expiryMonth" in the other.
    Spec membership = sectionsElseFlat(u"wallet.membership.Membership", VHFolderTypeWallet,
        VHItemTypeGenericMembership, membershipSections, membershipFlat);
    membership.afterSections = membershipSectionDates;
    membership.afterFlat = membershipFlatDates;
    return membership;
}

VH1PifMapper::Spec VH1PifPersonalSpecs::driversLicence()
{
    // Only the flat form needs date steps; a new hold() in licenceSections would need an
    // afterSections list too.
    Spec licence = sectionsElseFlat(u"wallet.government.DriversLicense", VHFolderTypeWallet,
        VHItemTypeDriversLicense, licenceSections, licenceFlat);
    licence.afterFlat = licenceFlatDates;
    return licence;
}

VH1PifMapper::Spec VH1PifPersonalSpecs::passport()
{
    Spec passport = sectionsElseFlat(u"wallet.government.Passport", VHFolderTypeWallet, VHItemTypePassport,
        passportSections, passportFlat);
    passport.afterFlat = passportFlatDates;
    return passport;
}

VH1PifMapper::Spec VH1PifPersonalSpecs::huntingLicence()
{
    // Stored as a generic membership item, whose name, validFrom and expiryDate fields the tables
    // fill.
    Spec hunting = sectionsElseFlat(u"wallet.government.HuntingLicense", VHFolderTypeWallet,
        VHItemTypeGenericMembership, huntingSections, huntingFlat);
    hunting.afterFlat = huntingFlatDates;
    return hunting;
}

VH1PifMapper::Spec VH1PifPersonalSpecs::rewardProgram()
{
    Spec reward = sectionsElseFlat(u"wallet.membership.RewardProgram", VHFolderTypeWallet,
        VHItemTypeGenericMembership, rewardSections, rewardFlat);
    reward.afterSections = rewardSectionDates;
    reward.afterFlat = rewardFlatDates;
    return reward;
}

VH1PifMapper::Spec VH1PifPersonalSpecs::socialSecurityNumber()
{
    // The other functions here use sectionsElseFlat(); this one asks for a different shape, so it
    // starts from makeSpec() and has to set both rule lists itself.
    Spec ssn = makeSpec(u"wallet.government.SsnUS", VHFolderTypeWallet, VHItemTypeSocialSecurityNumber,
        Shapes::SectionsThenFlat);
    ssn.sections = ssnRules;
    ssn.flat = ssnRules;
    return ssn;
}
