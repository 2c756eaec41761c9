// The attachment view: order and size texts, imports with their Skip/Stop
// question (never asked while the store is locked), the receiving item that
// cannot change under an import, exports that never overwrite, thumbnails, and
// drops.
#include "AccessibleEvents.h"
#include "AccessibleTree.h"
#include "Defaults.h"
#include "FolderOfType.h"
#include "PaneServices.h"
#include "StoreTestSupport.h"
#include "VHAttachmentStore.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHFileListModel.h"
#include "VHFilePresenter.h"
#include "VHFilePreviewContent.h"
#include "VHFilePreviewWindow.h"
#include "VHFileRow.h"
#include "VHFileSizeFormatter.h"
#include "VHFileView.h"
#include "VHImageBrowserView.h"
#include "VHSettingsKeys.h"
#include "VHThumbnailCache.h"
#include "VHTypes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QThreadPool>
#include <QTreeView>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>

namespace {

const QString password = QStringLiteral("pw for attachments");

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A PDF of `pages` pages, each with its number written large.
QByteArray pdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignCenter, QString::number(page + 1));
    }
    painter.end();
    return bytes;
}

QByteArray png(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

VHFileRow row(const char *title, std::optional<quint64> size, qint64 created, qint64 modified)
{
    VHFileRow r;
    r.uuid = s(title);
    r.title = s(title);
    r.fileSize = size;
    r.dateCreated = created;
    r.dateModified = modified;
    return r;
}

QStringList titles(const VHFileRowList &rows)
{
    QStringList out;
    for (const VHFileRow &r : rows)
        out.append(r.title);
    return out;
}

// ---------------------------------------------------------------------------
// Pure tables

TEST(FileSizeText, ListAndProgressTexts)
{
    struct Case
    {
        std::optional<quint64> bytes;
        const char *list;
        const char *progress;
    };
    const Case cases[] = {
        {std::nullopt, "--", nullptr},
        {0, "Zero KB", "Zero KB"},
        {1, "1 byte", "1 byte"},
        {2, "2 bytes", "2 bytes"},
        {999, "999 bytes", "999 bytes"},
        {1000, "1.0 KB", "1.0 KB"},
        {999999, "1000.0 KB", "1000.0 KB"}, // stays in the kilobyte row
        {1500000, "1.5 MB", "1.50 MB"},
        {999999999, "1000.0 MB", "1000.00 MB"},
        {1000000000, "1.0 GB", "1.00 GB"},
        {2500000000000ULL, "2.5 TB", "2.50 TB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(VHFileSizeFormatter::stringForObjectValue(c.bytes), s(c.list));
        if (c.progress) {
            EXPECT_EQ(VHFileSizeFormatter::formatFileSize(*c.bytes), s(c.progress));
        }
    }
}

TEST(FileRowSort, EveryKeyBothWaysTiesKeepTheirOrder)
{
    // b and B tie on title; c and a tie on creation; "none" has no size.
    const VHFileRowList rows = {row("b", 30, 5, 9), row("c", 10, 1, 7), row("a", 20, 1, 8), row("B", std::nullopt, 9, 6)};
    struct Case
    {
        qint64 stored; // as the settings hold it
        bool descending;
        QStringList expected;
    };
    const Case cases[] = {
        {0, false, {s("b"), s("c"), s("a"), s("B")}}, // never chosen: the stored order
        {99, true, {s("b"), s("c"), s("a"), s("B")}},
        {1, false, {s("a"), s("b"), s("B"), s("c")}},
        {1, true, {s("c"), s("b"), s("B"), s("a")}},
        {11, false, {s("c"), s("a"), s("b"), s("B")}},
        {11, true, {s("B"), s("b"), s("c"), s("a")}},
        {12, false, {s("B"), s("c"), s("a"), s("b")}},
        {12, true, {s("b"), s("a"), s("c"), s("B")}},
        {21, false, {s("B"), s("c"), s("a"), s("b")}}, // absent size counts 0
        {21, true, {s("b"), s("a"), s("c"), s("B")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.stored).arg(c.descending).toStdString());
        VHFileRowList sorted = rows;
        VHFileRow::sort(sorted, vhSortKeyFromStored(c.stored), c.descending);
        EXPECT_EQ(titles(sorted), c.expected);
    }
}

TEST(Thumbnail, GeometryFitsTheCellWithItsMargins)
{
    struct Case
    {
        QSize source;
        QSize cell;
        std::optional<QRect> expected;
    };
    const Case cases[] = {
        {{4000, 3000}, {160, 140}, QRect(4, 10, 151, 113)},    // width-bound (the ratio in single precision)
        {{3000, 4000}, {160, 140}, QRect(35, 10, 90, 120)},    // height-bound
        {{100, 100}, {160, 140}, QRect(19, 10, 121, 121)},     // small pictures grow
        {{10000, 10}, {160, 140}, QRect(5, 10, 150, 1)},       // rounds up to 1: too thin
        {{1, 1}, {0, 140}, std::nullopt},                       // no cell
        {{0, 0}, {160, 140}, std::nullopt},                     // no picture
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.source.width()).arg(c.source.height()).toStdString());
        const std::optional<QRect> got = VHThumbnailCache::thumbnailRect(c.source, c.cell);
        if (c.expected && c.expected->height() > 1) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, *c.expected);
        } else {
            EXPECT_FALSE(got.has_value());
        }
    }
    // The rendered thumbnail is cell-sized with the picture where the geometry says.
    const QImage thumb = VHThumbnailCache::render(png(400, 300, Qt::blue), {160, 140});
    ASSERT_EQ(thumb.size(), QSize(160, 140));
    EXPECT_EQ(QColor(thumb.pixel(80, 60)), QColor(Qt::blue));
    EXPECT_EQ(qAlpha(thumb.pixel(80, 135)), 0); // below the picture and its shadow
    EXPECT_TRUE(VHThumbnailCache::render("not a picture", {160, 140}).isNull());
}

