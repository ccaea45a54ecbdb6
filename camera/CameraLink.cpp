/*
 * Forwards every CameraLine call to one of two owned lines, serial or network, chosen afresh at
 * each open() from the stored port name. Both lines feed the same assembler, and their signals are
 * re-emitted as this object's own, so listeners see one line whatever its kind. setPortName only
 * stores the name and device until open() hands them to the chosen line.
 */
#include "camera/CameraLink.h"

#include "camera/NetworkLine.h"
#include "camera/NetworkPort.h"
#include "camera/SerialLink.h"

CameraLink::CameraLink(FrameAssembler &assembler, QObject *parent)
    : CameraLine(parent)
    , m_serial(new SerialLink(assembler, this))
    , m_network(new NetworkLine(assembler, this))
    , m_active(m_serial)
{
    // Both lines are connected once, here, so switching kind at open() needs no reconnecting.
    adopt(m_serial);
    adopt(m_network);
}

CameraLink::~CameraLink()
{
    // Both go first, while the assembler they feed still exists.
    delete m_serial;
    delete m_network;
}

void CameraLink::adopt(CameraLine *line)
{
    connect(line, &CameraLine::opened, this, &CameraLine::opened);
    connect(line, &CameraLine::openFailed, this, &CameraLine::openFailed);
    connect(line, &CameraLine::deviceLost, this, &CameraLine::deviceLost);
    connect(line, &CameraLine::bytesArrived, this, &CameraLine::bytesArrived);
}

void CameraLink::setPortName(const QString &name, const QString &device)
{
    m_portName = name;
    m_device = device;
}

void CameraLink::open()
{
    // An open or connecting line is left alone: moving m_active away from it now would lose track
    // of it, and later calls would reach the other line.
    if (m_active->isOpen() || m_active->isConnecting())
        return;
    const bool network = NetworkPort::isNetworkName(m_portName.toStdString());
    m_active = network ? static_cast<CameraLine *>(m_network) : m_serial;
    m_active->setPortName(m_portName, m_device);
    m_active->open();
}

void CameraLink::writeByte(char byte)
{
    // This goes to the line opened last, even after it closed; before any open(), it goes to the
    // serial line.
    m_active->writeByte(byte);
}

void CameraLink::close()
{
    m_active->close();
}

bool CameraLink::isOpen() const
{
    return m_active->isOpen();
}

bool CameraLink::isConnecting() const
{
    return m_active->isConnecting();
}

QString CameraLink::devicePath() const
{
    return m_active->devicePath();
}

QString CameraLink::lineSettings() const
{
    return m_active->lineSettings();
}

QString CameraLink::peer() const
{
    return m_active->peer();
}
