/*
 * Turns error numbers into names and texts, and errno values into Windows codes, by way of two
 * constant tables. The name and text lookups share one binary search over kRows, so the order of
 * that table matters, while the errno mapping is a plain scan of kErrnoRows. A thread-local
 * variable holds the last error, and nothing here changes it except the two setters. In a typical
 * path the errno of a failed call goes into SetLastErrorFromErrno, and the same thread later reads
 * the code back and asks for its text.
 */
#include "platform/WinError.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace Zeq::Platform {
namespace {

// One entry of the name and text table. FindRow needs uiCode to rise from row to row, so a new
// code goes between its numeric neighbours and not at the end: 1400, say, would belong between
// ERROR_CONNECTION_ABORTED (1236) and ERROR_CLASS_ALREADY_EXISTS (1410). A row out of order can
// make the search miss that row or others near it.
struct TWinErrorRow
{
    // The search key, which must be unique. Two constants with one value share a row, so 0 is
    // listed as NO_ERROR and has no second row for ERROR_SUCCESS.
    uint32_t uiCode;
    // Points to a string literal, so a caller may keep the pointer for as long as the program runs
    // and must not free it.
    const char* pszName;
    // Written without a closing full stop, so that it can stand inside a longer message. It must
    // differ from "Unknown error", the text that stands for a code without a row.
    const char* pszText;
};

// Sorted by code.
constexpr TWinErrorRow kRows[] = {
    {NO_ERROR, "NO_ERROR", "The operation completed successfully"},
    {ERROR_INVALID_FUNCTION, "ERROR_INVALID_FUNCTION", "Incorrect function"},
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND", "The file was not found"},
    {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND", "The path was not found"},
    {ERROR_TOO_MANY_OPEN_FILES, "ERROR_TOO_MANY_OPEN_FILES", "Too many open files"},
    {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED", "Access is denied"},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE", "The handle is invalid"},
    {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY", "Not enough memory"},
    {ERROR_OUTOFMEMORY, "ERROR_OUTOFMEMORY", "Out of memory"},
    {ERROR_WRITE_PROTECT, "ERROR_WRITE_PROTECT", "The medium is write-protected"},
    {ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION", "The file is in use by another process"},
    {ERROR_LOCK_VIOLATION, "ERROR_LOCK_VIOLATION", "A part of the file is locked"},
    {ERROR_HANDLE_EOF, "ERROR_HANDLE_EOF", "Reached the end of the file"},
    {ERROR_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED", "The request is not supported"},
    {ERROR_FILE_EXISTS, "ERROR_FILE_EXISTS", "The file exists"},
    {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER", "The parameter is incorrect"},
    {ERROR_BROKEN_PIPE, "ERROR_BROKEN_PIPE", "The pipe has been ended"},
    {ERROR_DISK_FULL, "ERROR_DISK_FULL", "There is not enough space on the disk"},
    {ERROR_INSUFFICIENT_BUFFER, "ERROR_INSUFFICIENT_BUFFER", "The data area is too small"},
    {ERROR_INVALID_NAME, "ERROR_INVALID_NAME", "The file name syntax is incorrect"},
    {ERROR_DIR_NOT_EMPTY, "ERROR_DIR_NOT_EMPTY", "The folder is not empty"},
    {ERROR_BAD_PATHNAME, "ERROR_BAD_PATHNAME", "The path is invalid"},
    {ERROR_BUSY, "ERROR_BUSY", "The resource is in use"},
    {ERROR_ALREADY_EXISTS, "ERROR_ALREADY_EXISTS", "The file already exists"},
    {ERROR_FILENAME_EXCED_RANGE, "ERROR_FILENAME_EXCED_RANGE", "The file name is too long"},
    {ERROR_MORE_DATA, "ERROR_MORE_DATA", "More data is available"},
    {WAIT_TIMEOUT, "WAIT_TIMEOUT", "The wait timed out"},
    {ERROR_NO_MORE_ITEMS, "ERROR_NO_MORE_ITEMS", "No more data is available"},
    {ERROR_DIRECTORY, "ERROR_DIRECTORY", "The name is not a folder"},
    {ERROR_OPERATION_ABORTED, "ERROR_OPERATION_ABORTED", "The operation was aborted"},
    {ERROR_IO_INCOMPLETE, "ERROR_IO_INCOMPLETE", "The operation has not completed"},
    {ERROR_IO_PENDING, "ERROR_IO_PENDING", "The operation is in progress"},
    {ERROR_NOACCESS, "ERROR_NOACCESS", "Invalid access to a memory location"},
    {ERROR_IO_DEVICE, "ERROR_IO_DEVICE", "An input/output device error occurred"},
    {ERROR_NOT_FOUND, "ERROR_NOT_FOUND", "Element not found"},
    {ERROR_CANCELLED, "ERROR_CANCELLED", "The operation was cancelled by the user"},
    {ERROR_CONNECTION_REFUSED, "ERROR_CONNECTION_REFUSED", "The remote computer refused the connection"},
    {ERROR_GRACEFUL_DISCONNECT, "ERROR_GRACEFUL_DISCONNECT", "The connection was closed gracefully"},
    {ERROR_CONNECTION_INVALID, "ERROR_CONNECTION_INVALID", "The connection was not established"},
    {ERROR_NETWORK_UNREACHABLE, "ERROR_NETWORK_UNREACHABLE", "The network is unreachable"},
    {ERROR_HOST_UNREACHABLE, "ERROR_HOST_UNREACHABLE", "The host is unreachable"},
    {ERROR_PORT_UNREACHABLE, "ERROR_PORT_UNREACHABLE", "The port is unreachable"},
    {ERROR_REQUEST_ABORTED, "ERROR_REQUEST_ABORTED", "The request was aborted"},
    {ERROR_CONNECTION_ABORTED, "ERROR_CONNECTION_ABORTED", "The connection was aborted by the local system"},
    {ERROR_CLASS_ALREADY_EXISTS, "ERROR_CLASS_ALREADY_EXISTS", "The class already exists"},
    {ERROR_TIMEOUT, "ERROR_TIMEOUT", "The operation timed out"},
    {ERROR_FUNCTION_FAILED, "ERROR_FUNCTION_FAILED", "The function failed"},
    {ERROR_BAD_USERNAME, "ERROR_BAD_USERNAME", "The user name is invalid"},
    {ERROR_NOT_CONNECTED, "ERROR_NOT_CONNECTED", "The connection does not exist"},
    {ERROR_OPEN_FILES, "ERROR_OPEN_FILES", "There are open files on the connection"},
    {ERROR_ACTIVE_CONNECTIONS, "ERROR_ACTIVE_CONNECTIONS", "Active connections still exist"},
    {ERROR_DEVICE_IN_USE, "ERROR_DEVICE_IN_USE", "The device is in use"},
    {ERROR_DS_NOT_INSTALLED, "ERROR_DS_NOT_INSTALLED", "The directory service is not installed"},
    {WSAEINTR, "WSAEINTR", "The call was interrupted"},
    {WSAEBADF, "WSAEBADF", "The file handle is invalid"},
    {WSAEACCES, "WSAEACCES", "Permission denied"},
    {WSAEFAULT, "WSAEFAULT", "Bad address"},
    {WSAEINVAL, "WSAEINVAL", "Invalid argument"},
    {WSAEMFILE, "WSAEMFILE", "Too many open sockets"},
    {WSAEWOULDBLOCK, "WSAEWOULDBLOCK", "The operation would block"},
    {WSAEINPROGRESS, "WSAEINPROGRESS", "The operation is now in progress"},
    {WSAEALREADY, "WSAEALREADY", "The operation is already in progress"},
    {WSAENOTSOCK, "WSAENOTSOCK", "The handle is not a socket"},
    {WSAEDESTADDRREQ, "WSAEDESTADDRREQ", "A destination address is required"},
    {WSAEMSGSIZE, "WSAEMSGSIZE", "The message is too long"},
    {WSAEPROTOTYPE, "WSAEPROTOTYPE", "The protocol is wrong for the socket"},
    {WSAENOPROTOOPT, "WSAENOPROTOOPT", "The protocol option is not available"},
    {WSAEPROTONOSUPPORT, "WSAEPROTONOSUPPORT", "The protocol is not supported"},
    {WSAESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT", "The socket type is not supported"},
    {WSAEOPNOTSUPP, "WSAEOPNOTSUPP", "The operation is not supported"},
    {WSAEPFNOSUPPORT, "WSAEPFNOSUPPORT", "The protocol family is not supported"},
    {WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT", "The address family is not supported"},
    {WSAEADDRINUSE, "WSAEADDRINUSE", "The address is already in use"},
    {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL", "The address is not available"},
    {WSAENETDOWN, "WSAENETDOWN", "The network is down"},
    {WSAENETUNREACH, "WSAENETUNREACH", "The network is unreachable"},
    {WSAENETRESET, "WSAENETRESET", "The network dropped the connection on reset"},
    {WSAECONNABORTED, "WSAECONNABORTED", "The software caused the connection to abort"},
    {WSAECONNRESET, "WSAECONNRESET", "The connection was reset by the peer"},
    {WSAENOBUFS, "WSAENOBUFS", "No buffer space is available"},
    {WSAEISCONN, "WSAEISCONN", "The socket is already connected"},
    {WSAENOTCONN, "WSAENOTCONN", "The socket is not connected"},
    {WSAESHUTDOWN, "WSAESHUTDOWN", "The socket has been shut down"},
    {WSAETIMEDOUT, "WSAETIMEDOUT", "The connection timed out"},
    {WSAECONNREFUSED, "WSAECONNREFUSED", "The connection was refused"},
    {WSAELOOP, "WSAELOOP", "Too many levels of symbolic links"},
    {WSAENAMETOOLONG, "WSAENAMETOOLONG", "The name is too long"},
    {WSAEHOSTDOWN, "WSAEHOSTDOWN", "The host is down"},
    {WSAEHOSTUNREACH, "WSAEHOSTUNREACH", "No route to the host"},
    {WSASYSNOTREADY, "WSASYSNOTREADY", "The network subsystem is unavailable"},
    {WSANOTINITIALISED, "WSANOTINITIALISED", "The socket library is not initialised"},
    {WSAEDISCON, "WSAEDISCON", "The peer is closing the connection"},
    {WSAHOST_NOT_FOUND, "WSAHOST_NOT_FOUND", "The host was not found"},
    {WSATRY_AGAIN, "WSATRY_AGAIN", "The name server did not answer; try again"},
    {WSANO_RECOVERY, "WSANO_RECOVERY", "A non-recoverable name server error occurred"},
    {WSANO_DATA, "WSANO_DATA", "The name has no data of the requested type"},
    {ERROR_WINHTTP_TIMEOUT, "ERROR_WINHTTP_TIMEOUT", "The web request timed out"},
    {ERROR_WINHTTP_INVALID_URL, "ERROR_WINHTTP_INVALID_URL", "The web address is invalid"},
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, "ERROR_WINHTTP_NAME_NOT_RESOLVED", "The server name was not resolved"},
    {ERROR_WINHTTP_CANNOT_CONNECT, "ERROR_WINHTTP_CANNOT_CONNECT", "The server could not be reached"},
    {ERROR_WINHTTP_CONNECTION_ERROR, "ERROR_WINHTTP_CONNECTION_ERROR", "The connection to the server failed"},
    {ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, "ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT",
        "The proxy script is invalid"},
};

// Pairs an errno value with the code it becomes. Several errno values may share a code, so the
// mapping cannot be reversed: EPERM, EACCES and EISDIR all end as ERROR_ACCESS_DENIED.
struct TErrnoRow
{
    // The positive number as errno holds it. Libraries that return negative errno values, such as
    // ALSA, need the sign removed first, or the lookup falls through to the default.
    int iErrno;
    uint32_t uiCode;
};

// Order carries no meaning here as long as an errno value occurs once, because the scan takes the
// first match. A value that files and sockets share has a single target: EINVAL becomes
// ERROR_INVALID_PARAMETER even when a socket call set it, and EINTR becomes WSAEINTR even when a
// file call did. On Linux EWOULDBLOCK equals EAGAIN, so the EAGAIN row serves both names.
constexpr TErrnoRow kErrnoRows[] = {
    {0, NO_ERROR},
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EINTR, WSAEINTR},
    {EIO, ERROR_IO_DEVICE},
    {ENXIO, ERROR_FILE_NOT_FOUND},
    {E2BIG, ERROR_INVALID_PARAMETER},
    {EBADF, ERROR_INVALID_HANDLE},
    {ECHILD, ERROR_NOT_FOUND},
    {EAGAIN, WSAEWOULDBLOCK},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EFAULT, ERROR_NOACCESS},
    {EBUSY, ERROR_BUSY},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {ENODEV, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_DIRECTORY},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EFBIG, ERROR_DISK_FULL},
    {ENOSPC, ERROR_DISK_FULL},
    {ESPIPE, ERROR_INVALID_FUNCTION},
    {EROFS, ERROR_WRITE_PROTECT},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_BAD_PATHNAME},
    {ENODATA, ERROR_HANDLE_EOF},
    {ETIME, ERROR_TIMEOUT},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {EALREADY, WSAEALREADY},
    {EINPROGRESS, WSAEINPROGRESS},
    {ECANCELED, ERROR_OPERATION_ABORTED},
};

// Binary search shared by the name and text lookups. It returns nullptr for a code without a row,
// and otherwise a pointer into the constant table, which stays valid for good.
const TWinErrorRow* FindRow(uint32_t uiCode)
{
    const auto* pEnd = std::end(kRows);
    // Finds the first row whose code is not below the wanted one. The comparison takes a row on
    // the left and a bare number on the right, so no dummy row has to be built for the search.
    const auto* pRow = std::lower_bound(std::begin(kRows), pEnd, uiCode,
        [](const TWinErrorRow& row, uint32_t uiWanted) { return row.uiCode < uiWanted; });
    // The search stops at a neighbour when the code is absent, so equality has to be checked: 7
    // lands on the row for 8 and gives nullptr. A code above the last row, such as 13000, lands on
    // pEnd, which must be ruled out before it is dereferenced.
    return pRow != pEnd && pRow->uiCode == uiCode ? pRow : nullptr;
}

// Each thread has its own copy that starts at NO_ERROR, so no lock is needed and a failure on one
// thread cannot overwrite the code another is about to read.
thread_local uint32_t t_uiLastError = NO_ERROR;

} // namespace

// The nullptr for an unknown code lets callers tell a listed code from an unlisted one. Check it
// before passing the result to a string function or a stream.
const char* GetWinErrorName(uint32_t uiCode)
{
    const TWinErrorRow* pRow = FindRow(uiCode);
    return pRow ? pRow->pszName : nullptr;
}

// Returns a usable string for any number, so the result can go straight into a message. Code that
// must know whether the number was listed should ask GetWinErrorName instead.
const char* GetWinErrorText(uint32_t uiCode)
{
    const TWinErrorRow* pRow = FindRow(uiCode);
    return pRow ? pRow->pszText : "Unknown error";
}

// A linear scan is enough for this short table and frees its rows from any sorting rule. It
// neither reads errno nor touches the last error; the caller passes the value in.
uint32_t WinErrorFromErrno(int iErrno)
{
    for (const TErrnoRow& row : kErrnoRows) {
        // ECONNREFUSED, for example, matches its row and returns WSAECONNREFUSED, which is 10061.
        if (row.iErrno == iErrno)
            return row.uiCode;
    }
    // Reached for an errno value without a row, for example EDOM, and for any negative argument.
    // The result is 1627, never NO_ERROR, so an unmapped failure still reads as a failure.
    return ERROR_FUNCTION_FAILED;
}

// Reading does not clear the value: it stays until the same thread sets another one.
uint32_t GetLastError()
{
    return t_uiLastError;
}

// Stores the number as given, without checking that it has a row. Pass NO_ERROR to clear an
// earlier failure.
void SetLastError(uint32_t uiCode)
{
    t_uiLastError = uiCode;
}

// Takes errno as an argument, so the caller should hand it over before another library call can
// change it.
uint32_t SetLastErrorFromErrno(int iErrno)
{
    // An argument of 0 maps to NO_ERROR and so clears the last error, while an unmapped value
    // stores ERROR_FUNCTION_FAILED.
    t_uiLastError = WinErrorFromErrno(iErrno);
    // Handing back the stored code lets a caller log or return it without a second read.
    return t_uiLastError;
}

} // namespace Zeq::Platform