TEST(FileDrops, WhatEachViewTakes)
{
    const QString dir = freshFolder(QStringLiteral("drops"));
    const QUrl photo = QUrl::fromLocalFile(dir + QStringLiteral("/photo.JPG"));
    const QUrl pdf = QUrl::fromLocalFile(dir + QStringLiteral("/paper.pdf"));
    const QUrl folder = QUrl::fromLocalFile(dir);
    const QUrl web(QStringLiteral("https://example.com/a.png"));
    struct Case
    {
        QList<QUrl> urls;
        bool imageMode;
        int expected;
    };
    const Case cases[] = {
        {{photo, pdf}, false, 2},
        {{photo, pdf}, true, 1},   // the browser takes the pictures only
        {{pdf}, true, 0},          // no picture: refused
        {{folder}, false, 1},      // the import leaves folders out later
        {{web}, false, 0},         // not a local file
        {{}, false, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VHFilePresenter::droppedFiles(c.urls, c.imageMode).size(), c.expected);
}

TEST(FilePreviewContent, DecodedInMemory)
{
    const VHFilePreviewContent picture =
        VHFilePreviewContent::decode(s("U"), s("p.png"), png(3000, 1000), QSize(1600, 1200));
    EXPECT_EQ(picture.kind, VHFilePreviewContent::Kind::Image);
    EXPECT_EQ(picture.image.size(), QSize(1600, 533)); // decoded straight to the shown size
    EXPECT_EQ(VHFilePreviewContent::decode(s("U"), s("notes.txt"), QByteArray("hello\n"), {}).text, s("hello\n"));
    EXPECT_EQ(VHFilePreviewContent::decode(s("U"), s("blob.bin"), QByteArray("\x00\x01\x02", 3), {}).kind,
              VHFilePreviewContent::Kind::Nothing);
    EXPECT_FALSE(VHFilePreviewContent::decode(s("U"), s("gone.txt"), std::nullopt, {}).loaded);
    // Every file read has a kind, one the MIME database does not know too
    // (its comment for that one is the bare word "unknown").
    const QString plainText = QMimeDatabase().mimeTypeForName(s("text/plain")).comment();
    for (const char *name : {"blob.bin", "blob", "blob.qqq"}) {
        EXPECT_EQ(VHFilePreviewContent::decode(s("U"), s(name), QByteArray("\x00\x01\x02\xff", 4), {}).kindName,
                  s("Binary data"))
            << name;
    }
    EXPECT_EQ(VHFilePreviewContent::decode(s("U"), s("notes.qqq"), QByteArray("hello\n"), {}).kindName, plainText);
    // A PDF is opened for the window's document view, whatever its name.
    const QByteArray document = pdf(2);
    for (const char *name : {"report.pdf", "report", "report.png"}) {
        const VHFilePreviewContent shown = VHFilePreviewContent::decode(s("U"), s(name), document, {});
        EXPECT_EQ(shown.kind, VHFilePreviewContent::Kind::Pdf) << name;
        ASSERT_TRUE(shown.pdf) << name;
        EXPECT_EQ(shown.pdf->pageCount(), 2) << name;
    }
    // A file named .pdf that is none, or a damaged one, is not shown as one.
    const VHFilePreviewContent fake =
        VHFilePreviewContent::decode(s("U"), s("fake.pdf"), QByteArray("\x00\x01\x02 no pdf", 10), {});
    EXPECT_EQ(fake.kind, VHFilePreviewContent::Kind::Nothing);
    EXPECT_EQ(fake.pdfProblem, VHFilePreviewContent::PdfProblem::None);
    const VHFilePreviewContent damaged =
        VHFilePreviewContent::decode(s("U"), s("damaged.pdf"), document.left(document.size() / 3), {});
    EXPECT_EQ(damaged.kind, VHFilePreviewContent::Kind::Nothing);
    EXPECT_EQ(damaged.pdfProblem, VHFilePreviewContent::PdfProblem::Damaged);
    EXPECT_FALSE(damaged.pdf);
}

// A file that cannot be added or saved says why first where the system's error
// names a reason the user can act on; only a failure without one keeps the
// plain "cannot be encrypted".
TEST(FileTransferFailure, TheQuestionLeadsWithTheSystemsReason)
{
    using Kind = VHFileTransfer::Kind;
    using End = VHFileTransfer::End;
    const auto posix = [](int code) { return VHError::posix(code, QString::fromLocal8Bit(std::strerror(code))); };
    const struct
    {
        Kind kind;
        VHError error;
        End end;
        const char *message;
    } cases[] = {
        {Kind::Import, posix(ENOSPC), End::Destination, "The disk is full. The item \"a.bin\" cannot be added."},
        {Kind::Import, posix(EDQUOT), End::Unknown, "The disk is full. The item \"a.bin\" cannot be added."},
        {Kind::Import, posix(EFBIG), End::Destination,
         "The item \"a.bin\" is too large for the disk that holds the database."},
        {Kind::Import, posix(EROFS), End::Destination,
         "The database is on a read-only disk. The item \"a.bin\" cannot be added."},
        {Kind::Import, posix(EACCES), End::Destination,
         "You do not have permission to write to the database. The item \"a.bin\" cannot be added."},
        {Kind::Import, posix(EACCES), End::Source, "The file \"a.bin\" cannot be read."},
        {Kind::Import, posix(ENOENT), End::Source, "The file \"a.bin\" cannot be read."},
        {Kind::Import, posix(EIO), End::Destination, "The item \"a.bin\" cannot be encrypted."},
        // Not the system's error: code 28 is no full disk here.
        {Kind::Import, VHError::crypto(ENOSPC, s("Cipher failure")), End::Destination,
         "The item \"a.bin\" cannot be encrypted."},
        {Kind::Export, posix(ENOSPC), End::Unknown, "The disk is full. The item \"a.bin\" cannot be saved."},
        {Kind::Export, posix(EACCES), End::Destination,
         "You do not have permission to write to the chosen folder. The item \"a.bin\" cannot be saved."},
        // A refusal that is not the chosen folder's (the body could not be read).
        {Kind::Export, posix(EACCES), End::Unknown, "The item \"a.bin\" cannot be encrypted."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error.toString().toStdString());
        const VHFileTransfer::Failure failure{s("a.bin"), c.error.description, c.error, c.end};
        EXPECT_EQ(VHFilePresenter::failureMessage(c.kind, failure).toStdString(), c.message);
    }
}

// ---------------------------------------------------------------------------
// With a store

class FileView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("files"));
        sources = folder + QStringLiteral("/sources");
        QDir().mkpath(sources);
        store = std::make_unique<TestStore>(folder);
        ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(password));
        defaults = std::make_unique<Defaults>(folder + QStringLiteral("/settings.ini"));
        pictures = folderOfType(*store->database, VHFolderTypePictures);
        documents = folderOfType(*store->database, VHFolderTypeDocuments);
        album = saved(s("Holiday"), VHItemTypeImages, pictures);
        files = saved(s("Papers"), VHItemTypeFolder, documents);
    }

    void TearDown() override
    {
        view.reset();
        pool.waitForDone();
    }

    VHItemPtr saved(const QString &title, qint64 type, const VHItemPtr &parent)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, type);
        item->setParentItem(parent);
        EXPECT_TRUE(store->database->saveItem(item));
        return item;
    }

    QString source(const QString &name, const QByteArray &bytes)
    {
        const QString path = sources + u'/' + name;
        writeFile(path, bytes);
        return path;
    }

    QString fifo(const QString &name)
    {
        const QString path = sources + u'/' + name;
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }

    // Attachments of an item as the store holds them, by title.
    QStringList stored(const VHItemPtr &item)
    {
        std::lock_guard locked(*store->database);
        QStringList out;
        if (const VHItemPtr record = store->database->itemWithUID(item->uuid())) {
            for (const VHItemPtr &child : record->childItems())
                out.append(child->title());
        }
        return out;
    }

    VHFileView &show(const VHItemPtr &item)
    {
        view = std::make_unique<VHFileView>(*store->database, defaults.get(), pool);
        view->view()->resize(700, 500);
        view->view()->show();
        view->changeItem(item);
        EXPECT_TRUE(waitFor([&] { return !view->presenter()->isLoading(); }));
        return *view;
    }

    bool waitIdle()
    {
        return waitFor([&] { return !view->presenter()->isTransferring(); }, 20000);
    }

    // Whether another thread can take the store's lock within a second.
    bool storeLockIsFree()
    {
        auto taken = std::async(std::launch::async, [&] {
            store->database->lock();
            store->database->unlock();
        });
        return taken.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    }

    QString folder;
    QString sources;
    std::unique_ptr<TestStore> store;
    std::unique_ptr<Defaults> defaults;
    VHItemPtr pictures, documents, album, files;
    QThreadPool pool;
    std::unique_ptr<VHFileView> view;
};

