#include "VHAlert.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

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

VHAlertRole VHAlert::defaultAnswer(const VHAlertRequest &request)
{
    for (const VHAlertButton &button : request.buttons) {
        if (button.role == VHAlertRole::Accept)
            return VHAlertRole::Accept;
    }
    return VHAlertRole::Cancel;
}

QMessageBox *VHAlert::show(QWidget *window, const VHAlertRequest &request, std::function<void(VHAlertRole)> done)
{
    if (answerer()) {
        const VHAlertRole answer = answerer()(request);
        QTimer::singleShot(0, [done = std::move(done), answer] {
            if (done)
                done(answer);
        });
        return nullptr;
    }
    auto *box = new QMessageBox(window);
    box->setObjectName(request.objectName.isEmpty() ? QStringLiteral("alert") : request.objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // The message reads as a heading above its explanation, and the box is wide
    // enough that a two-line explanation does not become a narrow column. What a
    // screen reader says is the plain text, not the markup around it. The
    // explanation is no description of the box: a screen reader reads the
    // labels of an alert as it comes and its description after them, and so
    // said the explanation twice.
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>%1</b>").arg(request.message.toHtmlEscaped()));
    box->setAccessibleName(request.message);
    box->setInformativeText(request.informativeText);
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setAccessibleName(request.message);
    // An explanation is often an error's description: text, never markup.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());

    QList<VHAlertButton> buttons = request.buttons;
    if (buttons.isEmpty())
        buttons.append({QObject::tr("OK"), VHAlertRole::Cancel, QStringLiteral("okButton")});
    QHash<QAbstractButton *, VHAlertRole> roles;
    QPushButton *accept = nullptr;
    QPushButton *cancel = nullptr;
    for (const VHAlertButton &button : buttons) {
        QMessageBox::ButtonRole boxRole = QMessageBox::RejectRole;
        QString name = QStringLiteral("cancelButton");
        if (button.role == VHAlertRole::Accept) {
            boxRole = QMessageBox::AcceptRole;
            name = QStringLiteral("acceptButton");
        } else if (button.role == VHAlertRole::Destroy) {
            boxRole = QMessageBox::DestructiveRole;
            name = QStringLiteral("destroyButton");
        }
        QPushButton *made = box->addButton(button.title, boxRole);
        made->setObjectName(button.objectName.isEmpty() ? name : button.objectName);
        made->setAccessibleName(QString(button.title).remove(u'&'));
        roles.insert(made, button.role);
        if (button.role == VHAlertRole::Accept && !accept)
            accept = made;
        if (button.role == VHAlertRole::Cancel && !cancel)
            cancel = made;
    }
    // Return goes ahead only where going ahead destroys nothing; Escape and the
    // window's close button always answer Cancel.
    if (QPushButton *byDefault = accept ? accept : cancel)
        box->setDefaultButton(byDefault);
    else
        box->setDefaultButton(static_cast<QPushButton *>(nullptr));
    if (cancel)
        box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, roles, done = std::move(done)] {
        // No button pressed: the box was closed or cancelled without one.
        const VHAlertRole answer = roles.value(box->clickedButton(), VHAlertRole::Cancel);
        if (done)
            done(answer);
    });
    box->open();
    return box;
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
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done = std::move(done)](const QString &folder) {
        if (!folder.isEmpty())
            done(folder);
    });
    dialog->open();
}
