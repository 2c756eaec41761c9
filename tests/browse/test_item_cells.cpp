// What a row of the item list shows beyond its texts, and what opening it does:
// site icons that arrive late, application icons, the auto-login address.
#include "TestEnvironment.h"
#include "VHApplicationIcons.h"
#include "VHItemDescriptor.h"
#include "VHItemListModel.h"
#include "VHItemListPresenter.h"
#include "VHNamedImage.h"
#include "VHTypes.h"
#include "VHUrlOpener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a row without a store. The title repeats the uuid, and a null url leaves the field out
// altogether, which differs from an empty address.
VHItemRow loginRow(const char *uuid, const char *url, qint64 type = VHItemTypeWebLogin)
{
    VHItemRow::Source source;
    source.uuid = QString::fromLatin1(uuid);
    source.title = source.uuid;
    source.type = type;
    if (url)
        source.fields.insert(QStringLiteral("url"), QString::fromUtf8(url));
    return VHItemRow(source);
}

// Samples the middle pixel, away from edges that scaling may blend. A missing image gives 0, fully
// transparent, which equals no opaque colour.
QRgb centreOf(const QVariant &decoration)
{
    const QImage image = decoration.value<QIcon>().pixmap(32, 32).toImage();
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

// One solid colour, so shrinking from 64 to 32 pixels leaves the sampled colour exact.
QImage filled(QColor colour)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

// Requests and answers are tied to uuid and address, never to a row number, because the list may
// be refilled while an icon is on its way.
TEST(ItemCells, ASiteIconThatArrivesAfterARefillLandsOnItsItemsRow)
{
    VHItemListModel model;
    model.setRows({loginRow("A", "https://a.example"), loginRow("B", "https://b.example")});
    QSignalSpy wanted(&model, &VHItemListModel::siteIconWanted);

    // Drawing asks once per item, and only after the paint.
    const QVariant placeholder = model.data(model.index(0), Qt::DecorationRole);
    // A second draw before the event loop runs. Both draws must end in one request, and none may
    // be emitted from inside data().
    model.data(model.index(0), Qt::DecorationRole);
    EXPECT_EQ(wanted.count(), 0);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return wanted.count() == 1; }));
    EXPECT_EQ(wanted.at(0).at(0).toString(), QStringLiteral("A"));
    EXPECT_EQ(wanted.at(0).at(1).toString(), QStringLiteral("https://a.example"));
    // Drawn again while the answer is outstanding. The events are processed so that a wrongly
    // repeated request would have arrived before the count is read.
    model.data(model.index(0), Qt::DecorationRole);
    QCoreApplication::processEvents();
    EXPECT_EQ(wanted.count(), 1);
    EXPECT_TRUE(model.isSiteIconPending(QStringLiteral("A")));

    // A refill moves A down before its icon comes back.
    model.setRows({loginRow("0", "https://0.example"), loginRow("B", "https://b.example"),
                   loginRow("A", "https://a.example")});
    // A has gone from row 0 to row 2, so an icon delivered by its old row would land on item 0.
    ASSERT_EQ(model.rowOfUuid(QStringLiteral("A")), 2);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setSiteIcon(QStringLiteral("A"), QStringLiteral("https://a.example"), filled(Qt::red));
    // One change covering row 2 alone; the first and last index of the signal are both checked
    // below.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);
    EXPECT_EQ(centreOf(model.data(model.index(2), Qt::DecorationRole)), qRgb(255, 0, 0));
    EXPECT_NE(centreOf(model.data(model.index(0), Qt::DecorationRole)), qRgb(255, 0, 0));
    EXPECT_FALSE(model.isSiteIconPending(QStringLiteral("A")));

    // An icon for an item no longer listed changes no row; a site without an
    // icon keeps the type's image.
    changed.clear();
    // Two answers but one change: "gone" has no row to update, and the null image for B still ends
    // its wait and repaints row 1.
    model.setSiteIcon(QStringLiteral("gone"), QString(), filled(Qt::blue));
    model.setSiteIcon(QStringLiteral("B"), QStringLiteral("https://b.example"), QImage());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(centreOf(model.data(model.index(1), Qt::DecorationRole)), centreOf(placeholder));

    // A new address asks again.
    wanted.clear();
    // The uuid stays the same and only the path differs, so the icon already held for A must not
    // satisfy the new address.
    model.setRows({loginRow("0", "https://0.example"), loginRow("B", "https://b.example"),
                   loginRow("A", "https://a.example/other")});
    model.data(model.index(2), Qt::DecorationRole);
    // Searches all requests and does not count them, since rows 0 and 1 were drawn above and their
    // own requests can arrive in the meantime.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] {
        return std::any_of(wanted.begin(), wanted.end(), [](const QList<QVariant> &asked) {
            return asked.at(1).toString() == QLatin1String("https://a.example/other");
        });
    }));
}