TEST_F(FileView, ModeFollowsTheTypeAndSortingIsRememberedPerMode)
{
    show(files);
    EXPECT_FALSE(view->presenter()->imageMode());
    EXPECT_EQ(view->activeView(), static_cast<QAbstractItemView *>(view->listView()));
    view->sortBy(VHSortKey::Size);
    view->setSortDescending(true);
    view->sortBy(VHSortKey::Size); // the same key keeps the direction
    EXPECT_TRUE(view->presenter()->sortDescending());
    view->sortBy(VHSortKey::Title); // another key starts ascending
    EXPECT_FALSE(view->presenter()->sortDescending());
    EXPECT_EQ(defaults->integerValue(VHSettingsKeys::FileViewSorting), qint64(VHSortKey::Title));
    EXPECT_FALSE(defaults->isStored(VHSettingsKeys::ImageViewSorting));

    view->changeItem(album);
    EXPECT_TRUE(view->presenter()->imageMode());
    EXPECT_EQ(view->presenter()->sorting(), VHSortKey::None); // the browser's own, never written
    view->changeItem(nullptr);
    EXPECT_TRUE(view->presenter()->imageMode()); // nothing shown: an empty browser
    EXPECT_TRUE(view->presenter()->rows().isEmpty());
}

TEST_F(FileView, SelectionStaysOnItsAttachmentThroughSortsAndRefills)
{
    show(files);
    ASSERT_TRUE(view->presenter()->importFiles(
        {source(s("b.txt"), "bb"), source(s("c.txt"), "c"), source(s("a.txt"), "aaa")}));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 3; }));
    const auto uuidOf = [&](const char *title) {
        for (const VHFileRow &r : view->presenter()->rows()) {
            if (r.title == s(title))
                return r.uuid;
        }
        return QString();
    };
    const QString b = uuidOf("b.txt");
    QTreeView *list = view->listView();
    list->setCurrentIndex(view->model()->index(view->model()->rowOf(b), 0));
    ASSERT_EQ(view->selectedItems(), QStringList{b});
    const auto stillOnB = [&] {
        EXPECT_EQ(view->selectedItems(), QStringList{b});
        EXPECT_EQ(view->model()->uuidAt(list->currentIndex().row()), b);
    };
    view->sortBy(VHSortKey::Size);
    ASSERT_EQ(titles(view->presenter()->rows()), (QStringList{s("c.txt"), s("b.txt"), s("a.txt")}));
    stillOnB();
    view->setSortDescending(true);
    stillOnB();
    view->sortBy(VHSortKey::Title);
    stillOnB();
    // A refill that brings a new attachment in front of it.
    ASSERT_TRUE(view->presenter()->importFiles({source(s("0.txt"), "0")}));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 4; }));
    stillOnB();
}

TEST_F(FileView, ImportMixSkipsTheFifoAndNeverAsksUnderTheLock)
{
    QDir().mkpath(sources + QStringLiteral("/sub"));
    const QStringList paths = {source(s("a.txt"), "alpha"), sources + QStringLiteral("/sub"),
                               source(s("empty.txt"), QByteArray()), fifo(s("pipe")),
                               source(s("b.txt"), QByteArray(300000, 'b'))};
    show(files);
    QSignalSpy asked(view->presenter(), &VHFilePresenter::transferFailed);
    ASSERT_TRUE(view->presenter()->importFiles(paths));
    ASSERT_TRUE(waitFor([&] { return view->question() != nullptr; }));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().at(0).toString(), s("pipe"));
    EXPECT_TRUE(storeLockIsFree()); // the worker waits without the store's lock
    EXPECT_EQ(view->presenter()->progress().itemsToDo, 4u); // the folder is left out
    view->question()->findChild<QPushButton *>(s("skipButton"))->click();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 3; }));
    EXPECT_EQ(stored(files), (QStringList{s("a.txt"), s("empty.txt"), s("b.txt")}));

    std::lock_guard locked(*store->database);
    for (const VHItemPtr &child : store->database->itemWithUID(files->uuid())->childItems()) {
        const QJsonValue size = child->dataValue(s("fileSize"));
        if (child->title() == s("empty.txt"))
            EXPECT_TRUE(size.isUndefined()); // an empty file has no size entry
        else
            EXPECT_EQ(size.toDouble(), child->title() == s("a.txt") ? 5 : 300000);
        EXPECT_EQ(child->dataValue(s("fileOrigin")).toString(), sources);
    }
}

TEST_F(FileView, StopEndsTheImportAndKeepsWhatWasDone)
{
    const QStringList paths = {source(s("first.txt"), "1"), fifo(s("pipe")), source(s("third.txt"), "3")};
    show(files);
    ASSERT_TRUE(view->presenter()->importFiles(paths));
    ASSERT_TRUE(waitFor([&] { return view->question() != nullptr; }));
    view->question()->findChild<QPushButton *>(s("stopTransferButton"))->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(stored(files), QStringList{s("first.txt")});
    EXPECT_FALSE(view->progressPanel()->isVisible());

    // A transfer after a stopped one runs to the end.
    QSignalSpy finished(view->presenter(), &VHFilePresenter::transferFinished);
    ASSERT_TRUE(view->presenter()->importFiles({source(s("fourth.txt"), "4")}));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(stored(files), (QStringList{s("first.txt"), s("fourth.txt")}));
    EXPECT_FALSE(finished.first().at(0).value<VHFileTransfer::Result>().stopped);
}

TEST_F(FileView, ProgressIsPolledNotPostedPerChunk)
{
    const QString big = source(s("big.bin"), QByteArray(48 << 20, 'x')); // 384 chunks
    show(files);
    QSignalSpy progress(view->presenter(), &VHFilePresenter::progressChanged);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(view->presenter()->importFiles({big}));
    ASSERT_TRUE(waitIdle());
    const qint64 polls = clock.elapsed() / VHFilePresenter::progressPollMs;
    EXPECT_LE(progress.size(), polls + 3);
    EXPECT_EQ(view->presenter()->progress().bytesDone, quint64(48 << 20));
}

