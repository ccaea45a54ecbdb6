#include "app/RememberedSettings.h"

#include "app/CameraPortController.h"
#include "app/SettingsFile.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "camera/NetworkPort.h"
#include "camera/PortPaths.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSlider>

#include <cstdio>

namespace {

// How far into the window's frame a point must be on a screen for the remembered place to
// count as visible: enough of the title bar to take hold of.
constexpr int kGrip = 40;

bool onScreen(const QPoint &topLeft)
{
    const QPoint grip = topLeft + QPoint(kGrip, kGrip / 2);
    const QScreen *screen = QGuiApplication::screenAt(grip);
    return screen && screen->availableGeometry().contains(grip);
}

} // namespace

QString RememberedSettings::defaultPath()
{
    const std::filesystem::path folder = portFolder().parent_path();
    return QString::fromStdString((folder / "kelvra23.conf").string());
}

RememberedSettings::RememberedSettings(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
    // Only a small regular file is read, without ever blocking; anything else, and a file
    // that does not parse, counts as holding nothing.
    if (const std::optional<std::string> text
        = SettingsFile::read(QFile::encodeName(path).toStdString()))
        if (const std::optional<SettingsValues> values = SettingsFile::parse(*text))
            m_loaded = fromSettingsValues(*values);
    m_stored = m_loaded;
    m_port = m_loaded.port;
    m_networkPort = m_loaded.networkPort;
    m_position = m_loaded.position;
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveIfChanged(); });
}

void RememberedSettings::attach(TfrmMain &window, ViewState &state)
{
    m_window = &window;
    m_state = &state;
    // Wayland gives a window no say in its place, nor tells it where it is.
    m_placeable = !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));

    PortComboBox *ports = window.portList();
    if (!m_loaded.networkPort.empty())
        window.addNetworkPort(QString::fromStdString(m_loaded.networkPort));
    const QString port = QString::fromStdString(m_loaded.port);
    const int row = ports->findText(port, Qt::MatchExactly);
    if (row >= 0 && port != CameraPortController::networkRowText()) // that row only asks
        ports->setCurrentIndex(row);
    // The sliders' own handlers update the shared state and the value labels.
    window.pointSlider()->setValue(m_loaded.pointSize);
    window.heightSlider()->setValue(m_loaded.heightRatio);
    window.brightSlider()->setValue(m_loaded.brightDivisor);
    state.colourMap = m_loaded.colourMap;
    state.flatImage = m_loaded.flatImage;
    if (m_placeable && m_loaded.position) {
        const QPoint topLeft(m_loaded.position->x, m_loaded.position->y);
        if (onScreen(topLeft))
            window.setStartPosition(topLeft);
    }

    // Only a pick the user makes in the open list counts, or a port that opened: the list
    // falling back to COM1 when a device goes away keeps the device remembered, and a key
    // that moves through the closed box (End) picks nothing for the next start. The pick is
    // what the list shows once the window handled it (its connection comes first): the last
    // row asks for a network port and shows the port given, or the pick before when cancelled.
    connect(ports, &PortComboBox::picked, this,
            [this, ports] { rememberPort(ports->currentText()); });
    connect(&window, &TfrmMain::portOpened, this, &RememberedSettings::rememberPort);
    for (QSlider *slider : {window.pointSlider(), window.heightSlider(), window.brightSlider()})
        connect(slider, &QSlider::valueChanged, this, &RememberedSettings::changed);
    window.installEventFilter(this);
}

bool RememberedSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        // The place the window opens at (centred, or the one remembered) is not a change;
        // it is known once the window's own showEvent has placed it.
        if (!m_placedAt)
            QTimer::singleShot(0, this, [this] { m_placedAt = m_window->pos(); });
        break;
    case QEvent::Move:
        if (m_placeable && m_placedAt && m_window->isVisible()
            && !(m_window->windowState()
                 & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
            && (m_moved || m_window->pos() != *m_placedAt)) {
            m_moved = true;
            m_position = ViewSettings::Position {m_window->x(), m_window->y()};
            changed();
        }
        break;
    case QEvent::KeyRelease:
        changed(); // a key may have switched the colour map or the view's mode
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void RememberedSettings::rememberPort(const QString &name)
{
    m_port = name.toStdString();
    if (NetworkPort::isNetworkName(m_port))
        m_networkPort = m_port;
    changed();
}

void RememberedSettings::changed()
{
    m_saveTimer.start();
}

ViewSettings RememberedSettings::current() const
{
    ViewSettings now = m_stored;
    now.port = m_port;
    now.networkPort = m_networkPort;
    now.position = m_position;
    if (m_window) {
        now.pointSize = m_window->pointSlider()->value();
        now.heightRatio = m_window->heightSlider()->value();
        now.brightDivisor = m_window->brightSlider()->value();
    }
    if (m_state) {
        now.colourMap = m_state->colourMap;
        now.flatImage = m_state->flatImage;
    }
    return now;
}

std::optional<QString> RememberedSettings::saveIfChanged()
{
    m_saveTimer.stop();
    const ViewSettings now = current();
    if (now == m_stored)
        return std::nullopt;

    // The whole file is ours: a damaged one is replaced, not merged, and the file there is
    // never opened (a FIFO would hold the window until another program opened it).
    const std::optional<std::string> refused = SettingsFile::write(
        QFile::encodeName(m_path).toStdString(), SettingsFile::format(toSettingsValues(now)));
    if (!refused) {
        m_stored = now;
        return std::nullopt;
    }
    const QString failure = QString::fromStdString(*refused);
    if (!m_failureTold) {
        m_failureTold = true;
        std::fprintf(stderr, "kelvra23: the settings are not kept: %s: %s\n", qPrintable(m_path),
                     qPrintable(failure));
    }
    return failure;
}