// Writes small desktop entries to a temporary folder and looks each up by title. An empty expected
// icon means that the lookup must find nothing.
TEST(ItemCells, ApplicationsAreFoundByTheNameTheirDesktopEntryGives)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Creates missing parent folders first, which "sub/ledger.desktop" needs. The file is closed
    // when the lambda returns, so its text is on disk before anything reads it.
    const auto write = [&](const QString &name, const QByteArray &text) {
        QDir().mkpath(QFileInfo(folder.filePath(name)).path());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The second group has its own Name and Icon. Reading must stop counting keys there, or "New
    // Drawing" and "other" would replace the entry's values.
    write(QStringLiteral("org.example.Sketch.desktop"),
          "[Desktop Entry]\nType=Application\nName=Sketch Pad\nName[de]=Skizzenblock\nIcon=sketch-pad\n"
          "[Desktop Action New]\nName=New Drawing\nIcon=other\n");
    write(QStringLiteral("sub/ledger.desktop"), "[Desktop Entry]\nType=Application\nName=Ledger\nIcon=/icons/ledger.png\n");
    write(QStringLiteral("gone.desktop"), "[Desktop Entry]\nType=Application\nName=Gone\nIcon=gone\nHidden=true\n");
    write(QStringLiteral("link.desktop"), "[Desktop Entry]\nType=Link\nName=Web Page\nIcon=web\n");
    write(QStringLiteral("bare.desktop"), "[Desktop Entry]\nType=Application\nName=Bare\n");
    // Created after all entries are written, so they are there whenever it reads the folder.
    const VHApplicationIcons icons({folder.path()});

    const std::pair<const char *, const char *> cases[] = {
        {"Sketch Pad", "sketch-pad"},
        {"  sketch pad ", "sketch-pad"},    // the title as typed
        {"org.example.Sketch", "sketch-pad"}, // the entry's own name
        {"Ledger", "/icons/ledger.png"},    // in a sub-folder, with a path
        {"Skizzenblock", ""},               // translations are not the name
        {"New Drawing", ""},                // nor are actions
        {"Gone", ""},
        {"Web Page", ""},
        {"Bare", ""},                       // no icon: the generic one is shown
        {"", ""},
    };
    for (const auto &[name, icon] : cases)
        EXPECT_EQ(icons.iconForApplication(QString::fromUtf8(name)), QString::fromUtf8(icon)) << name;
}

