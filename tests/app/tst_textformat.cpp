/*
 * Checks TextFormat's three text helpers against fixed expectations: general prints a double in at
 * most 15 significant digits, with E notation at large and very small magnitudes; readout joins
 * three floats into one X=, Y=, Z= line; errorText ends a message with a full stop where needed.
 * Each data function fills the rows its namesake compares.
 */
#include "app/TextFormat.h"

#include <QTest>

class TestTextFormat : public QObject
{
    Q_OBJECT

private slots:
    void general_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("integral") << -20.0 << "-20";
        QTest::newRow("large integral") << 123456789012345.0 << "123456789012345";
        QTest::newRow("fraction") << 0.5 << "0.5";
        // The float is widened before formatting, so its rounding error shows in the 15 digits
        // instead of 0.1.
        QTest::newRow("float widened") << double(0.1f) << "0.100000001490116";
        QTest::newRow("15 digits round") << 2.0 / 3.0 << "0.666666666666667";
        QTest::newRow("scientific large") << 1e20 << "1E20";
        // 1e15 has 16 integral digits, one more than 15 can hold, so it takes E notation while the
        // 15-digit value above stays plain.
        QTest::newRow("15 digit boundary") << 1e15 << "1E15";
        QTest::newRow("scientific small") << 1.5e-7 << "1.5E-7";
        // 1e-5 stays fixed while 1.5e-7 above goes to E notation.
        QTest::newRow("small fixed") << 0.00001 << "0.00001";
        QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << "-INF";
    }
    void general()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(TextFormat::general(value)), text);
    }

    void readout()
    {
        // Whole values print with no decimal point or trailing zeros.
        QCOMPARE(TextFormat::readout(0.0f, 0.0f, -20.0f), std::string("X=0 Y=0 Z=-20"));
        QCOMPARE(TextFormat::readout(-256.0f, 361.0f, 10.0f), std::string("X=-256 Y=361 Z=10"));
    }

    void errorText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a point") << "Division by zero"
                                             << "Division by zero.";
        QTest::newRow("point kept") << "Specified device not found (/dev/x)."
                                    << "Specified device not found (/dev/x).";
        // A message ending in a closing bracket, a question mark or a point is left as it is; only
        // a final letter or digit gains a point.
        QTest::newRow("bracket sorts before point") << "Can't open (Error 2, No such file)"
                                                    << "Can't open (Error 2, No such file)";
        QTest::newRow("digit gets a point") << "Error 5"
                                            << "Error 5.";
        QTest::newRow("a question ends the sentence")
            << "Nothing answers on h:1: is ser2net running there?"
            << "Nothing answers on h:1: is ser2net running there?";
        QTest::newRow("empty stays empty") << ""
                                           << "";
    }
    void errorText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(TextFormat::errorText(message.toStdString())), shown);
    }
};

QTEST_APPLESS_MAIN(TestTextFormat)
#include "tst_textformat.moc"
