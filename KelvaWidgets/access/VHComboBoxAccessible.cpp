#include "VHComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

VHComboBoxAccessible::VHComboBoxAccessible(QComboBox *combo)
    : QAccessibleWidget(combo, QAccessible::ComboBox)
{
    nameDropDownList();
    sayChoices(combo);
}

void VHComboBoxAccessible::sayChoices(QComboBox *combo)
{
    // A choice made with the arrows, the list closed, is said. Qt tells the
    // bus only that the name changed (the label's: nothing new) and that a
    // selection changed (with no entry selected on this bus), so a screen
    // reader said nothing. The choice told as text inserted, which the text
    // reports as selected, is said. It is told once the key has been handled,
    // and only when the choice is then another: a combo box that goes back at
    // once (Database location, which asks first and shows where the database
    // is until it has moved) says nothing, not a choice it did not keep. Once
    // per combo box: an interface made again for it must not say each choice
    // twice. An editable combo box's line edit tells its own text. Entries are
    // told apart by their place, as two folders may have one name.
    static const char *const shown = "vhChoiceShown";
    if (combo->property(shown).isValid())
        return;
    combo->setProperty(shown, combo->currentIndex());
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] {
        if (combo->property("vhChoicePending").toBool())
            return;
        combo->setProperty("vhChoicePending", true);
        QTimer::singleShot(0, combo, [combo] {
            combo->setProperty("vhChoicePending", false);
            if (combo->property(shown).toInt() == combo->currentIndex())
                return;
            combo->setProperty(shown, combo->currentIndex());
            if (!QAccessible::isActive() || !combo->hasFocus() || combo->isEditable())
                return;
            QAccessibleTextInsertEvent event(combo, 0, combo->currentText());
            QAccessible::updateAccessibility(&event);
        });
    });
}

QComboBox *VHComboBoxAccessible::combo() const
{
    return static_cast<QComboBox *>(object());
}

QString VHComboBoxAccessible::text(QAccessible::Text t) const
{
    const QString value
        = combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text() : combo()->currentText();
    switch (t) {
    case QAccessible::Name: {
        const QString name = ownName();
        return name.isEmpty() ? value : name;
    }
    case QAccessible::Value:
        return value;
    case QAccessible::Accelerator:
        return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
    default:
        return QAccessibleWidget::text(t);
    }
}

QString VHComboBoxAccessible::ownName() const
{
    const QString name = QAccessibleWidget::text(QAccessible::Name);
    return name.isEmpty() ? pairedLabel() : name;
}

void VHComboBoxAccessible::nameDropDownList() const
{
    // Only a list without a name: one named by the program keeps its name.
    // The list is made now if it is not there yet: a screen reader meets it
    // first through the focus it takes when it opens, not through this.
    QAbstractItemView *list = combo()->view();
    if (!list || !list->accessibleName().isEmpty())
        return;
    if (const QString name = ownName(); !name.isEmpty())
        list->setAccessibleName(name);
}

QString VHComboBoxAccessible::pairedLabel() const
{
    // Qt's own file dialog pairs its combo boxes with their labels by name
    // (lookInCombo and lookInLabel) without making the label their buddy.
    const QString own = combo()->objectName();
    if (!own.endsWith(QLatin1String("Combo")))
        return {};
    const auto *label = combo()->window()->findChild<QLabel *>(own.chopped(5) + QStringLiteral("Label"));
    if (!label)
        return {};
    QString text = label->text().remove(u'&').trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text;
}

int VHComboBoxAccessible::childCount() const
{
    return combo()->isEditable() && combo()->lineEdit() ? 2 : 1;
}

QAccessibleInterface *VHComboBoxAccessible::child(int index) const
{
    if (index == 0) {
        // The combo box's name may have come since this was made.
        nameDropDownList();
        return QAccessible::queryAccessibleInterface(combo()->view());
    }
    if (index == 1 && combo()->isEditable())
        return QAccessible::queryAccessibleInterface(combo()->lineEdit());
    return nullptr;
}

int VHComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (child->object() == combo()->view())
        return 0;
    if (combo()->isEditable() && child->object() == combo()->lineEdit())
        return 1;
    return -1;
}

QAccessibleInterface *VHComboBoxAccessible::childAt(int x, int y) const
{
    if (combo()->isEditable()
        && combo()->lineEdit()->rect().contains(combo()->lineEdit()->mapFromGlobal(QPoint(x, y))))
        return child(1);
    return nullptr;
}

QStringList VHComboBoxAccessible::actionNames() const
{
    return { showMenuAction(), pressAction() };
}

void VHComboBoxAccessible::doAction(const QString &actionName)
{
    if (actionName != showMenuAction() && actionName != pressAction())
        return;
    if (combo()->view()->isVisible())
        combo()->hidePopup();
    else
        combo()->showPopup();
}

QStringList VHComboBoxAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}

void *VHComboBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // An editable combo box's text is its line edit's, a child of its own.
    if (type == QAccessible::TextInterface && !combo()->isEditable())
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void VHComboBoxAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
}

QString VHComboBoxAccessible::text(int startOffset, int endOffset) const
{
    const QString choice = combo()->currentText();
    startOffset = std::clamp(startOffset, 0, int(choice.size()));
    endOffset = std::clamp(endOffset < 0 ? int(choice.size()) : endOffset, startOffset, int(choice.size()));
    return choice.mid(startOffset, endOffset - startOffset);
}

int VHComboBoxAccessible::characterCount() const
{
    return int(combo()->currentText().size());
}

QRect VHComboBoxAccessible::characterRect(int) const
{
    return rect();
}

int VHComboBoxAccessible::offsetAtPoint(const QPoint &) const
{
    return -1;
}

QString VHComboBoxAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One run without attributes over the whole text: an empty run makes a
    // screen reader stop reading there.
    Q_UNUSED(offset)
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

QAccessibleInterface *VHComboBoxAccessible::factory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QComboBox") || !object)
        return nullptr;
    auto *combo = qobject_cast<QComboBox *>(object);
    return combo ? new VHComboBoxAccessible(combo) : nullptr;
}
