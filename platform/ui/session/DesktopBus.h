#pragma once
// logind's names, and the buses the session adapters speak on.
#include <string>

#include <QDBusConnection>

namespace Zeq::Platform {

inline constexpr const char* kLogindService = "org.freedesktop.login1";
inline constexpr const char* kLogindPath = "/org/freedesktop/login1";
inline constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
// A bus that does not answer within this must not hang the user interface.
inline constexpr int kLogindTimeoutMs = 2000;

// The desktop's bus of that type for an empty address, else a private
// connection to the bus at sAddress (tests run mocks there).
QDBusConnection ConnectBus(const std::string& sAddress, QDBusConnection::BusType type);

} // namespace Zeq::Platform
