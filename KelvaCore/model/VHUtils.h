#pragma once

#include <QString>

// Class operations the rest of the system leans on: the program's scratch folder,
// the host-name rule and UUID strings.
class VHUtils final
{
public:
    VHUtils() = delete;

    // The per-user private scratch folder (0700, under the runtime folder), made
    // once and returned on every call. Empty when it cannot be made (logged).
    static QString tmpDirectory();

    // The host of a URL or bare host name as the user or a web page gave it, in the
    // letter case in which it was written, without scheme, user, password, port,
    // path, query, fragment or IPv6 brackets, and without a leading lower-case
    // "www." when what remains has a registrable domain of its own ("www.bank.com"
    // is "bank.com", but "www.com", "www.co.uk" and "www.github.io" stay whole:
    // without the prefix each is a public suffix, a site of nobody's). A null
    // QString for empty text or text that holds no valid host.
    static QString hostNameFromString(const QString &text);

    // A random UUID in the canonical form: 36 characters, upper-case hex, 8-4-4-4-12.
    static QString generateUUID();
    static bool isCanonicalUUID(const QString &text);
};
