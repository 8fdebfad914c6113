#pragma once
// Unix datagram sockets by path, for the processes of one user: a bound
// socket learns the sender's credentials of every datagram, so a receiver
// drops what another user sent. Any thread may call.
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace Zeq::Platform {

// A socket bound to sPath (0600) that receives with credentials. A path
// left by a socket whose owner ended (connections refused) is taken over.
// -1 with the reason in sError, for example when a live socket holds it.
int BindLocalDatagramSocket(const std::string& sPath, std::string& sError);

enum class ELocalSend { Sent, Stale, Busy, Failed };
// One datagram to the socket at sPath, without waiting: Stale when nobody
// receives there any more, Busy when the receiver's queue is full.
ELocalSend SendLocalDatagram(const std::string& sPath, const void* pData, size_t uiSize);

enum class ELocalReceive { Received, Dropped, Empty };
// Takes one waiting datagram without waiting. Received when it came from
// this user and fits uiCapacity (its size in uiSize); Dropped for any other;
// Empty when none waits.
ELocalReceive ReceiveLocalDatagram(int iSocket, void* pBuffer, size_t uiCapacity, size_t& uiSize);

} // namespace Zeq::Platform
