#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// The line a list's delegate edits a row's title in. It names the row it edits
// by a key (a uuid), and is filled once, when it opens: a refill that changes
// the row meanwhile calls the delegate's setEditorData() again, which must not
// overwrite what the user is typing nor move the caret.
class VHTitleEditor final
{
public:
    VHTitleEditor() = delete;

    static QLineEdit *create(QWidget *parent, const QString &objectName, const QString &accessibleName,
                             const QString &key);
    // Fills a new editor with `title`, selected to be typed over; later calls
    // do nothing.
    static void fillOnce(QWidget *editor, const QString &title);
    // The key of the row `editor` edits (empty for another widget).
    static QString key(const QWidget *editor);
    // The text typed into `editor`.
    static QString text(const QWidget *editor);
};
