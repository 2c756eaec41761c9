#pragma once

#include "VHFileMenus.h"
#include "VHFileTransfer.h"
#include "VHItem.h"
#include "VHSortKey.h"
#include "VHViewController.h"

#include <QPointer>

class Defaults;
class QAbstractItemView;
class QDialog;
class QLabel;
class QListView;
class QMenu;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedLayout;
class QThreadPool;
class QToolButton;
class QTreeView;
class VHDatabase;
class VHFileListModel;
class VHFilePresenter;
class VHFilePreviewWindow;
class VHFileTransfers;

// The detail pane of photo albums and folders of files: a list of the
// attachments (folders of files) or a browser of thumbnails (albums), with
// adding, exporting, deleting, renaming in place, dragging in and out and an
// in-app preview. The logic lives in VHFilePresenter; this is its widgets.
class VHFileView final : public VHViewController, private VHFileMenus::Commands
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFileView)

public:
    VHFileView(VHDatabase &store, Defaults *defaults, QThreadPool &pool, QObject *parent = nullptr);
    ~VHFileView() override;

    VHFilePresenter *presenter() const { return m_presenter; }
    VHFileListModel *model() const { return m_model; }
    QTreeView *listView() const { return m_list; }
    QListView *imageBrowser() const { return m_browser; }
    // The view of the current mode.
    QAbstractItemView *activeView() const override;
    VHFilePreviewWindow *previewWindow() const { return m_preview; }
    QDialog *progressPanel() const;
    QMessageBox *question() const;
    // Folders of decrypted copies made for drags out; removed when the view goes.
    QStringList dragFolders() const;

    // Shows the attachments of `item`.
    void changeItem(const VHItemPtr &item, bool edit = false, bool newItem = false, bool animate = true);
    void update() override;
    void close() override;
    // A view made after its window was built would come last for Tab; this
    // puts its controls right after those that come before `anchor` (the
    // pane that holds it).
    void placeInTabChainAfter(QWidget *anchor);
    // The lock screen hides the pictures and closes the preview.
    void setLocked(bool locked);

    // F2 and Item ▸ Rename while the attachments have the keyboard: the current
    // attachment's name is edited in its row, or under its picture in an album.
    bool canRenameAttachment() const;
    void renameAttachment();
    // The same for the attachment of `uuid` (its context menu's Rename).
    void renameAttachment(const QString &uuid) override;
    // The attachments the next action applies to, in display order.
    QStringList selectedItems() const override;
    // The context menu for a click at `row` (-1: the background).
    QMenu *contextMenuFor(int row);

    // Actions.
    void addItem();
    void saveItems();
    void quickLook();
    void deleteItems();
    void addURLs(const QStringList &paths);
    void writeItems(const QStringList &uuids, const QString &folder);
    void sortBy(VHSortKey sorting) override;
    void setSortDescending(bool descending) override;
    void changeZoom(int cellWidth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool canRename(int row, const QString &uuid) const override;
    void quickLookUnlessShown() override;
    void buildList();
    void buildBrowser();
    void modeChanged();
    void rowsChanged();
    void updateButtons();
    void transferFinished(const VHFileTransfer::Result &result);
    void confirmDelete(const QStringList &uuids) override;
    void showError(const QString &message);
    void updatePreview();
    void selectionChanged();
    void previewClosed();

    VHFilePresenter *m_presenter;
    VHFileListModel *m_model;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_listPane = nullptr;
    QWidget *m_browserPane = nullptr;
    QTreeView *m_list = nullptr;
    QListView *m_browser = nullptr;
    QWidget *m_listViewport = nullptr;
    QWidget *m_browserViewport = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_quickLookButton = nullptr;
    QToolButton *m_sortButton = nullptr;
    QMenu *m_sortMenu = nullptr;
    QSlider *m_zoom = nullptr;
    VHFileTransfers *m_transfers = nullptr;
    QPointer<QMessageBox> m_question;
    VHFileMenus *m_menus = nullptr;
    VHFilePreviewWindow *m_preview = nullptr;
    QStringList m_previewItems;
    QStringList m_selectionToKeep;
    QString m_currentToKeep;
    bool m_locked = false;
    bool m_previewPlaced = false;
};
