/*
 * Gives code written against errno the Windows error numbers as typed constants, together with
 * functions that name, describe, derive and store them. A constant alone is not enough for the
 * lookups: they know a code only through its row in kRows in WinError.cpp. The Windows headers
 * define the same names as macros, so including them ahead of this header would break its
 * declarations.
 */
#pragma once
// The Windows and Winsock error numbers the program speaks (for example
// 10061 for a refused connection), with their symbolic names and a short
// text, the mapping from errno to them, and a per-thread "last error".
// Any thread may call every function.
#include <cstdint>

namespace Zeq::Platform {

// Win32 codes.
inline constexpr uint32_t NO_ERROR = 0;
// Same value as NO_ERROR, so the two can be compared freely, but GetWinErrorName reports 0 as
// "NO_ERROR".
inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
// Stands for both EMFILE and ENFILE, so it does not tell whether the process or the whole system
// ran out of files.
inline constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
// EBADF maps here and not to WSAEBADF, also when the descriptor was meant to be a socket.
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERROR_OUTOFMEMORY = 14;
inline constexpr uint32_t ERROR_WRITE_PROTECT = 19;
inline constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32_t ERROR_LOCK_VIOLATION = 33;
inline constexpr uint32_t ERROR_HANDLE_EOF = 38;
inline constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr uint32_t ERROR_FILE_EXISTS = 80;
// Receives E2BIG as well as EINVAL. Code that looks for a bad argument after an errno mapping must
// compare with this value and not with WSAEINVAL.
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_BROKEN_PIPE = 109;
// Also the result for EFBIG, so it can mean that a file reached its size limit while the disk
// still has room.
inline constexpr uint32_t ERROR_DISK_FULL = 112;
inline constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr uint32_t ERROR_INVALID_NAME = 123;
inline constexpr uint32_t ERROR_DIR_NOT_EMPTY = 145;
// The target for ELOOP, too many symbolic links in a path; WSAELOOP is not produced from errno.
inline constexpr uint32_t ERROR_BAD_PATHNAME = 161;
inline constexpr uint32_t ERROR_BUSY = 170;
inline constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERROR_MORE_DATA = 234;
inline constexpr uint32_t WAIT_TIMEOUT = 258;
inline constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr uint32_t ERROR_DIRECTORY = 267;
inline constexpr uint32_t ERROR_OPERATION_ABORTED = 995;
inline constexpr uint32_t ERROR_IO_INCOMPLETE = 996;
inline constexpr uint32_t ERROR_IO_PENDING = 997;
inline constexpr uint32_t ERROR_NOACCESS = 998;
inline constexpr uint32_t ERROR_IO_DEVICE = 1117;
inline constexpr uint32_t ERROR_NOT_FOUND = 1168;
inline constexpr uint32_t ERROR_CANCELLED = 1223;
inline constexpr uint32_t ERROR_CONNECTION_REFUSED = 1225;
inline constexpr uint32_t ERROR_GRACEFUL_DISCONNECT = 1226;
inline constexpr uint32_t ERROR_CONNECTION_INVALID = 1229;
inline constexpr uint32_t ERROR_NETWORK_UNREACHABLE = 1231;
inline constexpr uint32_t ERROR_HOST_UNREACHABLE = 1232;
inline constexpr uint32_t ERROR_PORT_UNREACHABLE = 1234;
inline constexpr uint32_t ERROR_REQUEST_ABORTED = 1235;
inline constexpr uint32_t ERROR_CONNECTION_ABORTED = 1236;
inline constexpr uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
// ETIME becomes this code, but ETIMEDOUT becomes WSAETIMEDOUT (10060). A check for timeouts after
// an errno mapping has to consider both.
inline constexpr uint32_t ERROR_TIMEOUT = 1460;
// The fallback for an errno value without a counterpart, so the original cause cannot be read back
// from it.
inline constexpr uint32_t ERROR_FUNCTION_FAILED = 1627;
inline constexpr uint32_t ERROR_BAD_USERNAME = 2202;
inline constexpr uint32_t ERROR_NOT_CONNECTED = 2250;
inline constexpr uint32_t ERROR_OPEN_FILES = 2401;
inline constexpr uint32_t ERROR_ACTIVE_CONNECTIONS = 2402;
inline constexpr uint32_t ERROR_DEVICE_IN_USE = 2404;
inline constexpr uint32_t ERROR_DS_NOT_INSTALLED = 8200;
inline constexpr uint32_t ERROR_WINHTTP_TIMEOUT = 12002;
inline constexpr uint32_t ERROR_WINHTTP_INVALID_URL = 12005;
inline constexpr uint32_t ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
inline constexpr uint32_t ERROR_WINHTTP_CANNOT_CONNECT = 12029;
inline constexpr uint32_t ERROR_WINHTTP_CONNECTION_ERROR = 12030;
inline constexpr uint32_t ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr uint32_t ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152;
// The highest code with a name. The test walks the numbers below 13000, so a constant above that
// would need a higher limit there.
inline constexpr uint32_t ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT = 12166;

// Winsock codes.
inline constexpr uint32_t WSA_IO_PENDING = ERROR_IO_PENDING;
// Like WSA_IO_PENDING, this is a second name for a Win32 value, so lookups answer with the Win32
// name: 995 gives "ERROR_OPERATION_ABORTED".
inline constexpr uint32_t WSA_OPERATION_ABORTED = ERROR_OPERATION_ABORTED;
inline constexpr uint32_t WSAEINTR = 10004;
inline constexpr uint32_t WSAEBADF = 10009;
inline constexpr uint32_t WSAEACCES = 10013;
inline constexpr uint32_t WSAEFAULT = 10014;
inline constexpr uint32_t WSAEINVAL = 10022;
inline constexpr uint32_t WSAEMFILE = 10024;
// The result for EAGAIN, which means "try again later" and is no lasting failure on a non-blocking
// socket.
inline constexpr uint32_t WSAEWOULDBLOCK = 10035;
inline constexpr uint32_t WSAEINPROGRESS = 10036;
inline constexpr uint32_t WSAEALREADY = 10037;
inline constexpr uint32_t WSAENOTSOCK = 10038;
inline constexpr uint32_t WSAEDESTADDRREQ = 10039;
inline constexpr uint32_t WSAEMSGSIZE = 10040;
inline constexpr uint32_t WSAEPROTOTYPE = 10041;
inline constexpr uint32_t WSAENOPROTOOPT = 10042;
inline constexpr uint32_t WSAEPROTONOSUPPORT = 10043;
inline constexpr uint32_t WSAESOCKTNOSUPPORT = 10044;
inline constexpr uint32_t WSAEOPNOTSUPP = 10045;
inline constexpr uint32_t WSAEPFNOSUPPORT = 10046;
inline constexpr uint32_t WSAEAFNOSUPPORT = 10047;
inline constexpr uint32_t WSAEADDRINUSE = 10048;
inline constexpr uint32_t WSAEADDRNOTAVAIL = 10049;
inline constexpr uint32_t WSAENETDOWN = 10050;
inline constexpr uint32_t WSAENETUNREACH = 10051;
inline constexpr uint32_t WSAENETRESET = 10052;
inline constexpr uint32_t WSAECONNABORTED = 10053;
inline constexpr uint32_t WSAECONNRESET = 10054;
inline constexpr uint32_t WSAENOBUFS = 10055;
inline constexpr uint32_t WSAEISCONN = 10056;
inline constexpr uint32_t WSAENOTCONN = 10057;
inline constexpr uint32_t WSAESHUTDOWN = 10058;
inline constexpr uint32_t WSAETIMEDOUT = 10060;
inline constexpr uint32_t WSAECONNREFUSED = 10061;
inline constexpr uint32_t WSAELOOP = 10062;
inline constexpr uint32_t WSAENAMETOOLONG = 10063;
inline constexpr uint32_t WSAEHOSTDOWN = 10064;
inline constexpr uint32_t WSAEHOSTUNREACH = 10065;
inline constexpr uint32_t WSASYSNOTREADY = 10091;
inline constexpr uint32_t WSANOTINITIALISED = 10093;
inline constexpr uint32_t WSAEDISCON = 10101;
inline constexpr uint32_t WSAHOST_NOT_FOUND = 11001;
inline constexpr uint32_t WSATRY_AGAIN = 11002;
inline constexpr uint32_t WSANO_RECOVERY = 11003;
inline constexpr uint32_t WSANO_DATA = 11004;

// The symbolic name of a code ("WSAECONNREFUSED"); nullptr for a code
// outside the table.
const char* GetWinErrorName(uint32_t uiCode);

// A short description of a code; "Unknown error" outside the table.
const char* GetWinErrorText(uint32_t uiCode);

// The Winsock code for errno values of socket operations, otherwise the
// Win32 code; ERROR_FUNCTION_FAILED for an errno without a counterpart.
uint32_t WinErrorFromErrno(int iErrno);

// The calling thread's last error, as GetLastError and SetLastError.
uint32_t GetLastError();
// Affects the calling thread only; to report a worker's failure elsewhere, pass the code itself
// along.
void SetLastError(uint32_t uiCode);
// Sets the last error from errno and returns it.
uint32_t SetLastErrorFromErrno(int iErrno);

} // namespace Zeq::Platform
