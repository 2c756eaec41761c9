#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QMessageBox;
class QWidget;

// What a button of a question does, and so what its answer means. The caller
// reads the answer by role, never by the button's place.
enum class VHAlertRole {
    Cancel, // changes nothing: also the answer to Escape, to closing the window and to a lock
    Accept, // goes ahead with something that destroys nothing; may be the default
    Destroy, // deletes or replaces data; never the default button
};

struct VHAlertButton
{
    VHAlertButton(QString buttonTitle, VHAlertRole buttonRole, QString name = {})
        : title(std::move(buttonTitle))
        , role(buttonRole)
        , objectName(std::move(name))
    {
    }

    QString title;
    VHAlertRole role;
    QString objectName; // empty: named after the role
};

// A question or message shown as a window-modal sheet on the main window. The
// sheet is opened with open(): no nested event loop, so nothing waits while the
// user reads. The answer arrives later through `done`, as the role of the
// button pressed. A question has at most one button of each role; one without
// buttons is a message with one "OK" that changes nothing.
struct VHAlertRequest
{
    VHAlertRequest(QString heading = {}, QString explanation = {}, QList<VHAlertButton> answers = {},
                   QString name = {})
        : message(std::move(heading))
        , informativeText(std::move(explanation))
        , buttons(std::move(answers))
        , objectName(std::move(name))
    {
    }

    QString message; // plain text, shown as a heading
    QString informativeText; // plain text
    QList<VHAlertButton> buttons; // in the order given
    QString objectName; // empty: "alert"
};

class VHAlert final
{
public:
    VHAlert() = delete;

    // The default button is the Accept button, else the Cancel button. Returns
    // the sheet (owned by `window`, deleted when answered), or nothing when a
    // test answers.
    static QMessageBox *show(QWidget *window, const VHAlertRequest &request,
                             std::function<void(VHAlertRole answer)> done = {});

    // The answer of the default button: Accept when the question has such a
    // button, else Cancel.
    static VHAlertRole defaultAnswer(const VHAlertRequest &request);

    // For tests: every alert goes to `answerer` instead of the screen, which
    // answers with a role; the answer is delivered after the current event.
    using Answerer = std::function<VHAlertRole(const VHAlertRequest &)>;
    static void setAnswerer(Answerer answerer);

    // For tests: a folder chooser that answers with a path (empty = Cancel).
    using FolderAnswerer = std::function<QString()>;
    static void setFolderAnswerer(FolderAnswerer answerer);
    // A window-modal folder chooser starting in the home folder; `done` gets the
    // chosen folder, or nothing on Cancel.
    static void chooseFolder(QWidget *window, const QString &title, std::function<void(const QString &folder)> done);
};
