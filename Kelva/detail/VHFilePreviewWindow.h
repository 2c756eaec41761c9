#pragma once

#include "VHFilePreviewContent.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

// The in-app preview of attachments: a window beside the main window that
// shows the current attachment of the view's selection, decoded in memory
// (pictures fitted to the window, texts read-only, anything else its name and
// size). Keys it does not use go to the view it previews, so the arrow keys
// move the selection and the preview follows; Space and Escape close it.
class VHFilePreviewWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFilePreviewWindow)

public:
    explicit VHFilePreviewWindow(QWidget *keyTarget, QWidget *parent = nullptr);

    // The largest picture the window decodes.
    static QSize maxImageSize() { return {1600, 1200}; }

    // Shows "loading" for an attachment whose content is on its way.
    void showLoading(const QString &uuid, const QString &title, int position, int count);
    // Shows decoded content; ignored unless it is the attachment shown.
    void showContent(const VHFilePreviewContent &content);
    QString shownUuid() const { return m_uuid; }
    VHFilePreviewContent::Kind shownKind() const { return m_kind; }
    void setKeyTarget(QWidget *target) { m_keyTarget = target; }

Q_SIGNALS:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitImage();

    QWidget *m_keyTarget;
    QStackedLayout *m_stack;
    QLabel *m_imageLabel;
    QPlainTextEdit *m_text;
    QLabel *m_info;
    QImage m_image;
    QString m_uuid;
    QString m_title;
    VHFilePreviewContent::Kind m_kind = VHFilePreviewContent::Kind::Nothing;
};
