/*
 * Runs the dialogs around the presenter's file transfers. Files from the file dialog or a drop
 * meet in addURLs, and a chosen export folder goes through writeItems; both hand over to the
 * presenter at once. From there control comes back by signal: progress fills the sheet's labels
 * and bar, and a failed file opens a question whose answer returns through answerFailure. The
 * sheet is built once and shown again for later transfers, while one question at most is held.
 * Whoever owns this object calls transferEnded to close both when a transfer is over.
 */
#include "VHFileTransfers.h"

#include "VHAlert.h"
#include "VHFileDragData.h"
#include "VHFilePresenter.h"
#include "VHLeftovers.h"
#include "VHUtils.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void name(QWidget *widget, const QString &objectName, const QString &accessibleName)
{
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
}

} // namespace

VHFileTransfers::VHFileTransfers(VHDatabase &store, VHFilePresenter &presenter, QWidget &owner, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_presenter(presenter)
    , m_owner(owner)
{
    buildProgressPanel();
    connect(&m_presenter, &VHFilePresenter::progressChanged, this, &VHFileTransfers::updateProgressPanel);
    connect(&m_presenter, &VHFilePresenter::progressSheetWanted, this, &VHFileTransfers::showProgressPanel);
    connect(&m_presenter, &VHFilePresenter::transferFailed, this, &VHFileTransfers::askAboutFailure);
}

VHFileTransfers::~VHFileTransfers()
{
    // The question's parent is the owner widget or the sheet, not this object, so it would stay
    // open after this object has gone. Deleting a null pointer here does nothing.
    delete m_question.data();
    removeDragFolders();
}

QMimeData *VHFileTransfers::dragData(const QStringList &uuids)
{
    // A drop decrypts on the GUI thread and needs the store's lock, which
    // an import holds while it encrypts each file: no drags out meanwhile.
    if (m_presenter.transferKind() == VHFileTransfer::Kind::Import)
        return nullptr;
    const QString scratch = VHUtils::tmpDirectory();
    if (scratch.isEmpty())
        return nullptr;
    // The folder is noted before the data object gets its path, so removeDragFolders knows of it
    // whatever becomes of the drag. A folder that was never created does no harm there.
    m_dragFolders.append(scratch + u'/' + VHLeftovers::scratchName(QStringLiteral("drag")));
    return new VHFileDragData(m_store, uuids, m_dragFolders.last());
}

QMessageBox *VHFileTransfers::question() const
{
    return m_question;
}

void VHFileTransfers::transferEnded()
{
    delete m_question.data();
    // Hiding does not emit QDialog::rejected, so the end of a transfer is not taken for the user's
    // Stop, which is connected to that signal.
    m_progressPanel->hide();
}

void VHFileTransfers::removeDragFolders()
{
    for (const QString &folder : std::as_const(m_dragFolders))
        QDir(folder).removeRecursively();
    m_dragFolders.clear();
}

void VHFileTransfers::buildProgressPanel()
{
    m_progressPanel = new QDialog(&m_owner);
    m_progressPanel->setObjectName(QStringLiteral("progressPanel"));
    m_progressPanel->setAccessibleName(tr("Progress"));
    // Window modal: the sheet blocks the owner's window but leaves the program's other windows
    // usable.
    m_progressPanel->setWindowModality(Qt::WindowModal);
    m_progressPanel->setWindowTitle(tr("Progress"));
    auto *layout = new QVBoxLayout(m_progressPanel);
    m_progressLabel = new QLabel;
    name(m_progressLabel, QStringLiteral("progressLabel"), tr("Progress"));
    m_progressInfoLabel = new QLabel;
    name(m_progressInfoLabel, QStringLiteral("progressInfoLabel"), tr("Bytes done"));
    m_progressIndicator = new QProgressBar;
    name(m_progressIndicator, QStringLiteral("progressIndicator"), tr("Progress"));
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMinimumWidth(320);
    m_stopButton = new QPushButton(tr("Stop"));
    name(m_stopButton, QStringLiteral("stopButton"), tr("Stop"));
    layout->addWidget(m_progressLabel);
    layout->addWidget(m_progressIndicator);
    auto *row = new QHBoxLayout;
    row->addWidget(m_progressInfoLabel, 1);
    row->addWidget(m_stopButton);
    layout->addLayout(row);
    connect(m_stopButton, &QPushButton::clicked, &m_presenter, &VHFilePresenter::stopTransfer);
    // Escape on the sheet means Stop, as the button does.
    connect(m_progressPanel, &QDialog::rejected, &m_presenter, &VHFilePresenter::stopTransfer);
}

void VHFileTransfers::addFiles()
{
    // Checked before the dialog opens, so the user is not asked for files that have nowhere to go.
    // The dialog is opened without blocking: this method returns at once and the chosen files
    // arrive later through filesSelected.
    if (!m_presenter.hasItem() || m_presenter.isTransferring())
        return;
    auto *dialog = new QFileDialog(&m_owner, tr("Add Files"));
    dialog->setObjectName(QStringLiteral("addFilesDialog"));
    dialog->setAccessibleName(tr("Add files"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        if (!files.isEmpty())
            addURLs(files);
    });
    dialog->open();
}

void VHFileTransfers::exportFiles(const QStringList &items)
{
    if (items.isEmpty() || m_presenter.isTransferring())
        return;
    auto *dialog = new QFileDialog(&m_owner, tr("Export to Folder"));
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAccessibleName(tr("Export to folder"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The uuids are captured by value: what was selected when the dialog opened is exported, even
    // if the selection changes before a folder is chosen.
    connect(dialog, &QFileDialog::fileSelected, this, [this, items](const QString &folder) {
        if (!folder.isEmpty())
            writeItems(items, folder);
    });
    dialog->open();
}

void VHFileTransfers::addURLs(const QStringList &paths)
{
    m_presenter.importFiles(paths);
}

void VHFileTransfers::writeItems(const QStringList &uuids, const QString &folder)
{
    m_presenter.exportFiles(uuids, folder);
}

void VHFileTransfers::updateProgressPanel()
{
    // Without a running transfer there is no kind to word the label for, so a late progress signal
    // leaves the sheet as it was.
    const std::optional<VHFileTransfer::Kind> kind = m_presenter.transferKind();
    if (!kind)
        return;
    const VHFileTransfer::Counters counters = m_presenter.progress();
    m_progressLabel->setText(VHFilePresenter::progressLabel(*kind, counters));
    m_progressInfoLabel->setText(VHFilePresenter::progressInfo(counters));
    // The second test also keeps the division below from dividing by zero, as when all the files
    // are empty. A range of 0 to 0 makes QProgressBar show a moving busy bar.
    if (counters.bytesDone == 0 || counters.bytesToDo == 0) {
        m_progressIndicator->setRange(0, 0); // busy until the first bytes
    } else {
        m_progressIndicator->setRange(0, 1000);
        // The bar takes int values while the byte counts are 64 bits wide, so progress is scaled
        // to thousandths: 3,000,000,000 of 4,000,000,000 bytes gives 750.
        m_progressIndicator->setValue(int(1000.0 * double(counters.bytesDone) / double(counters.bytesToDo)));
    }
}

void VHFileTransfers::showProgressPanel()
{
    if (!m_presenter.isTransferring() || m_progressPanel->isVisible())
        return;
    // Filled before it opens, so the sheet does not appear with empty labels or the numbers of the
    // previous transfer.
    updateProgressPanel();
    m_progressPanel->open();
}

void VHFileTransfers::askAboutFailure(const QString &, const QString &reason, const QString &message)
{
    delete m_question.data();
    VHAlertRequest request;
    request.objectName = QStringLiteral("transferFailureQuestion");
    request.message = message;
    request.informativeText = reason;
    // Stop ends the transfer where it is; what was already added stays.
    request.buttons = {{tr("Skip"), VHAlertRole::Accept, QStringLiteral("skipButton")},
                       {tr("Stop"), VHAlertRole::Cancel, QStringLiteral("stopTransferButton")}};
    // While the sheet is visible the question belongs to it and opens over it; otherwise it opens
    // over the owner.
    QWidget *parent = m_progressPanel->isVisible() ? static_cast<QWidget *>(m_progressPanel) : &m_owner;
    // The transfer waits for this answer. Anything but Skip counts as Stop, and the guarded
    // pointer keeps a late answer from reaching an object that has gone.
    m_question = VHAlert::show(parent, request, [this, self = QPointer<VHFileTransfers>(this)](VHAlertRole answer) {
        if (self)
            m_presenter.answerFailure(answer == VHAlertRole::Accept ? VHFileTransfer::Answer::Skip
                                                                     : VHFileTransfer::Answer::Stop);
    });
}

bool VHFileTransfers::handleDrag(QAbstractItemView *view, QEvent *event, bool fromHere)
{
    // Drag enter and drag move events derive from QDropEvent in Qt, so this one cast serves all
    // three event types the caller passes on.
    auto *drop = static_cast<QDropEvent *>(event);
    // Our own attachments dropped back on us would be decrypted only to be
    // encrypted again: refused.
    if (fromHere) {
        drop->ignore();
        return true;
    }
    const QMimeData *mime = drop->mimeData();
    QStringList files;
    // While a transfer runs or the presenter takes no drops, the list stays empty and the drag is
    // refused below, already while it hovers and not only at the drop.
    if (m_presenter.acceptsDrops() && !m_presenter.isTransferring() && mime->hasUrls())
        files = VHFilePresenter::droppedFiles(mime->urls(), m_presenter.imageMode());
    if (files.isEmpty()) {
        drop->ignore();
        return true;
    }
    // The source may propose a move, after which it could delete its files. Setting the copy
    // action tells it that they stay where they are.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    // Enter and move events only announce that a drop would be taken; the import starts with the
    // drop itself.
    if (event->type() == QEvent::Drop) {
        view->setFocus();
        addURLs(files);
    }
    return true;
}
