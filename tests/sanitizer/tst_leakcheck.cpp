// The sanitized build's leak check still sees this project's leaks: scripts/lsan.supp names
// only third-party code, by library or by function, and none of its entries hides a leak made
// by our code wherever that code runs. A probe that leaks on purpose (leak_probe.cpp) must
// fail, with its leak and nothing else reported, and the same probe leaking nothing must pass,
// so that the suppressions also cover whatever the libraries keep to the end on this release.

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kProbe = QStringLiteral(KELVRA_BIN_DIR "/leak_probe");
constexpr int kRunMs = 120000; // a sanitized window on a loaded machine starts in seconds

} // namespace

class TestLeakCheck : public QObject
{
    Q_OBJECT

private slots:
    void ownLeaksAreReported_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("function"); // where the leak is; empty: none
        QTest::addColumn<int>("bytes");
        QTest::newRow("no leak") << "none"
                                 << "" << 0;
        QTest::newRow("in main") << "main"
                                 << "leakFromMain" << 4321;
        QTest::newRow("in an event handler") << "event"
                                             << "leakFromEvent" << 4322;
        QTest::newRow("in the view's GL paint") << "paint"
                                                << "leakFromPaint" << 4323;
    }
    void ownLeaksAreReported()
    {
        QFETCH(QString, mode);
        QFETCH(QString, function);
        QFETCH(int, bytes);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The repository's suppressions, as test.sh sets them, whoever runs this test.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QStringLiteral("halt_on_error=1:detect_leaks=1"));
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   QStringLiteral("suppressions=" KELVRA_SOURCE_DIR
                                  "/scripts/lsan.supp:print_suppressions=0"));
        probe.setProcessEnvironment(env);
        probe.start(kProbe, {mode});
        QVERIFY(probe.waitForFinished(kRunMs));
        const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        if (function.isEmpty()) {
            QVERIFY2(probe.exitCode() == 0, qPrintable(errors));
            QVERIFY2(!errors.contains(QLatin1String("LeakSanitizer")), qPrintable(errors));
            return;
        }
        QVERIFY2(probe.exitCode() != 0, qPrintable(errors));
        QVERIFY2(errors.contains(QLatin1String("ERROR: LeakSanitizer: detected memory leaks")),
                 qPrintable(errors));
        QVERIFY2(errors.contains(function), qPrintable(errors));
        // This leak and nothing else.
        const QString summary = QStringLiteral("SUMMARY: AddressSanitizer: %1 byte(s) leaked in "
                                               "1 allocation(s).")
                                    .arg(bytes);
        QVERIFY2(errors.contains(summary), qPrintable(errors));
    }
};

QTEST_MAIN(TestLeakCheck)
#include "tst_leakcheck.moc"
