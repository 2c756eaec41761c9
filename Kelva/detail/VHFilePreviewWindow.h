#pragma once

#include "VHFilePreviewContent.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;
class QStackedLayout;
class VHMessageLabel;

// The in-app preview of attachments: a window beside the main window that
// shows the current attachment of the view's selection, decoded in memory
// (pictures fitted to the window, texts read-only, PDFs page after page with
// their page count, anything else its name, kind and size). Keys it does not
// use go to the view it previews, so the arrow keys move the selection and the
// preview follows; Page Up, Page Down, Home and End move through a PDF; Space
// and Escape close it. Closing it drops (and wipes) what it was showing.
class VHFilePreviewWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFilePreviewWindow)

public:
    explicit VHFilePreviewWindow(QWidget *keyTarget, QWidget *parent = nullptr);
    ~VHFilePreviewWindow() override;

    // The largest picture the window decodes.
    static QSize maxImageSize() { return {1600, 1200}; }

    // Shows "loading" for an attachment whose content is on its way.
    void showLoading(const QString &uuid, const QString &title, int position, int count);
    // Shows decoded content; ignored unless it is the attachment shown.
    void showContent(const VHFilePreviewContent &content);
    QString shownUuid() const { return m_uuid; }
    VHFilePreviewContent::Kind shownKind() const { return m_kind; }
    void setKeyTarget(QWidget *target) { m_keyTarget = target; }

    // For tests and the benchmark.
    QPdfDocument *pdfDocument() const { return m_pdf.get(); }
    QPdfView *pdfView() const { return m_pdfView; }
    QString message() const;
    QString pageCountText() const;

Q_SIGNALS:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitImage();
    void showMessage(const QString &message);
    QString describe(const QString &line) const;
    void updatePageCount();
    void clearShown();

    QWidget *m_keyTarget;
    QStackedLayout *m_stack;
    QLabel *m_imageLabel;
    QPlainTextEdit *m_text;
    VHMessageLabel *m_info;
    QWidget *m_pdfPage;
    QPdfView *m_pdfView;
    VHMessageLabel *m_pageCount;
    std::shared_ptr<QPdfDocument> m_pdf;
    QImage m_image;
    QString m_uuid;
    QString m_title;
    QString m_kindName;
    quint64 m_size = 0;
    VHFilePreviewContent::Kind m_kind = VHFilePreviewContent::Kind::Nothing;
};