TEST_F(FileView, DestroyedViewLetsTheImportFinishIntoItsItem)
{
    const QStringList paths = {fifo(s("pipe")), source(s("kept.txt"), "kept")};
    show(album);
    ASSERT_TRUE(view->presenter()->importFiles(paths));
    ASSERT_TRUE(waitFor([&] { return view->question() != nullptr; }));
    // Another selection: the view goes while its question is open.
    view.reset();
    auto other = std::make_unique<VHFileView>(*store->database, defaults.get(), pool);
    other->changeItem(files);
    pool.waitForDone();
    EXPECT_EQ(stored(album), QStringList{s("kept.txt")}); // the question's default: skip
    EXPECT_TRUE(stored(files).isEmpty());
}

TEST_F(FileView, ReceiverDeletedMidImportFilesNothingElsewhere)
{
    const QStringList paths = {fifo(s("pipe")), source(s("late.txt"), "late")};
    show(album);
    QSignalSpy finished(view->presenter(), &VHFilePresenter::transferFinished);
    ASSERT_TRUE(view->presenter()->importFiles(paths));
    ASSERT_TRUE(waitFor([&] { return view->question() != nullptr; }));
    ASSERT_TRUE(store->database->deleteItems({album}));
    view->question()->findChild<QPushButton *>(s("skipButton"))->click();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().at(0).value<VHFileTransfer::Result>().error.isEmpty());
    std::lock_guard locked(*store->database);
    for (const VHItemPtr &f : store->database->folderItems()) {
        for (const VHItemPtr &item : f->childItems()) {
            for (const VHItemPtr &child : item->childItems())
                EXPECT_NE(child->title(), s("late.txt"));
        }
    }
    EXPECT_FALSE(QDir(store->package()).entryList(QDir::Files | QDir::Hidden, QDir::Name).contains(s("late.txt")));
}

TEST_F(FileView, ExportsNeverReplaceAndWriteOnlyTheBaseName)
{
    show(files);
    ASSERT_TRUE(view->presenter()->importFiles({source(s("a.txt"), "new contents")}));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 1; }));
    const QString uuid = view->presenter()->rows().first().uuid;
    {
        // A record whose stored name tries to leave the folder.
        std::lock_guard locked(*store->database);
        const VHItemPtr record = store->database->recordWithUID(uuid);
        record->setDataValue(s("fileName"), s("../../a.txt"));
    }
    const QString out = folder + QStringLiteral("/out");
    QDir().mkpath(out);
    writeFile(out + QStringLiteral("/a.txt"), "the user's own");
    QSignalSpy finished(view->presenter(), &VHFilePresenter::transferFinished);
    ASSERT_TRUE(view->presenter()->exportFiles({uuid}, out));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(view->presenter()->exportFiles({uuid}, out));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{s("a 2.txt"), s("a 3.txt"), s("a.txt")}));
    QFile own(out + QStringLiteral("/a.txt"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), QByteArray("the user's own"));
    QFile copy(out + QStringLiteral("/a 2.txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("new contents"));
    EXPECT_TRUE(QDir(folder).entryList({s("a*.txt")}, QDir::Files).isEmpty()); // nothing above the folder
}

TEST_F(FileView, FailedExportAsksAndLeavesNoPartialFile)
{
    show(files);
    ASSERT_TRUE(view->presenter()->importFiles({source(s("doc.txt"), QByteArray(400000, 'd'))}));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 1; }));
    const QString out = folder + QStringLiteral("/full");
    QDir().mkpath(out);
    {
        // Writes beyond 64 KiB fail: the copy breaks off after its first chunk.
        ScopedLimit small(RLIMIT_FSIZE, 65536);
        ASSERT_TRUE(view->presenter()->exportFiles({view->presenter()->rows().first().uuid}, out));
        ASSERT_TRUE(waitFor([&] { return view->question() != nullptr; }));
        EXPECT_TRUE(view->question()->accessibleName().contains(s("doc.txt")));
        view->question()->findChild<QPushButton *>(s("skipButton"))->click();
        ASSERT_TRUE(waitIdle());
    }
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

namespace {

// Every file under a folder with its contents, hidden ones too.
QHash<QString, QByteArray> filesUnder(const QString &folder)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
    }
    return files;
}

// Every folder under `folder`, and it, without write permission, or back.
void setFoldersWritable(const QString &folder, bool writable)
{
    QStringList folders{folder};
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next());
    for (const QString &path : std::as_const(folders))
        ::chmod(QFile::encodeName(path).constData(), writable ? 0700 : 0500);
}

} // namespace

// Adding a file into a database that may not be written (a folder without
// write permission, a disk that takes no more): the question says so first,
// in the system's words below, and neither the package nor the item keeps
// anything of the file.
TEST_F(FileView, AFileThatCannotBeAddedSaysWhyFirstAndLeavesTheItemAsItWas)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into folders without write permission; run as an ordinary user";
    show(files);
    const QString doc = source(s("doc.txt"), QByteArray(400000, 'd'));
    const QString package = store->package();
    const QString secret = source(s("secret.txt"), "not yours");
    ::chmod(QFile::encodeName(secret).constData(), 0);
    enum class Fault { ReadOnlyPackage, FileSizeLimit, UnreadableFile };
    const struct
    {
        const char *name;
        Fault fault;
        int code;
        const char *message;
    } cases[] = {
        {"read-only package", Fault::ReadOnlyPackage, EACCES,
         "You do not have permission to write to the database. The item \"doc.txt\" cannot be added."},
        // Writes beyond 64 KiB fail, as on a disk that takes no larger file.
        {"file size limit", Fault::FileSizeLimit, EFBIG,
         "The item \"doc.txt\" is too large for the disk that holds the database."},
        // Not the database's fault at all.
        {"unreadable file", Fault::UnreadableFile, EACCES, "The file \"secret.txt\" cannot be read."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QHash<QString, QByteArray> before = filesUnder(package);
        {
            std::optional<ScopedLimit> small;
            if (c.fault == Fault::ReadOnlyPackage)
                setFoldersWritable(package, false);
            else if (c.fault == Fault::FileSizeLimit)
                small.emplace(RLIMIT_FSIZE, 65536);
            ASSERT_TRUE(view->presenter()->importFiles({c.fault == Fault::UnreadableFile ? secret : doc}));
            const bool asked = waitFor([&] { return view->question() != nullptr; });
            setFoldersWritable(package, true);
            ASSERT_TRUE(asked);
            EXPECT_EQ(view->question()->accessibleName().toStdString(), c.message);
            EXPECT_EQ(view->question()->informativeText(), QString::fromLocal8Bit(std::strerror(c.code)));
            view->question()->findChild<QPushButton *>(s("skipButton"))->click();
            ASSERT_TRUE(waitIdle());
        }
        EXPECT_EQ(filesUnder(package), before);
        EXPECT_TRUE(stored(files).isEmpty());
        EXPECT_TRUE(view->presenter()->rows().isEmpty());
    }
    // The same file goes in once the database takes it.
    ASSERT_TRUE(view->presenter()->importFiles({doc}));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(stored(files), QStringList{s("doc.txt")});
}

