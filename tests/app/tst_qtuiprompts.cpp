#include "app/QtUiPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// The real boxes: caption, icon, text and buttons, read while the box is up and then
// dismissed with its OK button.
class TestQtUiPrompts : public QObject
{
    Q_OBJECT

private slots:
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
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            probe.stop();
            title = box->windowTitle();
            text = box->text();
            shownIcon = int(box->icon());
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            box->button(QMessageBox::Ok)->click();
        });
        probe.start();
        QTimer::singleShot(20000, [] { // a stall: close whatever is left
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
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
    }
};

QTEST_MAIN(TestQtUiPrompts)
#include "tst_qtuiprompts.moc"
