#include "VHPublicSuffixes.h"

#include <libpsl.h>

namespace {

const psl_ctx_t *publicSuffixes()
{
    // The system's list when it is installed (kept current by the distribution),
    // else the one built into the library. Read once and never freed.
    static const psl_ctx_t *const context = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return context;
}

} // namespace

QByteArray VHPublicSuffixes::registrableDomain(const QByteArray &asciiHost)
{
    if (asciiHost.isEmpty())
        return {};
    const char *site = psl_registrable_domain(publicSuffixes(), asciiHost.constData());
    return site ? QByteArray(site) : QByteArray();
}
