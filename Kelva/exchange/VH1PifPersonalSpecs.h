#pragma once

#include "VH1PifMapper.h"

// The 1pif record types that hold a person's own details: credit cards,
// identities, bank accounts, memberships and reward programs, and official
// documents (driver's licences, passports, hunting licences, social security
// numbers). Each answers the mapper of its record type.
class VH1PifPersonalSpecs final
{
public:
    VH1PifPersonalSpecs() = delete;

    static VH1PifMapper::Spec creditCard();
    static VH1PifMapper::Spec identity();
    static VH1PifMapper::Spec bankAccount();
    static VH1PifMapper::Spec membership();
    static VH1PifMapper::Spec driversLicence();
    static VH1PifMapper::Spec passport();
    static VH1PifMapper::Spec huntingLicence();
    static VH1PifMapper::Spec rewardProgram();
    static VH1PifMapper::Spec socialSecurityNumber();
};
