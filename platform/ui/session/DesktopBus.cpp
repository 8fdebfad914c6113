/*
 * Hands out Qt's shared bus for an empty address, else a connection named after the address, which
 * Qt returns again for the same name.
 */
#include "platform/ui/session/DesktopBus.h"

#include <QString>

namespace Zeq::Platform {

QDBusConnection ConnectBus(const std::string& sAddress, QDBusConnection::BusType type)
{
    if (sAddress.empty())
        return type == QDBusConnection::SystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
    const QString sAddr = QString::fromStdString(sAddress);
    return QDBusConnection::connectToBus(sAddr, "zd-" + sAddr);
}

} // namespace Zeq::Platform
