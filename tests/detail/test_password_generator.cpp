// The password generator beside a password row: its settings survive closing
// and reopening, opening it generates nothing, its options area follows the
// mode, it never hands out an empty password, and in the detail pane the
// generated password is in the field before the pane hears of the change.
#include "AccessibleEvents.h"
#include "Defaults.h"
#include "DetailPaneFixture.h"
#include "StoreTestSupport.h"
#include "VHAppDelegate.h"
#include "VHColoredSliderCell.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHItemDetailView.h"
#include "VHPasswordGenerator.h"
#include "VHPasswordGeneratorView.h"
#include "VHPopUpButtonCell.h"
#include "VHSettingsKeys.h"
#include "VHTypes.h"
#include "VHWindowAccessible.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QStringList kNineKeys = { VHSettingsKeys::PasswordGeneratorPronounceable,
    VHSettingsKeys::PasswordGeneratorUppercaseWeight, VHSettingsKeys::PasswordGeneratorLowercaseWeight,
    VHSettingsKeys::PasswordGeneratorDigitsWeight, VHSettingsKeys::PasswordGeneratorSymbolsWeight,
    VHSettingsKeys::PasswordGeneratorCustomWeight, VHSettingsKeys::PasswordGeneratorCustomCharacters,
    VHSettingsKeys::PasswordGeneratorSeparator, VHSettingsKeys::PasswordGeneratorCase };

std::unique_ptr<Defaults> programDefaults(const char *name)
{
    auto defaults = std::make_unique<Defaults>(freshFolder(s(name)) + s("/Kelva.conf"));
    defaults->registerDefaults(VHAppDelegate::registeredDefaults());
    return defaults;
}

template <typename T> T *child(const QWidget &view, const char *name)
{
    T *found = view.findChild<T *>(s(name));
    EXPECT_TRUE(found) << name;
    return found;
}

TEST(PasswordGeneratorView, SettingsRoundTripThroughTheUserDefaults)
{
    auto defaults = programDefaults("generator-roundtrip");
    {
        VHPasswordGeneratorView view(*defaults);
        QSignalSpy generated(&view, &VHPasswordGeneratorView::passwordGenerated);
        // Opening starts from the registered defaults and generates nothing.
        EXPECT_EQ(view.generator()->lowercaseWeight(), 5);
        EXPECT_EQ(view.generator()->separator(), VHPasswordGenerator::kSeparatorHyphen);
        EXPECT_EQ(view.generator()->passwordCase(), VHPasswordGenerator::kCaseLower);
        EXPECT_EQ(generated.count(), 0);
        for (const QString &key : kNineKeys)
            EXPECT_FALSE(defaults->isStored(key)) << key.toStdString();

        child<QSpinBox>(view, "generatorLowercaseWeight")->setValue(9);
        ASSERT_EQ(generated.count(), 1);
        EXPECT_FALSE(generated.first().first().toString().isEmpty());
        // Every change writes all nine settings; custom characters never set are "".
        for (const QString &key : kNineKeys)
            EXPECT_TRUE(defaults->isStored(key)) << key.toStdString();
        EXPECT_EQ(defaults->value(VHSettingsKeys::PasswordGeneratorCustomCharacters).toString(), s(""));
        EXPECT_FALSE(defaults->value(VHSettingsKeys::PasswordGeneratorCustomCharacters).isNull());

        child<QSpinBox>(view, "generatorCustomWeight")->setValue(3);
        QLineEdit *chars = child<QLineEdit>(view, "generatorCustomCharacters");
        chars->setText(s("é€")); // what the keyboard cannot type in a test, a paste can
        Q_EMIT chars->textEdited(chars->text());
        child<QCheckBox>(view, "generatorPronounceableButton")->setChecked(true);
        QComboBox *separator = child<QComboBox>(view, "generatorSeparatorPopup");
        separator->setCurrentIndex(
            separator->findData(QVariant::fromValue(VHPasswordGenerator::kSeparatorDigit)));
        Q_EMIT separator->activated(separator->currentIndex());
        EXPECT_EQ(view.generator()->separator(), VHPasswordGenerator::kSeparatorDigit);
    }
    defaults->sync();

    // A later opening, even on a store read again from the file, brings them back.
    Defaults reread(defaults->fileName());
    reread.registerDefaults(VHAppDelegate::registeredDefaults());
    VHPasswordGeneratorView again(reread);
    VHPasswordGenerator *g = again.generator();
    EXPECT_EQ(g->lowercaseWeight(), 9);
    EXPECT_EQ(g->customWeight(), 3);
    EXPECT_EQ(g->customChars(), s("é€"));
    EXPECT_TRUE(g->pronounceable());
    EXPECT_EQ(g->separator(), VHPasswordGenerator::kSeparatorDigit);
    EXPECT_EQ(child<QSpinBox>(again, "generatorLowercaseWeight")->value(), 9);
    EXPECT_EQ(child<QLineEdit>(again, "generatorCustomCharacters")->text(), s("é€"));
    EXPECT_TRUE(child<QCheckBox>(again, "generatorPronounceableButton")->isChecked());
}

