/*
 * Checks, by tables of hosts and addresses, when a stored web login may be offered to a page and
 * when a submitted one is to be saved as new or used to update a stored one. The first two tests
 * hand bare hosts to hostsMatch and isSameSite. The later ones fill a FakeLoginSource and go
 * through matchingItems, shouldSave and itemToUpdate, so that reading a host out of an address is
 * covered as well. Each test builds its own source, so no state passes from one test to another.
 */
#include "support/HelperFakes.h"
#include "VHHostMatcher.h"
#include "VHUtils.h"

#include <gtest/gtest.h>

namespace {

struct HostCase
{
    const char *page;
    const char *stored;
    bool offered;
};

// Which stored logins a page is offered: one registrable domain, whole labels,
// either way round, any case; hosts without a registrable domain only themselves.
TEST(HostMatcher, OffersLoginsOnlyToTheSameSiteOnWholeLabels)
{
    const HostCase cases[] = {
        {"bank.com", "bank.com", true},
        {"BANK.com", "bank.COM", true},
        {"login.bank.com", "bank.com", true},
        {"bank.com", "login.bank.com", true},
        {"a.b.bank.com", "bank.com", true},
        {"bank.com.", "bank.com", true},
        // Phishing: a host that merely contains, begins or ends with the other.
        {"bank.com.evil.net", "bank.com", false},
        {"bank.com", "bank.com.evil.net", false},
        {"evilbank.com", "bank.com", false},
        {"bank.com", "evilbank.com", false},
        {"ank.com", "bank.com", false},
        {"bank.co", "bank.com", false},
        {"bank.com", "bank.co", false},
        {"xbank.com", "bank.com", false},
        {"a.bank.com", "b.bank.com", false},
        // A public suffix is no site: it is offered only its own logins, and its
        // logins go to no site below it.
        {"com", "bank.com", false},
        {"bank.com", "com", false},
        {"com", "com", true},
        {"co.uk", "bank.co.uk", false},
        {"bank.co.uk", "co.uk", false},
        {"co.uk", "co.uk", true},
        {"shop.co.uk", "bank.co.uk", false},
        {"login.bank.co.uk", "bank.co.uk", true},
        {"www.com", "bank.com", false},
        // Suffixes under which anyone may register (the list's private part).
        {"github.io", "alice.github.io", false},
        {"alice.github.io", "github.io", false},
        {"alice.github.io", "bob.github.io", false},
        {"pages.alice.github.io", "alice.github.io", true},
        // A single label, and IP addresses: only the very same host.
        {"nas", "nas", true},
        {"NAS", "nas", true},
        {"box.nas", "nas", false},
        {"nas", "box.nas", false},
        {"192.168.1.10", "192.168.1.10", true},
        {"168.1.10", "192.168.1.10", false},
        {"1.10", "192.168.1.10", false},
        {"127.1", "127.0.0.1", true},
        {"10.0.0.1", "0.1", false},
        {"2001:DB8:0::1", "2001:db8::1", true},
        // Internationalised hosts compare in their ASCII form.
        {"b\u00e4nk.de", "xn--bnk-qla.de", true},
        {"B\u00c4NK.de", "b\u00e4nk.de", true},
        {"login.b\u00e4nk.de", "xn--bnk-qla.de", true},
        {"b\u00e4nk.de", "xn--bnk-sna.de", false}, // that one is b\u00f6nk.de
        {"b\u00e4nk.de", "bank.de", false},
        // Look-alikes that folding or mapping would make ASCII match nothing,
        // not even themselves.
        {"ban\u212a.com", "bank.com", false},
        {"bank.com", "ban\u212a.com", false},
        {"ban\u212a.com", "ban\u212a.com", false},
        {"bu\u017fine.com", "busine.com", false},
        {"B\u0130NK.com", "bink.com", false},
        {"\uff41bc.com", "abc.com", false},
        // Nothing matches no host at all.
        {"", "bank.com", false},
        {".", "bank.com", false},
        {"bank.com", "", false},
        {"", "", false},
        {".", ".", false},
    };
    for (const HostCase &c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row;
        // the streamed pair of hosts tells which row it was.
        EXPECT_EQ(VHHostMatcher::hostsMatch(QString::fromUtf8(c.page), QString::fromUtf8(c.stored)), c.offered)
            << c.page << " / " << c.stored;
    }
}

// A submitted login concerns a stored one only on the stored host or below it.
TEST(HostMatcher, SameSiteForSavingIsTheStoredHostOrBelowIt)
{
    // Unlike the table above, direction counts here: Login.Bank.com against bank.com is true,
    // bank.com against login.bank.com is false. The host bank.com.bank.com.evil holds the stored
    // name twice but does not end in it, so a plain text search would wrongly accept it. A public
    // suffix is the same site only as itself, which is why bob.github.io is refused although it
    // lies below github.io.
    const HostCase cases[] = {
        {"bank.com", "bank.com", true},
        {"Login.Bank.com", "bank.com", true},
        {"bank.com", "login.bank.com", false},
        {"evilbank.com", "bank.com", false},
        {"bank.com.evil.net", "bank.com", false},
        {"bank.com.bank.com.evil", "bank.com", false},
        {"bank.com", "com", false},
        {"com", "com", true},
        {"login.bank.co.uk", "bank.co.uk", true},
        {"bank.co.uk", "co.uk", false},
        {"bob.github.io", "github.io", false},
        {"xn--bnk-qla.de", "B\u00e4nk.de", true},
        {"ban\u212a.com", "bank.com", false},
        {"10.0.0.1", "0.1", false},
        {"", "bank.com", false},
        {"bank.com", "", false},
    };
    for (const HostCase &c : cases) {
        // The submitted host goes first and the stored host second; swapping them would turn the
        // parent and sub-domain rows round.
        EXPECT_EQ(VHHostMatcher::isSameSite(QString::fromUtf8(c.page), QString::fromUtf8(c.stored)), c.offered)
            << c.page << " / " << c.stored;
    }
}

TEST(HostMatcher, MatchingItemsSkipsTrashAndOtherTypesAndKeepsWalkOrder)
{
    FakeLoginSource source;
    const VHItemPtr first = source.addLogin(QStringLiteral("https://www.bank.com/login"));
    // The non-zero fourth argument marks the login as trashed. Its host is the very one searched
    // for, so only the trash mark can keep it out of the result.
    source.addLogin(QStringLiteral("https://bank.com/"), QStringLiteral("old"), QStringLiteral("x"), 700000000);
    source.addLogin(QStringLiteral("https://evilbank.com/"));
    const VHItemPtr note = makeWebLogin(QStringLiteral("https://bank.com"), QString(), QString());
    // The note keeps a matching bank.com address and differs from the other logins by its type, so
    // it is the type check alone that must drop it.
    note->setType(5001);
    source.addChild(source.addFolder(QStringLiteral("Notes")), note);
    // A login whose data has no "fields" is read from its data itself.
    const VHItemPtr flat = VHItem::itemWithTitle(QStringLiteral("flat"), VHHostMatcher::WebLoginType);
    flat->setData(QJsonObject {{QStringLiteral("url"), QStringLiteral("https://login.bank.com")}});
    source.addChild(source.addFolder(QStringLiteral("More")), flat);
    // Stored without a scheme, this address must still yield the host bank.com.
    const VHItemPtr last = source.addLogin(QStringLiteral("bank.com"));

    const VHItemList found = VHHostMatcher::matchingItems(source, QStringLiteral("bank.com"));
    // The last login was added after flat but is expected before it, because flat sits in a
    // folder: the order is that of the walk, not of creation. The parentheses round the list are
    // needed, since the preprocessor would otherwise take its commas as separators between macro
    // arguments.
    EXPECT_EQ(found, (VHItemList {first, last, flat}));
    // An empty host finds nothing, although the source still holds the three logins found above.
    EXPECT_TRUE(VHHostMatcher::matchingItems(source, QString()).isEmpty());
}

// Pages and stored logins as addresses, the way browsers send them and users
// type them: a leading "www." is dropped only where what remains is still a
// site, so a page on "www." and a public suffix is not offered that suffix's
// logins, nor the other way round.
TEST(HostMatcher, OffersLoginsByAddressWithOrWithoutWww)
{
    struct Case
    {
        const char *pageUrl;
        const char *storedUrl;
        bool offered;
    };
    const Case cases[] = {
        {"https://www.bank.com/", "https://bank.com/", true},
        {"https://bank.com/", "https://www.bank.com/login", true},
        {"https://login.bank.com/", "https://www.bank.com/", true},
        {"https://www.bank.co.uk/", "https://bank.co.uk/", true},
        {"https://www.alice.github.io/", "https://alice.github.io/", true},
        {"https://www.github.io/", "https://github.io/", false},
        {"https://github.io/", "https://www.github.io/", false},
        {"https://www.github.io/", "https://www.github.io/", true},
        {"https://www.github.io/", "https://alice.github.io/", false},
        {"https://www.co.uk/", "https://co.uk/", false},
        {"https://co.uk/", "https://www.co.uk/", false},
        {"https://www.co.uk/", "https://bank.co.uk/", false},
        {"https://co.uk/", "https://bank.co.uk/", false},
        {"https://www.com/", "https://www.com/", true},
        {"https://www.com/", "https://bank.com/", false},
        {"https://com/", "https://www.com/", false},
    };
    for (const Case &c : cases) {
        // A fresh source for each row keeps the stored login of one row from turning up in the
        // next; with a shared one, several bank.com logins would be found at once.
        FakeLoginSource source;
        const VHItemPtr login = source.addLogin(QString::fromUtf8(c.storedUrl));
        // matchingItems expects a host, so the page address is reduced to one first, while the
        // stored address is given whole and read during the search.
        const VHItemList offered
            = VHHostMatcher::matchingItems(source, VHUtils::hostNameFromString(QString::fromUtf8(c.pageUrl)));
        EXPECT_EQ(offered, c.offered ? VHItemList {login} : VHItemList {}) << c.pageUrl << " / " << c.storedUrl;
    }
}

// The two expected results are separate: save false with updateIndex -1 means there is nothing to
// do, as for an unchanged password or a never-save host. No row expects both a save and an update.
struct SubmissionCase
{
    const char *name;
    const char *submittedUrl;
    const char *username;
    const char *password;
    bool save;
    int updateIndex; // index into the stored logins, -1 for none
};

TEST(HostMatcher, SaveAndUpdateChecks)
{
    // All rows share this source, so the result of one row relies on the checks for earlier rows
    // having left it unchanged.
    FakeLoginSource source;
    // The position in this list is what updateIndex refers to, so a new entry belongs at the end,
    // or the indexes below must be adjusted. Two entries for bob on the same host differ only in
    // their password.
    const VHItemList stored {
        source.addLogin(QStringLiteral("https://bank.com"), QStringLiteral("anna"), QStringLiteral("one")),
        source.addLogin(QStringLiteral("https://shop.example"), QStringLiteral("bob"), QStringLiteral("same")),
        source.addLogin(QStringLiteral("https://shop.example"), QStringLiteral("bob"), QStringLiteral("other")),
        source.addLogin(QStringLiteral("https://mail.host.org"), QStringLiteral("carl"), QStringLiteral("p"), 1),
        source.addLogin(QStringLiteral("https://b\u00e4nk.de"), QStringLiteral("anna"), QStringLiteral("one")),
        source.addLogin(QStringLiteral("https://github.io/"), QStringLiteral("anna"), QStringLiteral("one")),
    };
    // Both never-save hosts are entered in mixed case, and the second one in Unicode, while the
    // rows submit them in lower case and in ASCII form, so they meet only if both sides are
    // normalised.
    source.addNeverSaveHost(QStringLiteral("Never.Example"));
    source.addNeverSaveHost(QStringLiteral("B\u00dcCHER.de"));

    // For bob submitting "same", entry 1 already has that password, but entry 2 holds "other", so
    // the update must go to entry 2 and nothing is saved. For carl, host.org is the parent of the
    // stored mail.host.org, so his login counts as new; on mail.host.org itself the trashed entry
    // 3 is updated instead. In the last row the Kelvin sign U+212A lower-cases to a plain k, yet
    // the host must not be taken for bank.com, whose password would otherwise be replaced.
    const SubmissionCase cases[] = {
        {"new user on a known site", "https://bank.com/x", "zoe", "pw", true, -1},
        {"known user, same password", "https://bank.com", "anna", "one", false, -1},
        {"known user, new password", "https://bank.com", "anna", "two", false, 0},
        {"known user on a sub-domain", "https://login.bank.com", "anna", "two", false, 0},
        {"known user on a look-alike host", "https://evilbank.com", "anna", "two", true, -1},
        {"known user on a host that begins with it", "https://bank.com.evil.net", "anna", "two", true, -1},
        {"known user on the parent of the stored host", "https://host.org", "carl", "p2", true, -1},
        {"trashed login still counts", "https://mail.host.org", "carl", "p2", false, 3},
        {"second same-site login differs", "https://shop.example", "bob", "same", false, 2},
        {"user name case counts", "https://bank.com", "Anna", "one", true, -1},
        {"never-save host, any case", "https://never.example", "x", "y", false, -1},
        {"never-save host in its ASCII form", "https://xn--bcher-kva.de/", "x", "y", false, -1},
        {"known user on the bare public suffix", "https://www.com/", "anna", "two", true, -1},
        {"known user on another site under the suffix", "https://shop.com/", "anna", "two", true, -1},
        {"known user on www. and the site", "https://www.bank.com/", "anna", "two", false, 0},
        {"known user on www. and a public suffix", "https://www.github.io/", "anna", "two", true, -1},
        {"known user, internationalised host in ASCII", "https://xn--bnk-qla.de/", "anna", "two", false, 4},
        {"known user on a look-alike of an ASCII host", "https://ban\u212a.com/", "anna", "two", true, -1},
    };
    for (const SubmissionCase &c : cases) {
        // The submitted login is never added to the source, so it cannot be found as its own
        // stored match.
        const VHItemPtr submitted = makeWebLogin(QString::fromUtf8(c.submittedUrl), QString::fromUtf8(c.username),
                                                 QString::fromUtf8(c.password));
        EXPECT_EQ(VHHostMatcher::shouldSave(source, submitted), c.save) << c.name;
        const VHItemPtr update = VHHostMatcher::itemToUpdate(source, submitted);
        // An index of -1 stands for a null result and must be tested before it is used to index
        // the list.
        EXPECT_EQ(update, c.updateIndex < 0 ? nullptr : stored[c.updateIndex]) << c.name;
    }
}

} // namespace
