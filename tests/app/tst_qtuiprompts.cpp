#include "app/AppSkin.h"
#include "app/QtUiPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <optional>

namespace {

// The mean grey level (0 black .. 255 white) of a picture.
double meanGrey(const QImage &picture)
{
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            sum += qGray(picture.pixel(x, y));
    }
    return sum / (double(picture.width()) * picture.height());
}

// Runs check on the modal dialog of type T once it is up, then closes it; a stall closes
// whatever is left.
template<typename T> void whenUp(QTimer &probe, const std::function<void(T *)> &check)
{
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&probe, check] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        probe.stop();
        check(dialog);
    });
    probe.start();
    QTimer::singleShot(20000, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
}

constexpr double kDark = 100; // a dark theme's surfaces are well below mid-grey

} // namespace

// The real boxes: caption, icon, text and buttons, read while the box is up and then
// dismissed with its OK button.
class TestQtUiPrompts : public QObject
{
    Q_OBJECT

private slots:
    // The application's colours, as the program sets them at start.
    void initTestCase() { QApplication::setPalette(AppSkin::palette(QApplication::palette())); }

    void boxes_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("icon");
        QTest::newRow("notice") << false << int(QMessageBox::NoIcon);
        QTest::newRow("error") << true << int(QMessageBox::Critical);
    }
    void boxes()
    {
        QFETCH(bool, error);
        QFETCH(int, icon);
        QWidget parent;
        QtUiPrompts prompts;
        prompts.setParentWidget(&parent);

        QString title, text;
        int shownIcon = -1;
        QStringList buttons;
        double grey = 255;
        QTimer probe;
        whenUp<QMessageBox>(probe, [&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            shownIcon = int(box->icon());
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            grey = meanGrey(box->grab().toImage());
            box->button(QMessageBox::Ok)->click();
        });
        if (error)
            prompts.showError(QStringLiteral("Something failed."));
        else
            prompts.showNotice(QStringLiteral("Image saved successfully!"));

        QCOMPARE(title, QString("Kelvra 23"));
        QCOMPARE(text, error ? QString("Something failed.") : QString("Image saved successfully!"));
        QCOMPARE(shownIcon, icon);
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0].remove('&'), QString("OK"));
        QVERIFY2(grey < kDark, qPrintable(QString::number(grey))); // the window's dark theme
    }

    // Every box goes with a key: a box with Escape or Return, the file dialog with Escape
    // (nothing chosen) or with a name typed and Return.
    void dismissedByKeys_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::newRow("notice, Return") << "notice"
                                        << "" << int(Qt::Key_Return);
        QTest::newRow("notice, Escape") << "notice"
                                        << "" << int(Qt::Key_Escape);
        QTest::newRow("error, Return") << "error"
                                       << "" << int(Qt::Key_Return);
        QTest::newRow("error, Escape") << "error"
                                       << "" << int(Qt::Key_Escape);
        QTest::newRow("file dialog, Escape") << "file"
                                             << "" << int(Qt::Key_Escape);
        QTest::newRow("file dialog, a name and Return") << "file"
                                                        << "live_1.kvr" << int(Qt::Key_Return);
    }
    void dismissedByKeys()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QTemporaryDir dir;
        QFile file(dir.filePath("live_1.kvr"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QWidget parent;
        QtUiPrompts prompts;
        prompts.setParentWidget(&parent);
        bool answered = false;
        QTimer probe;
        whenUp<QDialog>(probe, [&](QDialog *dialog) {
            // Keys go where a keyboard's go: to an open completion list, else to the box's
            // focused control, else to the box.
            const auto target = [dialog] {
                if (QWidget *popup = QApplication::activePopupWidget())
                    return popup;
                return dialog->focusWidget() ? dialog->focusWidget()
                                             : static_cast<QWidget *>(dialog);
            };
            if (!typed.isEmpty())
                QTest::keyClicks(target(), typed);
            // A completion list the typing opened takes the first Return, as it would.
            for (int i = 0; i < 3 && dialog->isVisible(); ++i)
                QTest::keyClick(target(), Qt::Key(key));
            answered = !dialog->isVisible();
        });
        std::optional<QString> chosen;
        if (box == "notice")
            prompts.showNotice(QStringLiteral("Image saved successfully!"));
        else if (box == "error")
            prompts.showError(QStringLiteral("Something failed."));
        else
            chosen = prompts.openFile("Select Image File", dir.path(),
                                      {"Kelvra Data Files (*.kvr)"}, 0);
        QVERIFY(answered);
        QCOMPARE(chosen.has_value(), !typed.isEmpty());
        if (chosen)
            QCOMPARE(*chosen, dir.filePath("live_1.kvr"));
    }

    // The file dialog is Qt's own, in the same dark theme: its list too.
    void fileDialogIsDark()
    {
        QTemporaryDir dir;
        QWidget parent;
        QtUiPrompts prompts;
        prompts.setParentWidget(&parent);
        double dialogGrey = 255, listGrey = 255;
        QTimer probe;
        whenUp<QFileDialog>(probe, [&](QFileDialog *dialog) {
            dialogGrey = meanGrey(dialog->grab().toImage());
            for (QTreeView *list : dialog->findChildren<QTreeView *>()) {
                if (list->isVisible())
                    listGrey = meanGrey(list->viewport()->grab().toImage());
            }
            dialog->reject();
        });
        const std::optional<QString> answer
            = prompts.openFile("Select Image File", dir.path(), {"Kelvra Data Files (*.kvr)"}, 0);
        QVERIFY(!answer);
        QVERIFY2(dialogGrey < kDark, qPrintable(QString::number(dialogGrey)));
        QVERIFY2(listGrey < kDark, qPrintable(QString::number(listGrey)));
    }

    // The text box: the caption, the label and the text it starts with; OK gives what was
    // typed, Cancel nothing.
    void textBox_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void textBox()
    {
        QFETCH(bool, accept);
        QWidget parent;
        QtUiPrompts prompts;
        prompts.setParentWidget(&parent);
        QString title, label, initial;
        double grey = 255;
        QTimer probe;
        whenUp<QInputDialog>(probe, [&](QInputDialog *dialog) {
            title = dialog->windowTitle();
            label = dialog->labelText();
            initial = dialog->textValue();
            grey = meanGrey(dialog->grab().toImage());
            QLineEdit *field = dialog->findChild<QLineEdit *>();
            QVERIFY(field);
            field->selectAll();
            QTest::keyClicks(field, "camera-pi.local:3001");
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        const std::optional<QString> answer = prompts.askText("HOST:PORT:", "host:1");
        QCOMPARE(title, QString("Kelvra 23"));
        QCOMPARE(label, QString("HOST:PORT:"));
        QCOMPARE(initial, QString("host:1"));
        QCOMPARE(answer, accept ? std::optional<QString>("camera-pi.local:3001") : std::nullopt);
        QVERIFY2(grey < kDark, qPrintable(QString::number(grey)));
    }
};

QTEST_MAIN(TestQtUiPrompts)
#include "tst_qtuiprompts.moc"
