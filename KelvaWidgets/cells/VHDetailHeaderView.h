#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// The header above the detail table: the item's kind image and its title, which
// is typed in only in edit mode. A ring marks the title while it is edited.
class VHDetailHeaderView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDetailHeaderView)

public:
    explicit VHDetailHeaderView(QWidget *parent = nullptr);

    QLineEdit *textField() const { return m_textField; }
    QLabel *imageView() const { return m_imageView; }
    void setEditable(bool on);
    // The item's image (a null pixmap hides it).
    void setImage(const QPixmap &image);
    // Fits the title field to its text: the text plus 20, at least 200, short
    // of the header's right edge by 20 and of the pane's (the parent) by 60.
    void updateTitleTextFieldMetrics();

Q_SIGNALS:
    // A double click on the header (the title or the image): start editing.
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_imageView;
    QLineEdit *m_textField;
};