TEST_F(FileView, ThumbnailsLoadEachBodyOnceAndUpdateOneCellEach)
{
    const QStringList paths = {source(s("1.png"), png(400, 300)), source(s("2.png"), png(300, 400)),
                               source(s("3.png"), png(50, 50)), source(s("broken.png"), "no picture")};
    show(album);
    std::mutex mutex;
    QHash<QString, int> loads;
    VHFilePresenter::BodyLoader real = [this](const QString &uuid) -> std::optional<QByteArray> {
        VHItemPtr record;
        {
            std::lock_guard locked(*store->database);
            record = store->database->recordWithUID(uuid);
        }
        return VHAttachmentStore(*store->database).loadDataForItem(record);
    };
    view->presenter()->setBodyLoader([&, real](const QString &uuid) {
        {
            std::lock_guard locked(mutex);
            ++loads[uuid];
        }
        return real(uuid);
    });
    // The cells paint while the files go in, so a thumbnail may be finished
    // before the last file is listed: the spy listens from the start.
    QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(view->presenter()->importFiles(paths));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 4; }));

    VHThumbnailCache *cache = view->presenter()->thumbnails();
    ASSERT_TRUE(waitFor([&] {
        view->imageBrowser()->viewport()->repaint();
        return cache->isIdle() && changed.size() == 4;
    }));
    // Refills and repaints ask again; nothing is decrypted twice, the broken one included.
    for (int i = 0; i < 3; ++i) {
        view->update();
        ASSERT_TRUE(waitFor([&] { return !view->presenter()->isLoading(); }));
        view->imageBrowser()->viewport()->repaint();
    }
    ASSERT_TRUE(waitFor([&] { return cache->isIdle(); }));
    std::lock_guard locked(mutex);
    EXPECT_EQ(loads.size(), 4);
    for (int count : std::as_const(loads))
        EXPECT_EQ(count, 1);
    for (const QList<QVariant> &signal : std::as_const(changed)) {
        const QModelIndex from = signal.at(0).toModelIndex();
        const QModelIndex to = signal.at(1).toModelIndex();
        EXPECT_EQ(from, to); // one cell per thumbnail, not the whole view
    }
    int ready = 0;
    for (const VHFileRow &r : view->presenter()->rows())
        ready += cache->thumbnail(r.uuid).isNull() ? 0 : 1;
    EXPECT_EQ(ready, 3);
    EXPECT_EQ(cache->thumbnail(view->presenter()->rows().first().uuid).size(), cache->cellSize());
}

TEST_F(FileView, OnlyVisibleCellsAskForThumbnails)
{
    QStringList paths;
    for (int i = 0; i < 40; ++i)
        paths.append(source(QStringLiteral("p%1.png").arg(i, 2, 10, QChar(u'0')), png(64, 48)));
    show(album);
    view->view()->resize(400, 300);
    std::atomic<int> loads{0};
    view->presenter()->setBodyLoader([&](const QString &) -> std::optional<QByteArray> {
        ++loads;
        return png(64, 48);
    });
    ASSERT_TRUE(view->presenter()->importFiles(paths));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 40; }));
    ASSERT_TRUE(waitFor([&] {
        view->imageBrowser()->viewport()->repaint();
        return loads.load() > 0 && view->presenter()->thumbnails()->isIdle();
    }));
    EXPECT_LT(loads.load(), 20);
}

TEST_F(FileView, RenameKeepsTheFileNameAndDeleteAsksFirst)
{
    show(files);
    ASSERT_TRUE(view->presenter()->importFiles({source(s("scan.pdf"), "%PDF-1.4"), source(s("b.txt"), "b")}));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 2; }));
    QAbstractItemModel *model = view->model();
    ASSERT_TRUE(model->setData(model->index(0, 0), s("Tax return")));
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().first().title == s("Tax return"); }));
    EXPECT_EQ(view->presenter()->rows().first().fileName, s("scan.pdf"));

    // The context menu of a row that is not selected acts on that row alone.
    view->listView()->selectionModel()->select(model->index(1, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu *menu = view->contextMenuFor(0);
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions().first()->text(), s("Quick Look \"Tax return\""));
    EXPECT_EQ(menu->actions().at(1)->text(), s("Rename"));
    view->listView()->selectAll();
    EXPECT_EQ(view->contextMenuFor(0)->actions().first()->text(), s("Quick Look 2 items"));
    view->listView()->clearSelection();
    EXPECT_TRUE(view->contextMenuFor(-1)->actions().isEmpty());

    view->listView()->selectAll();
    view->deleteItems();
    ASSERT_NE(view->question(), nullptr);
    EXPECT_EQ(view->question()->accessibleName(), s("Are you sure you want to permanently delete the 2 items?"));
    view->question()->findChild<QPushButton *>(s("deleteButton"))->click();
    ASSERT_TRUE(waitFor([&] { return stored(files).isEmpty() && view->presenter()->rows().isEmpty(); }));
}

// In an album, F2 and the picture's context menu edit its title under it, in a
// named editor, and the arrows' focus names the picture the keyboard is on.
TEST_F(FileView, APictureIsRenamedWithTheKeyboardOrItsMenuAndTheFocusNamesIt)
{
    show(album);
    QApplication::setActiveWindow(view->view());
    ASSERT_TRUE(
        view->presenter()->importFiles({ source(s("a.png"), png(40, 30)), source(s("b.png"), png(30, 40)) }));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 2; }));
    auto *browser = qobject_cast<VHImageBrowserView *>(view->imageBrowser());
    ASSERT_TRUE(browser);
    browser->setFocus();
    QTest::keyClick(browser, Qt::Key_Home);
    QTest::keyClick(browser, Qt::Key_Right);
    ASSERT_EQ(browser->currentIndex().row(), 1);
    // The child the focus event names is the picture's shown cell, for each picture.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(browser);
    for (int row = 0; row < 2; ++row) {
        QAccessibleInterface *cell = list->child(browser->accessibleChild(view->model()->index(row, 0)));
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->text(QAccessible::Name), view->presenter()->rows().at(row).title) << row;
        EXPECT_FALSE(cell->state().invisible) << row;
    }

    const QString second = view->presenter()->rows().at(1).uuid;
    EXPECT_TRUE(view->canRenameAttachment());
    QTest::keyClick(browser, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->objectName(), s("attachmentNameEditor"));
    EXPECT_EQ(editor->accessibleName(), s("Attachment Name"));
    EXPECT_TRUE(browser->visualRect(browser->currentIndex()).contains(editor->geometry().center()));
    editor->selectAll();
    QTest::keyClicks(editor, s("Sunset"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        const qsizetype at = view->presenter()->indexOf(second);
        return at >= 0 && view->presenter()->rows().at(at).title == s("Sunset");
    }));
    EXPECT_EQ(view->presenter()->rows().at(view->presenter()->indexOf(second)).fileName, s("b.png"));
    EXPECT_TRUE(stored(album).contains(s("Sunset")));

    // The menu of the other picture renames that one.
    const QString first = view->presenter()->rows().at(view->model()->rowOf(second) == 0 ? 1 : 0).uuid;
    QMenu *menu = view->contextMenuFor(view->model()->rowOf(first));
    QAction *rename = menu->findChild<QAction *>(s("renameAction"));
    ASSERT_TRUE(rename);
    rename->trigger();
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    EXPECT_EQ(browser->currentIndex().row(), view->model()->rowOf(first));
    EXPECT_EQ(editor->text(), s("a.png"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), browser);
}

