#pragma once

#include <QByteArray>

// The Public Suffix List: which part of a host name anyone may register under
// ("com", "co.uk", "github.io"), and so which part names one site.
class VHPublicSuffixes final
{
public:
    VHPublicSuffixes() = delete;

    // The registrable domain of a host given in lower-case ASCII (punycode)
    // without a trailing dot: its public suffix plus one label ("bank.co.uk" for
    // "login.bank.co.uk"). Empty when the host has none: a public suffix itself,
    // a single label, or no host at all.
    static QByteArray registrableDomain(const QByteArray &asciiHost);
};
