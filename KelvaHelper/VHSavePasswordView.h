#pragma once

#include "VHItem.h"
#include "VHLoginPanel.h"
#include "VHLoginSaver.h"

class QComboBox;
class QLineEdit;

// The offer to save a login typed into a web page: its editable title and the
// web-login folder it goes to, as a combo box (whose entries assistive
// technology can read, unlike a menu's).
class VHSavePasswordView final : public VHLoginPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSavePasswordView)

public:
    explicit VHSavePasswordView(QWidget *parent = nullptr);

    // A new showing for `submitted` (the submitted login; its title is the host).
    void present(const VHItemPtr &submitted);
    // The folders to offer, and the remembered one. The remembered folder is
    // shown chosen; without one, the first, where the login would go. With no
    // web-login folder the choice names the folder that saving will make.
    void setFolders(const QList<VHLoginSaver::Folder> &folders, const QString &remembered);

    QString title() const;
    // The uuid of the folder shown chosen; empty when none.
    QString chosenFolder() const;
    // Its title, or that of the folder saving will make.
    QString chosenFolderTitle() const;
    void focusTitle();

    QLineEdit *titleField() const { return m_titleTextField; }
    QComboBox *folderChoice() const { return m_folderChoice; }

Q_SIGNALS:
    // The user picked a folder: it is remembered for later saves.
    void folderChosen(const QString &uuid);

private:
    QLineEdit *m_titleTextField;
    QComboBox *m_folderChoice;
};