// The list's dates read as the detail pane's do: the short date and time of
// the locale, without the seconds Qt's C locale puts in its short time.
TEST_F(FileView, DatesShowTheShortDateAndTime)
{
    show(files);
    ASSERT_TRUE(view->presenter()->importFiles({source(s("a.txt"), "a")}));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 1; }));
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    const QString modified = view->model()->index(0, VHFileListModel::ModifiedColumn).data().toString();
    QLocale::setDefault(saved);
    static const QRegularExpression shortStyle(s("^\\d+/\\d+/\\d\\d, \\d+:\\d\\d [AP]M$"));
    EXPECT_TRUE(shortStyle.match(modified).hasMatch()) << modified.toStdString();
}

TEST_F(FileView, DragsOutDecryptOnlyWhenAskedAndCleanUp)
{
    QDir().mkpath(sources + QStringLiteral("/other"));
    writeFile(sources + QStringLiteral("/other/same.txt"), "second");
    show(files);
    ASSERT_TRUE(view->presenter()->importFiles({source(s("same.txt"), "first"), sources + QStringLiteral("/other/same.txt")}));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 2; }));
    QModelIndexList both = {view->model()->index(0, 0), view->model()->index(1, 0)};
    std::unique_ptr<QMimeData> drag(view->model()->mimeData(both));
    ASSERT_TRUE(drag);
    EXPECT_TRUE(drag->hasUrls());
    ASSERT_EQ(view->dragFolders().size(), 1);
    const QString scratch = view->dragFolders().first();
    EXPECT_FALSE(QFileInfo::exists(scratch)); // nothing decrypted before the drop asks
    const QList<QUrl> urls = drag->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_NE(urls.at(0), urls.at(1)); // one name, two files
    QStringList contents;
    for (const QUrl &url : urls) {
        EXPECT_TRUE(url.toLocalFile().startsWith(scratch + u'/'));
        QFile file(url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents.append(QString::fromUtf8(file.readAll()));
    }
    contents.sort();
    EXPECT_EQ(contents, (QStringList{s("first"), s("second")}));
    EXPECT_EQ(QFileInfo(scratch).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    view.reset();
    EXPECT_FALSE(QFileInfo::exists(scratch));
}

TEST_F(FileView, TrashedOrNewItemsTakeNoFiles)
{
    show(files);
    EXPECT_TRUE(view->presenter()->acceptsDrops());
    auto *add = view->view()->findChild<QPushButton *>(s("fileAddButton"));
    auto *look = view->view()->findChild<QPushButton *>(s("fileQuicklookButton"));
    EXPECT_TRUE(add->isVisible());
    files->setDateTrashed(VHItem::now());
    view->changeItem(files);
    EXPECT_FALSE(view->presenter()->acceptsDrops());
    EXPECT_FALSE(add->isVisible());
    EXPECT_FALSE(look->isVisible());
    VHItemPtr fresh = VHItem::itemWithTitle(s("New album"), VHItemTypeImages);
    fresh->setNewItem(true);
    view->changeItem(fresh);
    EXPECT_FALSE(view->presenter()->acceptsDrops());
    EXPECT_FALSE(view->presenter()->importFiles({source(s("x.png"), png(4, 4))}));
}

TEST_F(FileView, BodiesTooLargeToHoldAreNeitherPreviewedNorThumbnailed)
{
    show(album);
    ASSERT_TRUE(view->presenter()->importFiles({source(s("huge.png"), png(40, 30)), source(s("small.png"), png(40, 30))}));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 2; }));
    {
        // A record that says its body is 3 GB: decrypting it whole into memory
        // (twice over, encrypted and plain) would exhaust it.
        std::lock_guard locked(*store->database);
        for (const VHItemPtr &child : store->database->itemWithUID(album->uuid())->childItems()) {
            if (child->title() == s("huge.png"))
                child->setDataValue(s("fileSize"), 3e9);
        }
    }
    view->update();
    ASSERT_TRUE(waitFor([&] { return !view->presenter()->isLoading(); }));
    view->changeZoom(200); // the thumbnails made so far go
    const QString huge = view->presenter()->rows().at(view->presenter()->rows().at(0).title == s("huge.png") ? 0 : 1).uuid;
    const QString small = view->presenter()->rows().at(view->presenter()->rows().at(0).uuid == huge ? 1 : 0).uuid;

    // The thumbnail of the large one fails without a read; the other one comes.
    VHThumbnailCache *cache = view->presenter()->thumbnails();
    ASSERT_TRUE(waitFor([&] {
        view->imageBrowser()->viewport()->repaint();
        return cache->hasFailed(huge) && !cache->thumbnail(small).isNull();
    }));

    std::atomic<int> loads{0};
    view->presenter()->setBodyLoader([&](const QString &) -> std::optional<QByteArray> {
        ++loads;
        return png(40, 30);
    });
    QSignalSpy ready(view->presenter(), &VHFilePresenter::previewReady);
    view->presenter()->loadPreview(huge, VHFilePreviewWindow::maxImageSize());
    ASSERT_TRUE(ready.wait(5000));
    const auto content = ready.first().at(0).value<VHFilePreviewContent>();
    EXPECT_TRUE(content.tooLarge);
    EXPECT_EQ(content.size, 3000000000u);
    EXPECT_EQ(loads.load(), 0);
    view->presenter()->loadPreview(small, VHFilePreviewWindow::maxImageSize());
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_EQ(ready.last().at(0).value<VHFilePreviewContent>().kind, VHFilePreviewContent::Kind::Image);
    EXPECT_EQ(loads.load(), 1);
}

