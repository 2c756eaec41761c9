/*
 * Builds one list of mapper descriptions on first use and answers both lookups from it. The list
 * lives until the program exits and is not altered once built, so the pointers and spans handed
 * out stay valid and callers have nothing to free. The order set here is also the order of the
 * search.
 */
#include "VH1PifMapperTables.h"

#include "VH1PifAccountSpecs.h"
#include "VH1PifPersonalSpecs.h"
#include "VH1PifRules.h"
#include "VH1PifWebLogin.h"
#include "VHTypes.h"

namespace {

using Spec = VH1PifMapper::Spec;

// The record types in the order they are listed.
QList<Spec> buildSpecs()
{
    using Personal = VH1PifPersonalSpecs;
    using Accounts = VH1PifAccountSpecs;
    QList<Spec> specs;
    specs.append(VH1PifWebLogin::spec(u"webforms.WebForm"));
    specs.append(Personal::creditCard());
    specs.append(VH1PifRules::makeSpec(
        u"securenotes.SecureNote", VHFolderTypeNotes, VHItemTypeNote, VH1PifMapper::Shapes::None));
    specs.append(Personal::identity());
    specs.append(VH1PifWebLogin::spec(u"passwords.Password"));
    specs.append(Personal::bankAccount());
    specs.append(Accounts::database());
    specs.append(Personal::membership());
    specs.append(Accounts::email());
    specs.append(Personal::driversLicence());
    specs.append(Personal::passport());
    specs.append(Personal::huntingLicence());
    specs.append(Personal::rewardProgram());
    specs.append(Accounts::unixServer());
    specs.append(Personal::socialSecurityNumber());
    specs.append(Accounts::softwareLicence());
    specs.append(Accounts::router());
    specs.append(Accounts::onlineServices());
    return specs;
}

const QList<Spec> &allSpecs()
{
    // Filled by the first call; the language makes other threads wait until the list is complete.
    static const QList<Spec> specs = buildSpecs();
    return specs;
}

} // namespace

const VH1PifMapper::Spec *VH1PifMapperTables::specForTypeName(QStringView typeName)
{
    for (const Spec &spec : allSpecs()) {
        // Letter case counts, and the first match would win if two descriptions had the same name.
        if (spec.typeName == typeName)
            return &spec;
    }
    return nullptr;
}

std::span<const VH1PifMapper::Spec> VH1PifMapperTables::specs()
{
    return allSpecs();
}
