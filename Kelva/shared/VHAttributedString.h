#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <optional>

// A text with runs of fonts and one optional colour, enough for the titles of the
// lock screen and the set-up assistant. Shown through toHtml() in a QLabel.
class VHAttributedString final
{
public:
    explicit VHAttributedString(const QString &text = {})
        : m_text(text)
    {
    }

    const QString &text() const { return m_text; }
    // Runs of text in another font, by position in text().
    const QList<QTextLayout::FormatRange> &formats() const { return m_formats; }

    // Turns every bracketed run into a run in `font` and removes the brackets.
    // The first "]" after a "[" closes it; a "[" without a later "]" and a "]"
    // before any "[" stay ordinary characters.
    void decorateWithBoldFont(const QFont &font);
    void setForegroundColor(const QColor &color) { m_color = color; }
    std::optional<QColor> foregroundColor() const { return m_color; }
    // Whether `position` lies in a run that decorateWithBoldFont() made.
    bool isDecorated(qsizetype position) const;

    QString toHtml() const;

    // The bold font of titles, in the given pixel size.
    static QFont titleFont(int pixelSize);

private:
    QString m_text;
    QList<QTextLayout::FormatRange> m_formats;
    std::optional<QColor> m_color;
};
