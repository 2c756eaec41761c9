#include "VHUtils.h"

#include "VHPrivateFolder.h"
#include "VHPublicSuffixes.h"

#include <QDebug>
#include <QUrl>
#include <QUuid>

namespace {

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The length of a URL scheme at the start of `text` ("https" in "https://x"),
// or 0 when the text does not start with one followed by ':'.
qsizetype schemeLength(QStringView text)
{
    if (text.isEmpty() || !isAsciiAlpha(text.front()))
        return 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u':')
            return i;
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return 0;
    }
    return 0;
}

bool isValidPort(QStringView port)
{
    if (port.size() > 5)
        return false;
    for (QChar c : port) {
        if (!isAsciiDigit(c))
            return false;
    }
    return port.isEmpty() || port.toInt() <= 65535;
}

bool isValidHostName(QStringView host)
{
    if (host.isEmpty())
        return false;
    for (QChar c : host) {
        if (c.unicode() < 0x80) {
            if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != u'-' && c != u'.' && c != u'_')
                return false;
        } else if (!c.isLetterOrNumber() && !c.isMark() && !c.isSurrogate()) {
            return false; // internationalised names are letters; symbols and spaces are not
        }
    }
    return true;
}

bool isValidIPv6(QStringView address)
{
    if (address.isEmpty() || !address.contains(u':'))
        return false;
    for (QChar c : address) {
        if (!isHexDigit(c) && c != u':' && c != u'.')
            return false;
    }
    return true;
}

// A leading "www." is the web server's habit, not part of the site: "www.bank.com"
// is bank.com's. In front of a public suffix, though, it is a site of its own:
// "www.github.io" and "www.co.uk" are registrable domains, and dropping the
// prefix would give them the logins of "github.io" or "co.uk". So it goes only
// when what follows it still has a registrable domain.
bool dropsLeadingWww(QStringView host)
{
    if (!host.startsWith(u"www."))
        return false;
    QStringView rest = host.mid(4);
    if (rest.endsWith(u'.'))
        rest.chop(1);
    return !VHPublicSuffixes::registrableDomain(QUrl::toAce(rest.toString().toLower())).isEmpty();
}

// The host of an authority ("user:pw@host:port"), or a null QString.
QString hostFromAuthority(QStringView authority)
{
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0)
        authority = authority.mid(at + 1);
    QStringView host;
    QStringView rest;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return {};
        host = authority.mid(1, close - 1);
        rest = authority.mid(close + 1);
        if (!isValidIPv6(host))
            return {};
    } else {
        const qsizetype colon = authority.indexOf(u':');
        host = colon < 0 ? authority : authority.left(colon);
        rest = colon < 0 ? QStringView() : authority.mid(colon);
        if (!isValidHostName(host))
            return {};
    }
    if (!rest.isEmpty() && (!rest.startsWith(u':') || !isValidPort(rest.mid(1))))
        return {};
    if (dropsLeadingWww(host))
        host = host.mid(4);
    return host.isEmpty() ? QString() : host.toString();
}

} // namespace

QString VHUtils::tmpDirectory()
{
    // scratchFolder() makes the folder once and after that only checks it is
    // still ours, so every call gives the same path.
    const QString folder = VHPrivateFolder::scratchFolder();
    if (folder.isEmpty())
        qWarning().noquote() << QStringLiteral("Failed to create temp directory: %1")
                                    .arg(VHPrivateFolder::runtimeRoot() + QStringLiteral("/com.varnhollow.kelva"));
    return folder;
}

QString VHUtils::hostNameFromString(const QString &text)
{
    if (text.isEmpty())
        return {};
    for (QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return {};
    }
    // A text with "scheme://" is a URL with an authority; anything else reads as
    // the part after "http://" (a bare host, "host/path", "host:port", "user@host").
    // A backslash ends the authority as browsers treat it, so "a.com\@b.com"
    // names a.com, the host the browser actually visits.
    QStringView rest(text);
    const qsizetype scheme = schemeLength(rest);
    if (scheme > 0 && rest.mid(scheme + 1).startsWith(u"//"))
        rest = rest.mid(scheme + 3);
    qsizetype end = rest.size();
    for (const QChar delimiter : {u'/', u'\\', u'?', u'#'}) {
        const qsizetype found = rest.indexOf(delimiter);
        if (found >= 0 && found < end)
            end = found;
    }
    return hostFromAuthority(rest.left(end));
}

QString VHUtils::generateUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool VHUtils::isCanonicalUUID(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!isAsciiDigit(c) && !(c >= u'A' && c <= u'F')) {
            return false;
        }
    }
    return true;
}
