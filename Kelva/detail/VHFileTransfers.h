#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QAbstractItemView;
class QDialog;
class QEvent;
class QLabel;
class QMessageBox;
class QMimeData;
class QProgressBar;
class QPushButton;
class QWidget;
class VHDatabase;
class VHFilePresenter;

// The attachment view's transfers: adding files (from a file dialog or dropped
// on the view), exporting to a folder, dragging attachments out as decrypted
// copies, the progress sheet while a transfer runs and the question when one
// file fails. The transfer itself is the presenter's; this is its dialogs.
// GUI thread only.
class VHFileTransfers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFileTransfers)

public:
    // The dialogs open over `owner`, the attachment view's widget.
    VHFileTransfers(VHDatabase &store, VHFilePresenter &presenter, QWidget &owner, QObject *parent = nullptr);
    // Removes the folders of decrypted copies made for drags out.
    ~VHFileTransfers() override;

    QDialog *progressPanel() const { return m_progressPanel; }
    // The open question about a file that failed, if any.
    QMessageBox *question() const;
    // Folders of decrypted copies made for drags out; removed when this goes.
    QStringList dragFolders() const { return m_dragFolders; }
    void removeDragFolders();

    // Asks for files and adds them.
    void addFiles();
    // Asks for a folder and exports the attachments of `uuids` there.
    void exportFiles(const QStringList &uuids);
    void addURLs(const QStringList &paths);
    void writeItems(const QStringList &uuids, const QString &folder);
    // A drag over `view` or a drop on it (`fromHere`: the view's own
    // attachments, which are refused); always handled.
    bool handleDrag(QAbstractItemView *view, QEvent *event, bool fromHere);
    // The data of a drag out of the attachments of `uuids`; null while an
    // import runs or without a scratch folder.
    QMimeData *dragData(const QStringList &uuids);
    // The transfer ended: the question about a failure and the sheet go.
    void transferEnded();

private:
    void buildProgressPanel();
    void updateProgressPanel();
    void showProgressPanel();
    void askAboutFailure(const QString &fileName, const QString &reason, const QString &message);

    VHDatabase &m_store;
    VHFilePresenter &m_presenter;
    QWidget &m_owner;
    QDialog *m_progressPanel = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_progressInfoLabel = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QPushButton *m_stopButton = nullptr;
    QPointer<QMessageBox> m_question;
    QStringList m_dragFolders;
};
