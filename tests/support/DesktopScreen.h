#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cstring>

// The X screen a compositor under test shows its output on (KELVRA_SCREEN_DISPLAY, set by
// with-weston.sh): read back with xwd, and a real pointer moved and clicked with xdotool, so
// a test sees and does what a user would.
class DesktopScreen
{
public:
    DesktopScreen()
        : m_display(qEnvironmentVariable("KELVRA_SCREEN_DISPLAY"))
    {
    }

    bool isAvailable() const { return !m_display.isEmpty(); }

    // What the screen shows now, as RGB32; a null image when it cannot be read.
    QImage grab() const
    {
        QProcess xwd;
        xwd.start(QStringLiteral("xwd"),
                  {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-display"),
                   m_display});
        if (!xwd.waitForFinished(20000) || xwd.exitCode() != 0)
            return {};
        return fromXwd(xwd.readAllStandardOutput());
    }

    bool movePointer(QPoint to) const
    {
        return xdotool(
            {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
    }
    bool click(QPoint at) const
    {
        return movePointer(at) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    // Presses and releases keys, in xdotool's names ("h", "ctrl+s").
    bool key(const QString &keys) const { return xdotool({QStringLiteral("key"), keys}); }

private:
    bool xdotool(const QStringList &arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment([this] {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), m_display);
            return environment;
        }());
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(20000) && tool.exitCode() == 0;
    }

    // An X window dump of a 24- or 32-bit TrueColor screen. Its header is 25 big-endian
    // 32-bit fields; the pixels follow the header and the colour table, in the byte order the
    // header names.
    static QImage fromXwd(const QByteArray &dump)
    {
        constexpr int kFields = 25;
        if (dump.size() < kFields * 4)
            return {};
        const auto field = [&](int i) { return qFromBigEndian<quint32>(dump.constData() + 4 * i); };
        const quint32 headerSize = field(0), width = field(4), height = field(5);
        const quint32 byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
        const quint32 colours = field(19);
        const qint64 start = qint64(headerSize) + qint64(colours) * 12;
        if (bitsPerPixel != 32 || width == 0 || height == 0
            || start + qint64(bytesPerLine) * height > dump.size())
            return {};
        QImage image(int(width), int(height), QImage::Format_RGB32);
        for (quint32 y = 0; y < height; ++y) {
            const char *line = dump.constData() + start + qint64(bytesPerLine) * y;
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
            for (quint32 x = 0; x < width; ++x) {
                const quint32 pixel = byteOrder == 0 ? qFromLittleEndian<quint32>(line + 4 * x)
                                                     : qFromBigEndian<quint32>(line + 4 * x);
                out[x] = 0xff000000u | (pixel & 0x00ffffffu);
            }
        }
        return image;
    }

    QString m_display;
};
