/*
 * Lets the user title a submitted login and choose its folder, within the shared login panel.
 * present() sets up the panel for one login and empties the folder list, so setFolders() has to
 * come after it. Each entry carries its folder's uuid as item data, which chosenFolder() and the
 * folderChosen signal read back.
 */
#include "VHSavePasswordView.h"

#include "VHItemData.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

VHSavePasswordView::VHSavePasswordView(QWidget *parent)
    : VHLoginPanel(QStringLiteral("savePasswordView"), tr("Save"), parent)
    , m_titleTextField(new QLineEdit(this))
    , m_folderChoice(new QComboBox(this))
{
    m_titleTextField->setObjectName(QStringLiteral("titleTextField"));
    m_titleTextField->setAccessibleName(tr("Title"));
    m_folderChoice->setObjectName(QStringLiteral("folderChoice"));
    m_folderChoice->setAccessibleName(tr("Folder"));
    auto *form = new QFormLayout;
    form->addRow(tr("Title:"), m_titleTextField);
    form->addRow(tr("Folder:"), m_folderChoice);
    fieldsLayout()->addLayout(form);
    setFieldsTabOrder({m_titleTextField, m_folderChoice});

    // `activated` fires only on the user's own choice, so filling the list in setFolders() doesn't
    // report a folder as chosen.
    connect(m_folderChoice, &QComboBox::activated, this, [this](int index) {
        const QString uuid = m_folderChoice->itemData(index).toString();
        if (!uuid.isEmpty())
            Q_EMIT folderChosen(uuid);
    });
}

void VHSavePasswordView::present(const VHItemPtr &submitted)
{
    // Clears what an earlier login may have left: while still busy, the panel would ignore its
    // answers.
    setBusy(false);
    clearFailure();
    const QString user = submitted ? submitted->field(VHItemData::Username).toString() : QString();
    const QString host = submitted ? submitted->title() : QString();
    setHeading(tr("Save this login in Kelva?"),
               user.isEmpty() ? host : tr("%1 on %2").arg(user, host));
    m_titleTextField->setText(submitted ? submitted->title() : QString());
    m_folderChoice->clear();
}

void VHSavePasswordView::setFolders(const QList<VHLoginSaver::Folder> &folders, const QString &remembered)
{
    m_folderChoice->clear();
    // This entry has no uuid, so chosenFolder() is empty, which targetFolder() treats as no
    // remembered folder.
    if (folders.isEmpty()) {
        m_folderChoice->addItem(tr("Web Logins"));
        return;
    }
    int chosen = 0;
    for (const VHLoginSaver::Folder &folder : folders) {
        // The count before adding is the index the entry will get: 2 for the third folder. If none
        // matches, the first stays chosen, as in targetFolder().
        if (folder.uuid == remembered)
            chosen = m_folderChoice->count();
        m_folderChoice->addItem(folder.title, folder.uuid);
    }
    m_folderChoice->setCurrentIndex(chosen);
}

QString VHSavePasswordView::title() const
{
    return m_titleTextField->text();
}

QString VHSavePasswordView::chosenFolder() const
{
    return m_folderChoice->currentData().toString();
}

QString VHSavePasswordView::chosenFolderTitle() const
{
    return m_folderChoice->currentText();
}

void VHSavePasswordView::focusTitle()
{
    m_titleTextField->setFocus(Qt::OtherFocusReason);
    // With the whole title selected, typing replaces the suggested one.
    m_titleTextField->selectAll();
}