TEST_F(FileView, EveryControlIsNamedForTestsAndScreenReaders)
{
    show(files);
    ASSERT_TRUE(view->presenter()->importFiles({source(s("a.txt"), "a"), fifo(s("pipe"))}));
    ASSERT_TRUE(waitFor([&] { return view->question() != nullptr; })); // the failure question, on the sheet
    view->progressPanel()->open();
    const auto check = [](QWidget *root) {
        int controls = 0;
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *w : std::as_const(widgets)) {
            // Qt's own file dialogs, and the scroll bars and headers of scroll
            // areas, name themselves.
            bool inner = qobject_cast<QScrollBar *>(w) || qobject_cast<QHeaderView *>(w);
            for (QObject *up = w->parent(); up && !inner; up = up->parent())
                inner = qobject_cast<QFileDialog *>(up) != nullptr;
            const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractScrollArea *>(w)
                || qobject_cast<QAbstractSlider *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QMenu *>(w)
                || qobject_cast<QDialog *>(w);
            if (!control || inner)
                continue;
            ++controls;
            EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
        return controls;
    };
    view->listView()->selectAll();
    view->contextMenuFor(0);
    view->saveItems();
    EXPECT_GE(check(view->view()), 10);
    view->question()->findChild<QPushButton *>(s("skipButton"))->click();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 1; }));
    view->listView()->selectAll();
    view->deleteItems();
    ASSERT_NE(view->question(), nullptr);
    EXPECT_GE(check(view->question()), 3);
    view->question()->findChild<QPushButton *>(s("cancelButton"))->click();
}

TEST_F(FileView, KeyboardAloneRenamesPreviewsAndDeletes)
{
    show(files);
    QApplication::setActiveWindow(view->view());
    // Adding files from the add button: the button is off while they come
    // in, and the keyboard ends up in the list, not on another button.
    auto *add = view->view()->findChild<QPushButton *>(s("fileAddButton"));
    add->setFocus();
    ASSERT_TRUE(view->presenter()->importFiles({source(s("a.txt"), "first text"), source(s("b.txt"), "second text")}));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 2; }));
    auto *list = view->listView();
    EXPECT_EQ(QApplication::focusWidget(), list);
    auto *exportButton = view->view()->findChild<QPushButton *>(s("fileExportButton"));
    const auto press = [](int key) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key(key));
    };
    list->setFocus();
    EXPECT_FALSE(exportButton->isEnabled()); // nothing selected yet: nothing to export
    press(Qt::Key_Home);
    EXPECT_TRUE(exportButton->isEnabled());
    const QString first = view->presenter()->rows().first().uuid;

    // F2 renames in place; a blank typed in the name stays in the name.
    press(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, s("Tax return"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_N);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        const qsizetype at = view->presenter()->indexOf(first);
        return at >= 0 && view->presenter()->rows().at(at).title == s("Tax return");
    }));
    EXPECT_EQ(stored(files).count(s("Tax return")), 1);
    // The refill keeps the keyboard's place and the selection.
    EXPECT_EQ(list->currentIndex().row(), view->model()->rowOf(first));
    EXPECT_EQ(view->selectedItems(), QStringList{first});
    list->setFocus();

    // Space previews the keyboard's row, selected or not; the arrows move
    // through the attachments under it; Escape closes.
    VHFilePreviewWindow *preview = view->previewWindow();
    list->clearSelection();
    press(Qt::Key_Space);
    ASSERT_TRUE(preview->isVisible());
    ASSERT_TRUE(waitFor([&] { return preview->shownKind() == VHFilePreviewContent::Kind::Text; }));
    EXPECT_EQ(preview->shownUuid(), first);
    EXPECT_EQ(preview->findChild<QPlainTextEdit *>(s("previewText"))->toPlainText(), s("first text"));
    press(view->model()->rowOf(first) == 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return preview->shownUuid() != first && preview->shownKind() == VHFilePreviewContent::Kind::Text; }));
    EXPECT_EQ(preview->findChild<QPlainTextEdit *>(s("previewText"))->toPlainText(), s("second text"));
    // To a screen reader it is a window named Preview whose text can be read.
    const QStringList faults = AccessibleTree::faults(preview);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u"\n").toStdString();
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(preview);
    EXPECT_EQ(shown->role(), QAccessible::Window);
    EXPECT_EQ(shown->text(QAccessible::Name), s("Preview"));
    QAccessibleInterface *text = AccessibleTree::find(preview, QAccessible::EditableText, s("Text"));
    ASSERT_TRUE(text && text->textInterface());
    EXPECT_EQ(text->textInterface()->text(0, text->textInterface()->characterCount()), s("second text"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == list; }, 2000)); // the keyboard is back in the list

    // Delete asks; Escape is Cancel and keeps both, Space on Delete removes one.
    press(Qt::Key_Delete);
    ASSERT_NE(view->question(), nullptr);
    EXPECT_TRUE(view->question()->accessibleName().contains(s("\"b.txt\"")));
    QTest::keyClick(view->question(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return view->question() == nullptr; }));
    EXPECT_EQ(stored(files).size(), 2);
    // Closing the question's window is Cancel too.
    QApplication::setActiveWindow(view->view());
    list->setFocus();
    press(Qt::Key_Delete);
    ASSERT_NE(view->question(), nullptr);
    EXPECT_EQ(view->question()->buttonRole(view->question()->defaultButton()), QMessageBox::RejectRole);
    view->question()->close();
    ASSERT_TRUE(waitFor([&] { return view->question() == nullptr; }));
    QTest::qWait(100);
    EXPECT_EQ(stored(files).size(), 2);
    QApplication::setActiveWindow(view->view()); // as the window manager does when a sheet closes
    list->setFocus();
    press(Qt::Key_Delete);
    ASSERT_NE(view->question(), nullptr);
    auto *remove = view->question()->findChild<QPushButton *>(s("deleteButton"));
    remove->setFocus();
    QTest::keyClick(remove, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return stored(files) == QStringList{s("Tax return")}; }));
}

