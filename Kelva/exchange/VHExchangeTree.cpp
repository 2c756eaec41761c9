/*
 * Lays out an export as a flat list of entries, and cleans file names for import and for display.
 * plan() writes nothing; it lists what goes where, with the file and directory of a folder or item
 * ahead of what lies inside. Folders and items are placed by uuid, so equal titles cannot clash,
 * while attachments go by file name and may need a number.
 */
#include "VHExchangeTree.h"

#include "VHAttachmentStream.h"
#include "VHTypes.h"

#include <QSet>

QString VHExchangeTree::folderFile(const QString &folder)
{
    return folder + QStringLiteral(".item");
}

QString VHExchangeTree::folderDirectory(const QString &folder)
{
    return folder + u'/';
}

QString VHExchangeTree::itemFile(const QString &folder, const QString &item)
{
    return folder + u'/' + item + QStringLiteral(".item");
}

QString VHExchangeTree::itemDirectory(const QString &folder, const QString &item)
{
    return folder + u'/' + item + u'/';
}

bool VHExchangeTree::isExportedFolderType(qint64 type)
{
    return vhIsItemFolderType(type);
}

bool VHExchangeTree::holdsAttachments(qint64 type)
{
    return type == VHItemTypeImages || type == VHItemTypeFolder;
}

VHExchangeTree::Plan VHExchangeTree::plan(const VHItemList &folders)
{
    Plan plan;
    for (const VHItemPtr &folder : folders) {
        if (!isExportedFolderType(folder->type()))
            continue;
        const QString f = folder->uuid();
        ++plan.folders;
        plan.entries.append({Kind::FolderFile, folderFile(f), folder->toJSON(), nullptr, folder->dateModified()});
        plan.entries.append({Kind::FolderDirectory, folderDirectory(f), {}, nullptr, folder->dateModified()});
        for (const VHItemPtr &item : folder->childItems()) {
            // A trashed item is left out together with its attachments.
            if (!item || item->dateTrashed() != 0)
                continue;
            ++plan.items;
            plan.entries.append(
                {Kind::ItemFile, itemFile(f, item->uuid()), item->toJSON(), nullptr, item->dateModified()});
            if (item->childItems().isEmpty())
                continue;
            plan.entries.append(
                {Kind::ItemDirectory, itemDirectory(f, item->uuid()), {}, nullptr, item->dateModified()});
            // Names have to differ just within one item's directory, so the set starts empty for
            // each item.
            QSet<QString> taken;
            for (const VHItemPtr &attachment : item->childItems()) {
                const QString stored = attachment->data().value(QStringLiteral("fileName")).toString();
                const QString fileName = VHAttachmentStream::safeFileName(stored);
                if (fileName.isEmpty()) {
                    ++plan.unnamedAttachments;
                    continue;
                }
                QString name = fileName;
                // The "./" put in front makes the name a path for numberedName, and mid(2) takes
                // it off again. The number goes on the original name at each turn, so numbers do
                // not pile up.
                for (int counter = 2; taken.contains(name); ++counter)
                    name = VHAttachmentStream::numberedName(QStringLiteral("./") + fileName, counter).mid(2);
                taken.insert(name);
                ++plan.attachments;
                plan.entries.append({Kind::Body, itemDirectory(f, item->uuid()) + name, {}, attachment,
                                     attachment->dateModified()});
            }
        }
    }
    return plan;
}

namespace {

bool isInvisibleControl(char32_t c)
{
    // Works on a whole code point: in UTF-16 a character above U+FFFF would be seen as two
    // surrogates and its category missed.
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString VHExchangeTree::importedFileName(const QString &name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        if (!isInvisibleControl(c))
            cleaned.append(QString::fromUcs4(&c, 1));
    }
    // Tested after the removal: a zero-width space between two dots would otherwise hide a ".."
    // from this comparison.
    if (cleaned == u"." || cleaned == u"..")
        return {};
    return cleaned;
}

QString VHExchangeTree::printableName(const QString &name)
{
    QString shown;
    for (const char32_t c : name.toUcs4()) {
        if (isInvisibleControl(c))
            shown += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            shown.append(QString::fromUcs4(&c, 1));
    }
    return shown;
}