TEST(PasswordGeneratorView, SliderShowsTheFieldsLengthAndNewPasswordsHaveIt)
{
    auto defaults = programDefaults("generator-length");
    VHPasswordGeneratorView view(*defaults);
    QSignalSpy generated(&view, &VHPasswordGeneratorView::passwordGenerated);
    view.updateLengthSlider(QString(32, QChar(u'x')));
    auto *slider = child<VHColoredSliderCell>(view, "generatorLengthSlider");
    EXPECT_EQ(slider->value(), 32);
    EXPECT_EQ(child<QLabel>(view, "generatorLengthLabel")->text(), s("32"));
    EXPECT_EQ(generated.count(), 0);

    // An emoji is one character of the generator's length, not two.
    view.updateLengthSlider(s("ab😀"));
    EXPECT_EQ(slider->value(), 3);
    // An empty field keeps the length, so the next change still gives a password.
    view.updateLengthSlider(QString());
    EXPECT_EQ(slider->value(), 3);

    child<QSpinBox>(view, "generatorDigitsWeight")->setValue(7);
    ASSERT_EQ(generated.count(), 1);
    EXPECT_EQ(generated.last().first().toString().size(), 3);

    // Moving the slider is a change like any other.
    slider->setValue(20);
    ASSERT_EQ(generated.count(), 2);
    EXPECT_EQ(generated.last().first().toString().size(), 20);
}

TEST(PasswordGeneratorView, OptionsAreaFollowsTheModeOnlyWhileOpen)
{
    auto defaults = programDefaults("generator-options");
    VHPasswordGeneratorView view(*defaults);
    view.show();
    auto *pronounceable = child<QCheckBox>(view, "generatorPronounceableButton");
    EXPECT_FALSE(view.optionsShown());
    EXPECT_TRUE(pronounceable->isHidden());
    const int closedHeight = view.height();

    // Turned on while the area is closed: nothing opens, the height stays.
    pronounceable->setChecked(true);
    EXPECT_FALSE(view.pronounceableAreaShown());
    EXPECT_FALSE(view.advancedAreaShown());
    EXPECT_EQ(view.height(), closedHeight);

    child<QToolButton>(view, "generatorOptionsButton")->click();
    EXPECT_TRUE(view.optionsShown());
    EXPECT_FALSE(pronounceable->isHidden());
    EXPECT_TRUE(view.pronounceableAreaShown());
    EXPECT_FALSE(view.advancedAreaShown());
    EXPECT_GT(view.height(), closedHeight);
    const int width = view.width();

    pronounceable->setChecked(false);
    EXPECT_TRUE(view.advancedAreaShown());
    EXPECT_FALSE(view.pronounceableAreaShown());
    EXPECT_EQ(view.width(), width);

    view.showOptions(false);
    EXPECT_FALSE(view.advancedAreaShown());
    EXPECT_TRUE(pronounceable->isHidden());
    EXPECT_EQ(view.height(), closedHeight);

    // A screen reader's Toggle opens and closes the area as a click does.
    auto *options = child<QToolButton>(view, "generatorOptionsButton");
    QAccessibleInterface *switchInterface = QAccessible::queryAccessibleInterface(options);
    ASSERT_TRUE(switchInterface && switchInterface->actionInterface());
    for (const bool open : { true, false }) {
        switchInterface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(view.optionsShown(), open);
        EXPECT_EQ(options->isChecked(), open);
        EXPECT_EQ(view.advancedAreaShown(), open);
    }
}

TEST(PasswordGeneratorView, NoPasswordFromZeroWeightsOrAFailingSourceAndItSaysWhy)
{
    auto defaults = programDefaults("generator-empty");
    VHPasswordGeneratorView view(*defaults);
    QSignalSpy generated(&view, &VHPasswordGeneratorView::passwordGenerated);
    for (const char *name : { "generatorUppercaseWeight", "generatorLowercaseWeight", "generatorDigitsWeight",
             "generatorSymbolsWeight" })
        child<QSpinBox>(view, name)->setValue(0);
    EXPECT_EQ(generated.count(), 3); // the last class still had weight until the fourth change
    EXPECT_FALSE(view.statusText().isEmpty());

    child<QSpinBox>(view, "generatorDigitsWeight")->setValue(1);
    EXPECT_EQ(generated.count(), 4);
    EXPECT_TRUE(view.statusText().isEmpty());

    view.generator()->setRandomSource([](unsigned char *, int) { return false; });
    child<QSpinBox>(view, "generatorDigitsWeight")->setValue(2);
    EXPECT_EQ(generated.count(), 4);
    EXPECT_FALSE(view.statusText().isEmpty());
}

