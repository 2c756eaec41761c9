#pragma once

#include "VH1PifMapper.h"

#include <QList>

// The 1pif record types of computer and online accounts: databases, email
// accounts, servers, routers, software licences and the online services (all
// flat records only). Each answers the mapper of its record type.
class VH1PifAccountSpecs final
{
public:
    VH1PifAccountSpecs() = delete;

    static VH1PifMapper::Spec database();
    static VH1PifMapper::Spec email();
    static VH1PifMapper::Spec unixServer();
    static VH1PifMapper::Spec softwareLicence();
    static VH1PifMapper::Spec router();
    // Amazon S3, FTP, generic accounts, instant messengers, ISPs, .Mac and iTunes.
    static QList<VH1PifMapper::Spec> onlineServices();
};