// A PDF shows its pages, scrollable, with the page count, and Page Down moves
// through it while the arrows still move through the attachments; a file that
// cannot be shown is named with its kind and size in a message that a screen
// reader reads as it is. Closing the window or locking drops the document.
TEST_F(FileView, APdfShowsItsPagesAndWhatCannotBeShownIsSaidInWords)
{
    show(files);
    QApplication::setActiveWindow(view->view());
    QByteArray zip("PK\x03\x04", 4);
    zip.append(2000, '\0');
    ASSERT_TRUE(view->presenter()->importFiles({source(s("a report.pdf"), pdf(12)), source(s("b archive.zip"), zip),
                                                source(s("c broken.pdf"), "%PDF-1.4\nthis is no document")}));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 3; }));
    QTreeView *list = view->listView();
    list->setFocus();
    list->setCurrentIndex(view->model()->index(0, 0));
    VHFilePreviewWindow *preview = view->previewWindow();
    view->quickLook();
    ASSERT_TRUE(waitFor([&] { return preview->shownKind() == VHFilePreviewContent::Kind::Pdf
                                     && preview->pdfView()->isVisible(); }));
    EXPECT_EQ(preview->pdfDocument()->pageCount(), 12);
    EXPECT_EQ(preview->pageCountText(), s("Page 1 of 12"));
    QScrollBar *pages = preview->pdfView()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return pages->maximum() > 0; }));
    QTest::keyClick(preview, Qt::Key_PageDown);
    EXPECT_GT(pages->value(), 0);
    QTest::keyClick(preview, Qt::Key_End);
    EXPECT_EQ(pages->value(), pages->maximum());
    EXPECT_TRUE(waitFor([&] { return preview->pageCountText() == s("Page 12 of 12"); }));

    // Down, from the preview: the next attachment, one that cannot be shown.
    QTest::keyClick(preview, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return preview->message().contains(s("No preview is available")); }));
    EXPECT_EQ(preview->pdfDocument(), nullptr);
    const QString zipKind = QMimeDatabase().mimeTypeForName(s("application/zip")).comment();
    EXPECT_EQ(preview->message(), s("b archive.zip\n%1, 2.0 KB\n\nNo preview is available for this kind of file.").arg(zipKind));
    QAccessibleInterface *said = QAccessible::queryAccessibleInterface(preview->findChild<QLabel *>(s("previewInfo")));
    ASSERT_TRUE(said);
    EXPECT_EQ(said->role(), QAccessible::StaticText);
    EXPECT_EQ(said->text(QAccessible::Name), preview->message());
    ASSERT_TRUE(said->textInterface());
    EXPECT_EQ(said->textInterface()->characterCount(), preview->message().size());
    EXPECT_EQ(said->textInterface()->text(0, 13), s("b archive.zip"));

    // A damaged PDF says so, with what is known of the file.
    QTest::keyClick(preview, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return preview->message().contains(s("This PDF could not be opened.")); }));
    EXPECT_TRUE(preview->message().startsWith(s("c broken.pdf\n")));

    // Back to the PDF, then closed: the document is gone with the window.
    QTest::keyClick(preview, Qt::Key_Home);
    ASSERT_TRUE(waitFor([&] { return preview->shownKind() == VHFilePreviewContent::Kind::Pdf
                                     && preview->pdfDocument() && preview->pdfDocument()->pageCount() == 12; }));
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(preview->pdfDocument(), nullptr);
    EXPECT_EQ(preview->pdfView()->document(), nullptr);

    // And with the lock.
    list->setFocus();
    view->quickLook();
    ASSERT_TRUE(waitFor([&] { return preview->pdfDocument() && preview->pdfDocument()->pageCount() == 12; }));
    QPointer<QPdfDocument> shownDocument = preview->pdfDocument();
    QBuffer *bytes = shownDocument->findChild<QBuffer *>(s("pdfBytes"));
    ASSERT_TRUE(bytes);
    view->setLocked(true);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(preview->pdfDocument(), nullptr);
    // The decrypted bytes are wiped at once, the document goes soon after.
    EXPECT_TRUE(bytes->data().isEmpty());
    EXPECT_TRUE(waitFor([&] { return shownDocument.isNull(); }));
    view->setLocked(false);
}

// Tab into an album or a folder of files names the picture or file the
// keyboard is on, not only the list: a screen reader says what it is told has
// the focus. Nothing is selected by coming in.
TEST_F(FileView, TabIntoTheAttachmentsNamesTheCurrentOne)
{
    for (const VHItemPtr &item : { album, files }) {
        SCOPED_TRACE(item->title().toStdString());
        show(item);
        QApplication::setActiveWindow(view->view());
        ASSERT_TRUE(view->presenter()->importFiles(
            { source(s("a.png"), png(40, 30)), source(s("b.png"), png(30, 40)) }));
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(waitFor([&] { return view->presenter()->rows().size() == 2; }));
        QAbstractItemView *attachments = view->activeView();
        const QString first = view->model()->index(0, 0).data().toString();
        auto *before = new QLineEdit(view->view());
        before->show();
        before->setFocus();
        ASSERT_TRUE(waitFor([&] { return before->hasFocus(); }));

        AccessibleEvents events;
        attachments->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return attachments->hasFocus(); }));
        QCoreApplication::processEvents();
        ASSERT_FALSE(events.focused().isEmpty());
        const QString last = events.focused().constLast();
        EXPECT_TRUE(last.endsWith(u' ' + first) && !last.startsWith(s("list ") + attachments->accessibleName()))
            << last.toStdString();
        EXPECT_TRUE(attachments->selectionModel()->selectedIndexes().isEmpty());

        // Home, which cannot move the keyboard from there, selects the one it
        // is on, and says so.
        events.clear();
        QTest::keyClick(attachments, Qt::Key_Home);
        EXPECT_EQ(view->selectedItems(), QStringList{ view->model()->uuidAt(0) });
        EXPECT_EQ(events.announced().join(u',').toStdString(), QString(first + s(" selected")).toStdString());

        // Moving on names the next one; the one the keyboard left, when the
        // keyboard is elsewhere, is not named as it changes.
        events.clear();
        QTest::keyClick(attachments, item == album ? Qt::Key_Right : Qt::Key_Down);
        ASSERT_FALSE(events.focused().isEmpty());
        EXPECT_TRUE(events.focused().constLast().endsWith(view->model()->index(1, 0).data().toString()))
            << events.focused().join(u',').toStdString();
        before->setFocus();
        ASSERT_TRUE(waitFor([&] { return before->hasFocus(); }));
        events.clear();
        attachments->setCurrentIndex(view->model()->index(0, 0));
        EXPECT_EQ(events.focused().join(u',').toStdString(), "");
    }
}

TEST_F(FileView, TabReachesTheAttachmentsRightAfterWhatComesBeforeThePane)
{
    // The attachment view is made when an album is chosen, long after the
    // window: it must not come last in the keyboard's round.
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    column->addWidget(before);
    VHBrowseState state;
    PaneServices shell(*store->database, *defaults);
    VHDetailView container(shell.services(), state);
    column->addWidget(container.view());
    auto *after = new QPushButton(s("After"));
    column->addWidget(after);
    window.resize(800, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    container.changeItem(album);
    ASSERT_NE(container.fileView(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !container.fileView()->presenter()->isLoading(); }));
    before->setFocus();
    QStringList round;
    for (int i = 0; i < 12 && QApplication::focusWidget() != after; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        round.append(QApplication::focusWidget()->objectName());
    }
    ASSERT_FALSE(round.isEmpty());
    EXPECT_EQ(round.first(), s("imageBrowser"));
    EXPECT_TRUE(round.contains(s("fileAddButton")));
    EXPECT_EQ(QApplication::focusWidget(), after);
}

} // namespace
