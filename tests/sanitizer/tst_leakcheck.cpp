// The sanitized build's leak check still sees this project's leaks: scripts/lsan.supp names
// only third-party code, by library or by function, and none of its entries hides a leak made
// by our code wherever that code runs. A probe that leaks on purpose (leak_probe.cpp) must
// fail with its leaks reported, and the same probe leaking nothing must pass, so that the
// suppressions also cover whatever the libraries keep to the end on this release.

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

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
        QTest::addColumn<int>("bytes"); // the size of the block leaked there; 0: none
        QTest::newRow("no leak") << QStringLiteral("none") << 0;
        QTest::newRow("in main") << QStringLiteral("main") << 4321;
        QTest::newRow("in an event handler") << QStringLiteral("event") << 4322;
        QTest::newRow("in the view's GL paint") << QStringLiteral("paint") << 4323;
    }
    void ownLeaksAreReported()
    {
        QFETCH(QString, mode);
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
        if (bytes == 0) {
            QVERIFY2(probe.exitCode() == 0, qPrintable(errors));
            QVERIFY2(!errors.contains(QLatin1String("LeakSanitizer")), qPrintable(errors));
            return;
        }
        QVERIFY2(probe.exitCode() != 0, qPrintable(errors));
        QVERIFY2(errors.contains(QLatin1String("ERROR: LeakSanitizer: detected memory leaks")),
                 qPrintable(errors));
        // The block and the QObject, each reported with the place in our code that made it.
        const QStringList leaks = errors.split(QRegularExpression(QStringLiteral("\\n(?=\\S)")));
        const auto ours = [&](const QString &kind) {
            return std::count_if(leaks.cbegin(), leaks.cend(), [&](const QString &leak) {
                return leak.startsWith(kind) && leak.contains(QLatin1String("leak_probe.cpp"));
            });
        };
        QVERIFY2(ours(QStringLiteral("Direct leak of %1 byte(s)").arg(bytes)) == 1,
                 qPrintable(errors));
        QVERIFY2(ours(QStringLiteral("Indirect leak of ")) >= 1, qPrintable(errors));
    }
};

QTEST_MAIN(TestLeakCheck)
#include "tst_leakcheck.moc"
