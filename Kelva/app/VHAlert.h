#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// A question or message shown as a window-modal sheet on the main window. The
// sheet is opened with open(): no nested event loop, so nothing waits while the
// user reads. The answer arrives later through `done`, with the button's return
// code: 1 for the first (default) button, 0 for the second, -1 for the third.
struct VHAlertRequest
{
    QString message;
    QString informativeText;
    QStringList buttons; // first = default
};

class VHAlert final
{
public:
    VHAlert() = delete;

    static void show(QWidget *window, const VHAlertRequest &request, std::function<void(int code)> done = {});

    // For tests: every alert goes to `answerer` instead of the screen, which
    // answers with a return code; the answer is delivered after the current event.
    using Answerer = std::function<int(const VHAlertRequest &)>;
    static void setAnswerer(Answerer answerer);

    // For tests: a folder chooser that answers with a path (empty = Cancel).
    using FolderAnswerer = std::function<QString()>;
    static void setFolderAnswerer(FolderAnswerer answerer);
    // A window-modal folder chooser starting in the home folder; `done` gets the
    // chosen folder, or nothing on Cancel.
    static void chooseFolder(QWidget *window, const QString &title, std::function<void(const QString &folder)> done);
};
