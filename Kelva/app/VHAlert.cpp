/*
 * Shows warnings and folder choosers as window-modal dialogs that return to the caller at once and
 * report later through a callback. With an answerer installed no dialog is made: it is asked
 * during the call and its answer is posted to the event loop, so on both routes the callback runs
 * after the call has returned. The answerers are process-wide and stay set until replaced.
 */
#include "VHAlert.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Built on first use and returned by reference, so the setter can replace it in place. An empty
// one tests false, which leads show to the real dialog.
VHAlert::Answerer &answerer()
{
    static VHAlert::Answerer a;
    return a;
}

VHAlert::FolderAnswerer &folderAnswerer()
{
    static VHAlert::FolderAnswerer a;
    return a;
}

} // namespace

void VHAlert::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

void VHAlert::setFolderAnswerer(FolderAnswerer a)
{
    folderAnswerer() = std::move(a);
}

void VHAlert::show(QWidget *window, const VHAlertRequest &request, std::function<void(int)> done)
{
    if (answerer()) {
        const int code = answerer()(request);
        QTimer::singleShot(0, [done = std::move(done), code] {
            if (done)
                done(code);
        });
        return;
    }
    auto *box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("alert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // The message reads as a heading above its explanation, and the box is wide
    // enough that a two-line explanation does not become a narrow column.
    box->setTextFormat(Qt::RichText);
    // The box renders rich text, so the message is escaped first: a name such as A&B shows as
    // typed.
    box->setText(QStringLiteral("<b>%1</b>").arg(request.message.toHtmlEscaped()));
    box->setInformativeText(request.informativeText);
    // The box's inner layout belongs to Qt; if it is not a grid, the cast gives null and only the
    // extra width is lost.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    const QStringList buttons = request.buttons.isEmpty() ? QStringList{QObject::tr("OK")} : request.buttons;
    QList<QAbstractButton *> made;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        QPushButton *button = box->addButton(buttons.at(i), role);
        if (i == 0)
            box->setDefaultButton(button);
        made.append(button);
    }
    QObject::connect(box, &QMessageBox::finished, box, [box, made, done = std::move(done)] {
        // clickedButton() is null when no button closed the box, which gives index -1. With three
        // buttons, a click on the last is index 2, matches no branch and keeps the code -1.
        const qsizetype index = made.indexOf(box->clickedButton());
        int code = -1;
        if (index == 0)
            code = 1;
        else if (index == 1)
            code = 0;
        else if (index < 0) // closed with Escape: the second button's answer, or OK
            code = made.size() == 1 ? 1 : 0;
        if (done)
            done(code);
    });
    box->open();
}

void VHAlert::chooseFolder(QWidget *window, const QString &title, std::function<void(const QString &)> done)
{
    if (folderAnswerer()) {
        const QString folder = folderAnswerer()();
        QTimer::singleShot(0, [done = std::move(done), folder] {
            if (!folder.isEmpty())
                done(folder);
        });
        return;
    }
    auto *dialog = new QFileDialog(window, title, QDir::homePath());
    dialog->setObjectName(QStringLiteral("folderChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // fileSelected comes only when the dialog is accepted, so Cancel leaves `done` uncalled, as an
    // empty path does above.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done = std::move(done)](const QString &folder) {
        if (!folder.isEmpty())
            done(folder);
    });
    dialog->open();
}