TEST(PasswordGeneratorView, KeyboardAndScreenReadersFindEveryControl)
{
    VHWindowAccessible::install(); // as both programs do at start
    auto defaults = programDefaults("generator-names");
    VHPasswordGeneratorView view(*defaults);
    view.showOptions(true);
    EXPECT_FALSE(view.accessibleName().isEmpty());
    for (QWidget *w : view.findChildren<QWidget *>()) {
        if (w->focusPolicy() == Qt::NoFocus || w->isHidden())
            continue;
        if (!w->objectName().startsWith(s("generator")))
            continue; // the parts Qt builds inside a control
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
    }
    QSignalSpy close(&view, &VHPasswordGeneratorView::closeRequested);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    // The separator and case choices are the drawn pop-ups, with room for their
    // title's font; the arrows choose in them, and a screen reader hears the choice.
    for (const char *name : { "generatorSeparatorPopup", "generatorCasePopup" }) {
        auto *popup = qobject_cast<VHPopUpButtonCell *>(child<QComboBox>(view, name));
        ASSERT_TRUE(popup) << name;
        EXPECT_TRUE(popup->drawArrows()) << name;
        EXPECT_GE(popup->height(), QFontMetricsF(VHPopUpButtonCell::titleFont()).height()) << name;
    }
    for (const char *name : { "generatorCasePopup", "generatorSeparatorPopup" }) {
        SCOPED_TRACE(name);
        auto *popup = child<QComboBox>(view, name);
        popup->setFocus();
        QTest::keyClick(popup, Qt::Key_Up);
        QCoreApplication::processEvents();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(popup)->text(QAccessible::Value), popup->currentText());
        const int before = popup->currentIndex();
        AccessibleEvents heard;
        QTest::keyClick(popup, Qt::Key_Down);
        QCoreApplication::processEvents(); // the choice is told once the key is handled
        ASSERT_NE(popup->currentIndex(), before);
        // The new choice comes as text inserted into the combo box, whose
        // text, all of it selected, is the choice: what a screen reader says.
        QStringList inserted;
        for (const AccessibleEvents::Event &event : heard.events()) {
            if (event.type == QAccessible::TextInserted)
                inserted.append(event.name);
        }
        EXPECT_EQ(inserted, QStringList { popup->accessibleName() });
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(popup)->textInterface();
        ASSERT_TRUE(text);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        EXPECT_EQ(text->text(start, end), popup->currentText());
    }
    auto *casePopup = child<QComboBox>(view, "generatorCasePopup");
    EXPECT_EQ(view.generator()->passwordCase(), casePopup->currentData().toULongLong());

    QTest::keyClick(child<QSpinBox>(view, "generatorDigitsWeight"), Qt::Key_Escape);
    EXPECT_EQ(close.count(), 1);
}

// The generator in the detail pane of a real store.
class GeneratorInPane : public DetailPaneFixture
{
protected:
    void SetUp() override
    {
        Setup setup;
        setup.size = {700, 600};
        setup.programDefaults = true;
        ASSERT_NO_FATAL_FAILURE(openPane(s("generator-pane"), setup));
        VHItemPtr item = VHItem::itemWithTitle(s("Bank"), VHItemTypeWebLogin);
        item->setParentItem(folder(VHFolderTypeWebLogins));
        item->setData(QJsonObject { { s("fields"),
            QJsonObject { { s("url"), s("https://bank.example") }, { s("password"), s("old") } } } });
        ASSERT_TRUE(store->database->saveItem(item));
        container->changeItem(item);
        ASSERT_TRUE(waitFor([&] {
            return container->presenter()->uuid() == item->uuid() && !container->presenter()->isLoading();
        }));
        pane = container->itemDetailView();
        ASSERT_TRUE(container->presenter()->edit());
        QCoreApplication::processEvents();
        row = pane->model()->rowOfKey(s("password"));
        ASSERT_GE(row, 0);
    }

    VHItemDetailView *pane = nullptr;
    int row = -1;
};