// Checks the address built for a row and, separately, whether the opener would accept it. Building
// adds a scheme and fragment but does not judge the address; that decision is left to isOpenable.
TEST(ItemCells, OpeningAWebLoginAddsTheAutoLoginFragmentAndAScheme)
{
    const QString uuid = QStringLiteral("0D8B6F4E-2C1A-4D7E-9F3B-5A6C7D8E9F01");
    struct Case
    {
        const char *url;
        qint64 type;
        const char *expected; // empty: nothing is opened
    };
    const Case cases[] = {
        {"https://bank.example/login?x=1", VHItemTypeWebLogin, "https://bank.example/login?x=1#KelvaAutoLogin=%1"},
        {"bank.example", VHItemTypeWebLogin, "http://bank.example#KelvaAutoLogin=%1"},
        {"bank.example:8443/in", VHItemTypeWebLogin, "http://bank.example:8443/in#KelvaAutoLogin=%1"},
        {"  http://spaced.example  ", VHItemTypeWebLogin, "http://spaced.example#KelvaAutoLogin=%1"},
        // Kept as typed; the opener refuses what is no web address.
        {"javascript:alert(1)", VHItemTypeWebLogin, "javascript:alert(1)#KelvaAutoLogin=%1"},
        {"", VHItemTypeWebLogin, ""},
        {nullptr, VHItemTypeWebLogin, ""},
        {"https://note.example", VHItemTypeNote, ""},
    };
    for (const Case &c : cases) {
        // A null url needs replacement text here, because it cannot be printed as a string.
        SCOPED_TRACE(c.url ? c.url : "(none)");
        VHItemRow::Source source;
        source.uuid = uuid;
        source.type = c.type;
        if (c.url)
            source.fields.insert(QStringLiteral("url"), QString::fromUtf8(c.url));
        const QUrl url = VHItemListPresenter::autoLoginURL(VHItemRow(source));
        const QString expected = QString::fromUtf8(c.expected);
        // Covers a row with no address as well as one of another type: a note yields no URL even
        // though it has a valid address.
        if (expected.isEmpty()) {
            EXPECT_FALSE(url.isValid());
            continue;
        }
        EXPECT_EQ(url.toString(), expected.arg(uuid));
        // Derived from the expected text, so the javascript case must be built and yet be refused.
        const bool web = expected.startsWith(QLatin1String("http"));
        EXPECT_EQ(VHUrlOpener::isOpenable(url), web);
    }
}

// Looks for a drawn image behind every name in use, with desktop themes out of the way, so a name
// that has no picture of its own fails here.
TEST(ItemCells, EveryTypeAndFolderHasAnImageWithoutADesktopIconTheme)
{
    // A plain window manager: no icon theme that has any of the names.
    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    // Both names are replaced, as Qt turns to the fallback theme when the current one lacks an
    // icon. They apply to the whole process and are put back at the end for later tests.
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
    QStringList names;
    for (const VHItemDescriptor *descriptor : VHItemDescriptor::itemDescriptors())
        names.append(descriptor->imageName());
    // Item types come from the descriptors by themselves, but folder types are listed by hand: a
    // new one has to be added here to be covered.
    for (qint64 folder : {VHFolderTypeWebLogins, VHFolderTypeAccounts, VHFolderTypeWallet, VHFolderTypeNotes,
                          VHFolderTypePictures, VHFolderTypeDocuments, VHFolderTypeOther, VHFolderTypeTrash,
                          VHFolderTypeFavorites, VHFolderTypeSearchResults})
        names.append(VHItemRow::folderImageName(folder));
    // What the list showed before: the style's blank page.
    const QImage blank = QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32).toImage();
    for (const QString &name : std::as_const(names)) {
        SCOPED_TRACE(name.toStdString());
        // Both images are brought to the same format, since QImage counts images of different
        // formats as unequal and the comparison with the blank page would then pass for no reason.
        const QImage image = VHNamedImage::icon(name).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        EXPECT_NE(image, blank.convertToFormat(QImage::Format_ARGB32));
        // Drawn, and in colour: a good part of it is opaque, some of it not grey.
        int opaque = 0;
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Saturation counts only for pixels that are nearly opaque, as the colour of a
                // transparent pixel is never seen. Both values run from 0 to 255.
                const QColor c = image.pixelColor(x, y);
                opaque += c.alpha() > 200 ? 1 : 0;
                coloured += c.alpha() > 200 && c.hsvSaturation() > 40 ? 1 : 0;
            }
        }
        // 32 * 32 / 5 is 204 in whole numbers, so at least 205 of the 1024 pixels must be opaque.
        // A faint outline or a few stray dots would not pass.
        EXPECT_GT(opaque, 32 * 32 / 5);
        EXPECT_GT(coloured, 0);
    }
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
}