TEST_F(GeneratorInPane, OpensAtThePasswordFieldAndFillsItWhenASettingChanges)
{
    VHDetailTableView *table = pane->tableView();
    const QModelIndex value = pane->model()->index(row, VHDetailTableModel::ValueColumn);
    table->setFocus();
    table->setCurrentIndex(value);
    auto *generator = qobject_cast<VHPasswordGeneratorView *>(pane->generatorPopover());
    ASSERT_TRUE(generator);
    EXPECT_TRUE(generator->isVisible());
    auto *field = qobject_cast<QLineEdit *>(table->indexWidget(value));
    ASSERT_TRUE(field);
    // Beside the field, and showing its length; opening generated nothing.
    const QRect fieldRect(field->mapTo(pane, QPoint(0, 0)), field->size());
    EXPECT_FALSE(generator->geometry().intersects(fieldRect))
        << generator->x() << "," << generator->y() << " " << generator->width() << "x" << generator->height()
        << " field " << fieldRect.x() << "," << fieldRect.y() << " " << fieldRect.width() << "x"
        << fieldRect.height() << " pane " << pane->width() << "x" << pane->height();
    EXPECT_EQ(child<QLabel>(*generator, "generatorLengthLabel")->text(), s("3"));
    EXPECT_EQ(field->text(), s("old"));
    EXPECT_FALSE(state.unsavedChanges());

    QSignalSpy generated(generator, &VHPasswordGeneratorView::passwordGenerated);
    child<QSpinBox>(*generator, "generatorSymbolsWeight")->setValue(0);
    ASSERT_EQ(generated.count(), 1);
    const QString password = generated.first().first().toString();
    EXPECT_EQ(password.size(), 3); // the length of what the field held
    EXPECT_EQ(field->text(), password);
    EXPECT_EQ(container->presenter()->rows().at(row)->objectValue().toString(), password);
    EXPECT_TRUE(state.unsavedChanges());
    EXPECT_EQ(defaults->integerValue(VHSettingsKeys::PasswordGeneratorSymbolsWeight), 0);

    // Typing goes on in the field; the generator's slider follows it.
    field->setFocus();
    QTest::keyClicks(field, s("12345"));
    EXPECT_EQ(child<QLabel>(*generator, "generatorLengthLabel")->text(), s("8"));
}

TEST_F(GeneratorInPane, KeyboardEntersTheGeneratorAndEscapeReturnsToTheField)
{
    VHDetailTableView *table = pane->tableView();
    const QModelIndex value = pane->model()->index(row, VHDetailTableModel::ValueColumn);
    table->setFocus();
    table->setCurrentIndex(value);
    QPointer<QWidget> generator = pane->generatorPopover();
    ASSERT_TRUE(generator);
    auto *field = qobject_cast<QLineEdit *>(table->indexWidget(value));
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(generator->isAncestorOf(QApplication::focusWidget()));
    // The field closed behind the keyboard; the generator stays with its row.
    EXPECT_TRUE(generator->isVisible());
    // Tab and Shift-Tab go round the generator's controls, open or folded,
    // never on to the window's other controls.
    for (const bool options : { false, true }) {
        if (options)
            qobject_cast<VHPasswordGeneratorView *>(generator.data())->showOptions(true);
        QWidget *first = QApplication::focusWidget();
        for (const auto &[key, modifiers] : { std::pair(Qt::Key_Tab, Qt::NoModifier), std::pair(Qt::Key_Backtab, Qt::ShiftModifier) }) {
            QStringList visited;
            for (int step = 0; step < 40; ++step) {
                QTest::keyClick(QApplication::focusWidget(), key, modifiers);
                ASSERT_TRUE(QApplication::focusWidget());
                ASSERT_TRUE(generator->isAncestorOf(QApplication::focusWidget()))
                    << "after " << visited.join(u", ").toStdString() << " the keyboard is on "
                    << QApplication::focusWidget()->objectName().toStdString();
                visited.append(QApplication::focusWidget()->objectName());
                if (QApplication::focusWidget() == first)
                    break;
            }
            EXPECT_EQ(QApplication::focusWidget(), first) << visited.join(u", ").toStdString();
            EXPECT_GE(visited.size(), 2);
        }
    }

    // Escape in the generator closes it and opens the password field again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(!generator || !generator->isVisible());
    EXPECT_TRUE(state.editing());
    EXPECT_EQ(table->currentIndex(), value);
    EXPECT_TRUE(qobject_cast<QLineEdit *>(table->indexWidget(value)));

    // Leaving edit mode closes a generator that is open.
    table->setCurrentIndex(
        pane->model()->index(pane->model()->rowOfKey(s("url")), VHDetailTableModel::ValueColumn));
    table->setCurrentIndex(value);
    generator = pane->generatorPopover();
    ASSERT_TRUE(generator && generator->isVisible());
    container->presenter()->cancel();
    EXPECT_TRUE(!generator || !generator->isVisible());
}

} // namespace
