/*
 * Keeps a tree of keys and typed values in one SQLite file, shared between threads through a mutex
 * and between processes through SQLite's locks. The constructor opens and checks the file, may set
 * a damaged one aside and start afresh, and leaves the outcome in m_uiOpenError, which Locked
 * returns instead of running an operation. Key operations go through OnKey, which adds a
 * transaction and a check that the key still exists; GetValue needs just one statement and goes
 * through Locked directly. Query and Change turn SQLite results into Windows error codes. Names
 * are matched by their folded form, but the stored spelling is what enumeration returns.
 */
#include "platform/registry/RegistryStore.h"

#include "platform/FileAside.h"
#include "platform/Folders.h"
#include "platform/registry/NameFold.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Platform::Registry {
namespace {

// Stored as user_version. A file with a lower number, such as the 0 of a new file, gets kSchema
// applied in SetUp; one with a higher number is refused in OpenChecked.
constexpr int kSchemaVersion = 1;
// Marks a database as ours. With a different value here, existing stores would be refused as
// foreign files.
constexpr int kApplicationId = 0x5A445247; // "ZDRG"
// These two ids must match the literal 1 and 2 in the INSERT of kSchema; GetHiveId hands them out
// without a lookup.
constexpr int64_t kCurrentUserId = 1;
constexpr int64_t kLocalMachineId = 2;

// AUTOINCREMENT keeps SQLite from giving the id of a deleted key to a new one, so a caller holding
// an old id gets ERROR_KEY_DELETED and not somebody else's key. IF NOT EXISTS and OR IGNORE make
// the script harmless when a second process runs it after the first.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS keys("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
                            " name TEXT NOT NULL,"
                            " fold TEXT NOT NULL,"
                            " UNIQUE(parent, fold));"
                            "CREATE TABLE IF NOT EXISTS vals("
                            " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
                            " name TEXT NOT NULL,"
                            " fold TEXT NOT NULL,"
                            " type INTEGER NOT NULL,"
                            " data BLOB NOT NULL,"
                            " UNIQUE(key, fold));"
                            "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
                            " (1, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
                            " (2, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');";

uint32_t MapSqliteError(int iResult)
{
    // The low byte is the primary code, the bits above it an extended one:
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF gives 19, SQLITE_CONSTRAINT. A busy
    // timeout has no case of its own and ends in the default.
    switch (iResult & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_NOMEM:
        return ERROR_OUTOFMEMORY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_BADDB;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return ERROR_ACCESS_DENIED;
    case SQLITE_CONSTRAINT:
        // A row refers to a key that another handle deleted meanwhile.
        return ERROR_KEY_DELETED;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

bool HasNul(std::string_view s)
{
    return s.find('\0') != std::string_view::npos;
}

// A file of ours, when it exists: a regular file of this user; a looser mode
// is tightened to 0600. Through an O_PATH descriptor: closing any other kind
// would drop the POSIX locks SQLite holds on the file in this process.
bool TightenOwnFile(const std::string& sPath)
{
    const int fd = open(sPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A missing file counts as success, since the -wal and -shm files need not exist. A
        // symbolic link is opened as itself under O_NOFOLLOW and then fails the S_ISREG test.
        return errno == ENOENT;
    }
    struct stat info
    {
    };
    bool bOwn = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
    if (bOwn && (info.st_mode & 0777) != 0600) {
        // fchmod refuses an O_PATH descriptor, so the mode is set through its /proc entry. That
        // reaches the very file just examined, even if the path has been given to another one
        // since.
        bOwn = chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), 0600) == 0;
    }
    close(fd);
    return bOwn;
}

// Counts UTF-8 code points by skipping continuation bytes, which have the form 10xxxxxx. For C3 A9
// the first byte masks to C0 and counts, the second masks to 80 and does not, giving 1. The name
// limits are thus in characters, not bytes.
size_t CountCharacters(std::string_view s)
{
    size_t uiCount = 0;
    for (const char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++uiCount;
        }
    }
    return uiCount;
}

} // namespace

// A prepared statement of the store's cache, reset and unbound when it goes.
class CRegistryStore::CStatement
{
public:
    // The statement belongs to the cache, not to this object. Two live objects made from the same
    // SQL literal would share one sqlite3_stmt and disturb each other's bindings and position.
    CStatement(CRegistryStore& store, const char* pszSql)
        : m_pStmt(store.Prepare(pszSql))
    {
    }
    ~CStatement()
    {
        if (m_pStmt != nullptr) {
            // A statement left on a row keeps its read open, so the reset at the end of the scope
            // also matters for what follows, such as the switch to WAL or a COMMIT.
            sqlite3_reset(m_pStmt);
            sqlite3_clear_bindings(m_pStmt);
        }
    }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    bool IsValid() const { return m_pStmt != nullptr; }
    CStatement& Bind(int iIndex, int64_t iValue)
    {
        sqlite3_bind_int64(m_pStmt, iIndex, iValue);
        return *this;
    }
    CStatement& Bind(int iIndex, std::string_view sText)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes. SetValue binds a fold made inside one
        // expression and steps in the next, when that text may be gone.
        sqlite3_bind_text(m_pStmt, iIndex, sText.data(), static_cast<int>(sText.size()), SQLITE_TRANSIENT);
        return *this;
    }
    CStatement& BindBlob(int iIndex, std::string_view sData)
    {
        sqlite3_bind_blob(m_pStmt, iIndex, sData.data(), static_cast<int>(sData.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return sqlite3_step(m_pStmt); }
    bool IsNull(int iColumn) const { return sqlite3_column_type(m_pStmt, iColumn) == SQLITE_NULL; }
    int64_t Int(int iColumn) const { return sqlite3_column_int64(m_pStmt, iColumn); }
    std::string Text(int iColumn) const
    {
        // Reading text as a blob too keeps the bytes unconverted, and taking the length from
        // SQLite keeps embedded NULs. The pointer is fetched before the size, and it is null for a
        // zero-length blob as well as for NULL, so both give an empty string.
        const void* pData = sqlite3_column_blob(m_pStmt, iColumn);
        const int iSize = sqlite3_column_bytes(m_pStmt, iColumn);
        return pData == nullptr ? std::string() : std::string(static_cast<const char*>(pData), iSize);
    }

private:
    sqlite3_stmt* m_pStmt;
};

// A transaction on the store's connection, rolled back unless committed.
// Writes begin IMMEDIATE so that two processes never deadlock upgrading a
// read lock; SQLite's busy handler waits for the other writer.
class CRegistryStore::CTransaction
{
public:
    CTransaction(CRegistryStore& store, bool bWrite)
        : m_store(store)
    {
        m_uiError = m_store.Execute(bWrite ? "BEGIN IMMEDIATE" : "BEGIN");
        // After a failed BEGIN nothing is open, and the destructor must not roll back.
        m_bOpen = m_uiError == ERROR_SUCCESS;
    }
    ~CTransaction()
    {
        if (m_bOpen) {
            m_store.Execute("ROLLBACK");
        }
    }
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    uint32_t GetError() const { return m_uiError; }
    uint32_t Commit()
    {
        const uint32_t uiError = m_store.Execute("COMMIT");
        // A COMMIT that fails, for instance because the database is busy, can leave the
        // transaction open. The flag then stays set and the destructor rolls back.
        if (uiError == ERROR_SUCCESS) {
            m_bOpen = false;
        }
        return uiError;
    }

private:
    CRegistryStore& m_store;
    uint32_t m_uiError = ERROR_SUCCESS;
    bool m_bOpen = false;
};

CRegistryStore::CRegistryStore(const std::string& sPath, int iBusyTimeoutMs, bool bReplaceDamaged)
    : m_sPath(sPath)
{
    m_uiOpenError = Initialise(iBusyTimeoutMs);
    // The text in m_sDamage, not the error code, decides about replacement. A foreign database or
    // one of a newer layout also yields ERROR_BADDB but leaves the text empty, and so stays where
    // it is.
    if (m_uiOpenError != ERROR_SUCCESS && !m_sDamage.empty() && bReplaceDamaged) {
        ReplaceDamaged(iBusyTimeoutMs);
    }
}

CRegistryStore::~CRegistryStore()
{
    Close();
}

// Can be called repeatedly: ReplaceDamaged calls it before a new file is opened and the destructor
// calls it again. Statements go first, because sqlite3_close refuses a connection that still has
// unfinalized ones.
void CRegistryStore::Close()
{
    for (auto& [pszSql, pStmt] : m_statements) {
        sqlite3_finalize(pStmt);
    }
    m_statements.clear();
    sqlite3_close(m_pDb);
    m_pDb = nullptr;
}

// Moves the damaged file away and runs Initialise again for a new one. On an early return the
// connection stays closed and m_uiOpenError keeps the first error, so Locked stops operations
// before they reach the null m_pDb.
void CRegistryStore::ReplaceDamaged(int iBusyTimeoutMs)
{
    Close();
    std::string sAside;
    if (!KeepFileAside(m_sPath, false, sAside) || sAside.empty()) {
        return;
    }
    // The journal belongs to the damaged file: applied to a new one it would
    // bring the damage back.
    for (const char* pszSuffix : {"-wal", "-shm"}) {
        const std::string sSide = m_sPath + pszSuffix;
        // A side file that is missing is fine. One that cannot be moved, for example because the
        // target name is taken, is deleted instead; if that fails too, no new database is created
        // beside it.
        if (renameat2(AT_FDCWD, sSide.c_str(), AT_FDCWD, (sAside + pszSuffix).c_str(), RENAME_NOREPLACE) != 0
            && errno != ENOENT && unlink(sSide.c_str()) != 0 && errno != ENOENT) {
            return;
        }
    }
    // Initialise sets m_sDamage but does not clear it, so the old text is taken out first: after a
    // second failure the member describes that failure or is empty. After success it comes back,
    // together with the name of the kept file.
    const std::string sDamage = m_sDamage;
    m_sDamage.clear();
    m_uiOpenError = Initialise(iBusyTimeoutMs);
    if (m_uiOpenError == ERROR_SUCCESS) {
        m_sKeptAside = sAside;
        m_sDamage = sDamage;
    }
}

// Goes from checks that change nothing to steps that write: file type and owner, then identity and
// version, then integrity, and after these the mode, WAL and the schema. Keep this order, or a
// file that turns out not to be ours would already have been altered.
uint32_t CRegistryStore::Initialise(int iBusyTimeoutMs)
{
    // Create the file ourselves so that it gets mode 0600 and no symbolic
    // link is followed; SQLite gives its -wal and -shm files the same mode.
    // An existing file is only looked at through an O_PATH descriptor: closing
    // any other kind would drop the POSIX locks SQLite holds on it in this
    // process.
    int fd = open(m_sPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // O_EXCL also fails with EEXIST on a symbolic link, and this second open then yields the
        // link itself, so fstat below can recognise it.
        fd = open(m_sPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        return ERROR_ACCESS_DENIED;
    }
    struct stat info
    {
    };
    const bool bStat = fstat(fd, &info) == 0;
    close(fd);
    if (bStat && !S_ISREG(info.st_mode)) {
        // Setting the text makes these cases replaceable in the constructor. A file of another
        // user, refused below, gets no text and is left in place.
        m_sDamage = S_ISLNK(info.st_mode) ? "a symbolic link" : S_ISDIR(info.st_mode) ? "a folder" : "no regular file";
        return ERROR_ACCESS_DENIED;
    }
    if (!bStat || info.st_uid != geteuid()) {
        return ERROR_ACCESS_DENIED;
    }
    // Root could write it anyway; the user's wish holds.
    m_bWriteProtected = (info.st_mode & S_IWUSR) == 0;
    uint32_t uiError = OpenChecked(iBusyTimeoutMs);
    if (uiError == ERROR_SUCCESS) {
        uiError = CheckIntegrity();
    }
    if (uiError != ERROR_SUCCESS) {
        return uiError;
    }
    // A read-only store can neither be switched to WAL nor given tables, so it is usable just when
    // it already has the current layout. It also skips the mode tightening, which would make a
    // 0400 file writable.
    if (m_bWriteProtected) {
        sqlite3_exec(m_pDb, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        return m_iVersion == kSchemaVersion ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }
    // Only a file found to be our store gets its mode tightened.
    for (const char* pszSuffix : {"", "-wal", "-shm"}) {
        if (!TightenOwnFile(m_sPath + pszSuffix)) {
            return ERROR_ACCESS_DENIED;
        }
    }
    return SetUp();
}

uint32_t CRegistryStore::OpenChecked(int iBusyTimeoutMs)
{
    // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection; m_mutex, taken in
    // Locked, does that work. A failed open usually still leaves a handle in m_pDb, which Close
    // releases.
    if (sqlite3_open_v2(m_sPath.c_str(), &m_pDb,
            (m_bWriteProtected ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX
                | SQLITE_OPEN_NOFOLLOW,
            nullptr)
        != SQLITE_OK) {
        return ERROR_ACCESS_DENIED;
    }
    sqlite3_busy_timeout(m_pDb, iBusyTimeoutMs);
    // Nothing is changed in a file before it is known to be ours: our id, or
    // a database without tables (a new file).
    CStatement check(*this,
        "SELECT (SELECT application_id FROM pragma_application_id),"
        " (SELECT user_version FROM pragma_user_version),"
        " (SELECT count(*) FROM sqlite_schema)");
    // SQLite opens files lazily, so a file that is no database shows up at this first read and not
    // in sqlite3_open_v2.
    if (!check.IsValid() || check.Step() != SQLITE_ROW) {
        const uint32_t uiError = LastError();
        if (uiError == ERROR_BADDB) {
            m_sDamage = sqlite3_errmsg(m_pDb);
        }
        return uiError;
    }
    const int64_t iApplicationId = check.Int(0);
    m_iVersion = static_cast<int>(check.Int(1));
    const int64_t iTables = check.Int(2);
    // A new file has id 0 and no schema entries and passes. Id 0 with 3 entries is someone else's
    // database and is refused, as is a different non-zero id. Our own id passes whatever the
    // count.
    if (iApplicationId != kApplicationId && (iApplicationId != 0 || iTables != 0)) {
        return ERROR_BADDB;
    }
    // A file of a newer layout is left alone.
    if (m_iVersion > kSchemaVersion) {
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

uint32_t CRegistryStore::CheckIntegrity()
{
    // Flipped bits in a value or a key show as rows the indexes disagree with.
    CStatement check(*this, "PRAGMA integrity_check(1)");
    if (!check.IsValid()) {
        const uint32_t uiError = LastError();
        if (uiError == ERROR_BADDB) {
            m_sDamage = sqlite3_errmsg(m_pDb);
        }
        return uiError;
    }
    const int iStep = check.Step();
    // An intact database gives a single row "ok"; a damaged one can give a description as a row or
    // fail in the step itself, and both ways fill m_sDamage.
    if (iStep == SQLITE_ROW && check.Text(0) == "ok") {
        return ERROR_SUCCESS;
    }
    if (iStep == SQLITE_ROW) {
        m_sDamage = "integrity check: " + check.Text(0);
        return ERROR_BADDB;
    }
    const uint32_t uiError = LastError();
    if (uiError == ERROR_BADDB) {
        m_sDamage = sqlite3_errmsg(m_pDb);
    }
    return uiError;
}

uint32_t CRegistryStore::SetUp()
{
    sqlite3_exec(m_pDb, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    // Switching to WAL needs a moment without other connections; another
    // process opening at the same time may hold it briefly.
    char* pszMode = nullptr;
    int iResult = SQLITE_BUSY;
    for (int iTry = 0; iTry < 100 && iResult == SQLITE_BUSY; ++iTry) {
        // The last argument receives an error text that SQLite allocates, so it is freed in each
        // round; freeing null does nothing. With 100 tries and 10 ms after each busy one, the
        // sleeps add up to at most about one second, besides the waiting SQLite does itself.
        iResult = sqlite3_exec(m_pDb, "PRAGMA journal_mode=WAL", nullptr, nullptr, &pszMode);
        sqlite3_free(pszMode);
        pszMode = nullptr;
        if (iResult == SQLITE_BUSY) {
            usleep(10000);
        }
    }
    if (iResult != SQLITE_OK) {
        return MapSqliteError(iResult);
    }
    // In WAL mode NORMAL keeps every committed write across a crash of the
    // program; a power loss may only lose the newest commits, never tear one.
    sqlite3_exec(m_pDb, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (m_iVersion == kSchemaVersion) {
        return ERROR_SUCCESS;
    }
    // Tables, root keys, id and version are committed together, so a crash halfway leaves no file
    // with the version but without its tables. Of two processes that both saw version 0, the
    // second waits here and then repeats the work without effect.
    CTransaction transaction(*this, true);
    if (transaction.GetError() != ERROR_SUCCESS) {
        return transaction.GetError();
    }
    // The script holds several statements, and Execute would prepare just the first of them;
    // sqlite3_exec runs them all.
    iResult = sqlite3_exec(m_pDb, kSchema, nullptr, nullptr, nullptr);
    if (iResult == SQLITE_OK) {
        const std::string sPragmas = "PRAGMA application_id=" + std::to_string(kApplicationId)
            + ";PRAGMA user_version=" + std::to_string(kSchemaVersion);
        iResult = sqlite3_exec(m_pDb, sPragmas.c_str(), nullptr, nullptr, nullptr);
    }
    if (iResult != SQLITE_OK) {
        return MapSqliteError(iResult);
    }
    return transaction.Commit();
}

// The static is built on the first call, and C++ makes that safe between threads. An error from
// opening therefore lasts as long as the process; later calls do not try again.
CRegistryStore& CRegistryStore::GetUserStore()
{
    // A damaged file would leave the program without settings for good.
    static CRegistryStore store(
        [] {
            std::string sFolder;
            std::string sError;
            // A folder that cannot be made leaves a path that fails to open.
            GetFolder(EFolder::Config, sFolder, sError);
            return sFolder + "/registry.db";
        }(),
        10000, true);
    return store;
}

int64_t CRegistryStore::GetHiveId(EHive eHive)
{
    return eHive == EHive::eCurrentUser ? kCurrentUserId : kLocalMachineId;
}

// Returns a cached statement or prepares and keeps a new one; Close finalizes them. A failure
// gives null and is not cached, so the next use tries again, and the cause must be read through
// LastError before another SQLite call replaces it.
sqlite3_stmt* CRegistryStore::Prepare(const char* pszSql)
{
    const auto it = m_statements.find(pszSql);
    if (it != m_statements.end()) {
        return it->second;
    }
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v3(m_pDb, pszSql, -1, SQLITE_PREPARE_PERSISTENT, &pStmt, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    m_statements.emplace(pszSql, pStmt);
    return pStmt;
}

uint32_t CRegistryStore::Execute(const char* pszSql)
{
    CStatement stmt(*this, pszSql);
    return Change(stmt);
}

// For use after a failure. If SQLite has no error recorded, the result is still an error, so that
// a failed call cannot pass as success.
uint32_t CRegistryStore::LastError() const
{
    const uint32_t uiError = MapSqliteError(sqlite3_errcode(m_pDb));
    return uiError == ERROR_SUCCESS ? ERROR_REGISTRY_IO_FAILED : uiError;
}

uint32_t CRegistryStore::KeyExists(int64_t iKey)
{
    CStatement stmt(*this, "SELECT 1 FROM keys WHERE id=?1");
    return Query(stmt.Bind(1, iKey), ERROR_KEY_DELETED);
}

uint32_t CRegistryStore::FindChild(int64_t iParent, const std::string& sFold, int64_t& iChild)
{
    CStatement stmt(*this, "SELECT id FROM keys WHERE parent=?1 AND fold=?2");
    const uint32_t uiError = Query(stmt.Bind(1, iParent).Bind(2, sFold), ERROR_FILE_NOT_FOUND);
    if (uiError == ERROR_SUCCESS) {
        iChild = stmt.Int(0);
    }
    return uiError;
}

// Walks the path one name at a time from iKey, within the caller's lock and transaction. An empty
// path gives iKey itself. Names created before a later one fails are undone by the caller's
// rollback.
uint32_t CRegistryStore::ResolveLocked(
    int64_t iKey, std::string_view sPath, bool bCreate, int64_t& iResult, bool* pbCreated)
{
    if (!sPath.empty() && sPath.front() == '\\') {
        return ERROR_BAD_PATHNAME;
    }
    if (HasNul(sPath)) {
        return ERROR_INVALID_PARAMETER;
    }
    bool bCreated = false;
    int64_t iCurrent = iKey;
    size_t uiPos = 0;
    while (uiPos < sPath.size()) {
        size_t uiEnd = sPath.find('\\', uiPos);
        if (uiEnd == std::string_view::npos) {
            uiEnd = sPath.size();
        }
        const std::string_view sName = sPath.substr(uiPos, uiEnd - uiPos);
        uiPos = uiEnd + 1;
        // Runs of backslashes separate like one.
        if (sName.empty()) {
            continue;
        }
        if (CountCharacters(sName) > kMaxKeyNameLength) {
            return ERROR_INVALID_PARAMETER;
        }
        const std::string sFold = FoldName(sName);
        int64_t iChild = 0;
        uint32_t uiError = FindChild(iCurrent, sFold, iChild);
        if (uiError == ERROR_FILE_NOT_FOUND && bCreate) {
            CStatement insert(*this, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
            uiError = Change(insert.Bind(1, iCurrent).Bind(2, sName).Bind(3, sFold));
            iChild = sqlite3_last_insert_rowid(m_pDb);
            // Tells whether the last name is new. Once one name has been created, the names below
            // it cannot exist yet, so the flag stays true to the end.
            bCreated = uiError == ERROR_SUCCESS;
        }
        if (uiError != ERROR_SUCCESS) {
            return uiError;
        }
        iCurrent = iChild;
    }
    iResult = iCurrent;
    if (pbCreated != nullptr) {
        *pbCreated = bCreated;
    }
    return ERROR_SUCCESS;
}

// Holds the mutex while body runs and keeps it from running on a store that did not open. The
// private helpers take no lock themselves and rely on this, except while the constructor is at
// work.
template<typename TBody> uint32_t CRegistryStore::Locked(TBody body)
{
    std::lock_guard lock(m_mutex);
    return m_uiOpenError != ERROR_SUCCESS ? m_uiOpenError : body();
}

// Checks the key inside the same transaction as body, so another process cannot delete it in
// between. An error from body rolls everything back. Body must not call OnKey again, as SQLite
// refuses a BEGIN within a transaction.
template<typename TBody> uint32_t CRegistryStore::OnKey(int64_t iKey, bool bWrite, TBody body)
{
    return Locked([&] {
        CTransaction transaction(*this, bWrite);
        uint32_t uiError = transaction.GetError();
        if (uiError == ERROR_SUCCESS) {
            uiError = KeyExists(iKey);
        }
        if (uiError == ERROR_SUCCESS) {
            // Statements made in body are reset when it returns, before the COMMIT.
            uiError = body();
        }
        return uiError == ERROR_SUCCESS ? transaction.Commit() : uiError;
    });
}

// Steps once and leaves the statement on its row, so the caller can read columns while its
// CStatement lives. The caller chooses what a missing row means: a deleted key, an unknown name or
// the end of an enumeration.
uint32_t CRegistryStore::Query(CStatement& stmt, uint32_t uiNoRow)
{
    if (!stmt.IsValid()) {
        return LastError();
    }
    const int iResult = stmt.Step();
    if (iResult == SQLITE_ROW) {
        return ERROR_SUCCESS;
    }
    return iResult == SQLITE_DONE ? uiNoRow : MapSqliteError(iResult);
}

uint32_t CRegistryStore::Change(CStatement& stmt)
{
    if (!stmt.IsValid()) {
        return LastError();
    }
    const int iResult = stmt.Step();
    return iResult == SQLITE_DONE ? ERROR_SUCCESS : MapSqliteError(iResult);
}

uint32_t CRegistryStore::OpenKey(
    int64_t iKey, std::string_view sPath, bool bCreate, int64_t& iResult, bool* pbCreated)
{
    // The results go through locals, so the caller's variables change after the commit has
    // succeeded and not for a key that was rolled back.
    int64_t iFound = 0;
    bool bCreated = false;
    const uint32_t uiError
        = OnKey(iKey, bCreate, [&] { return ResolveLocked(iKey, sPath, bCreate, iFound, &bCreated); });
    if (uiError == ERROR_SUCCESS) {
        iResult = iFound;
        if (pbCreated != nullptr) {
            *pbCreated = bCreated;
        }
    }
    return uiError;
}

uint32_t CRegistryStore::EnumKey(int64_t iKey, uint32_t uiIndex, std::string& sName)
{
    return OnKey(iKey, false, [&] {
        // The index is a position in the current order, not a lasting number. With keys a, b and
        // c, deleting index 0 moves b to 0, and asking for index 1 next gives c.
        CStatement stmt(*this, "SELECT name FROM keys WHERE parent=?1 ORDER BY fold LIMIT 1 OFFSET ?2");
        const uint32_t uiError
            = Query(stmt.Bind(1, iKey).Bind(2, static_cast<int64_t>(uiIndex)), ERROR_NO_MORE_ITEMS);
        if (uiError == ERROR_SUCCESS) {
            sName = stmt.Text(0);
        }
        return uiError;
    });
}

uint32_t CRegistryStore::EnumValue(
    int64_t iKey, uint32_t uiIndex, std::string& sName, uint32_t& uiType, std::string& sData)
{
    return OnKey(iKey, false, [&] {
        CStatement stmt(
            *this, "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
        const uint32_t uiError
            = Query(stmt.Bind(1, iKey).Bind(2, static_cast<int64_t>(uiIndex)), ERROR_NO_MORE_ITEMS);
        if (uiError == ERROR_SUCCESS) {
            sName = stmt.Text(0);
            uiType = static_cast<uint32_t>(stmt.Int(1));
            sData = stmt.Text(2);
        }
        return uiError;
    });
}

uint32_t CRegistryStore::CountChildren(int64_t iKey, uint32_t& uiSubKeys, uint32_t& uiValues)
{
    return OnKey(iKey, false, [&] {
        CStatement stmt(*this,
            "SELECT (SELECT count(*) FROM keys WHERE parent=?1), (SELECT count(*) FROM vals WHERE key=?1)");
        // A SELECT of two counts gives a row even when both are 0, so a missing row is treated as
        // a failure. One statement takes both counts from the same snapshot.
        const uint32_t uiError = Query(stmt.Bind(1, iKey), ERROR_REGISTRY_IO_FAILED);
        if (uiError == ERROR_SUCCESS) {
            uiSubKeys = static_cast<uint32_t>(stmt.Int(0));
            uiValues = static_cast<uint32_t>(stmt.Int(1));
        }
        return uiError;
    });
}

uint32_t CRegistryStore::GetValue(int64_t iKey, std::string_view sName, uint32_t& uiType, std::string& sData)
{
    return Locked([&] {
        // One statement reads the key and its value in one snapshot: no row
        // means no key, a row without a type a key without the value.
        CStatement stmt(*this,
            "SELECT v.type, v.data FROM keys k LEFT JOIN vals v ON v.key=k.id AND v.fold=?2 WHERE k.id=?1");
        uint32_t uiError = Query(stmt.Bind(1, iKey).Bind(2, FoldName(sName)), ERROR_KEY_DELETED);
        // The type column is NOT NULL, so a null here can come just from the LEFT JOIN finding no
        // value.
        if (uiError == ERROR_SUCCESS && stmt.IsNull(0)) {
            uiError = ERROR_FILE_NOT_FOUND;
        }
        if (uiError == ERROR_SUCCESS) {
            uiType = static_cast<uint32_t>(stmt.Int(0));
            sData = stmt.Text(1);
        }
        return uiError;
    });
}

uint32_t CRegistryStore::SetValue(
    int64_t iKey, std::string_view sName, uint32_t uiType, std::string_view sData)
{
    // These checks come before the lock and the open error, so invalid arguments are reported even
    // on a store that failed to open.
    if (HasNul(sName) || CountCharacters(sName) > kMaxValueNameLength || sData.size() > kMaxValueSize) {
        return ERROR_INVALID_PARAMETER;
    }
    return OnKey(iKey, true, [&] {
        // The first spelling of a name stays; a later write only changes the data.
        CStatement stmt(*this,
            "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
            " ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
        stmt.Bind(1, iKey).Bind(2, sName).Bind(3, FoldName(sName)).Bind(4, static_cast<int64_t>(uiType));
        return Change(stmt.BindBlob(5, sData));
    });
}

uint32_t CRegistryStore::DeleteValue(int64_t iKey, std::string_view sName)
{
    return OnKey(iKey, true, [&] {
        CStatement stmt(*this, "DELETE FROM vals WHERE key=?1 AND fold=?2");
        const uint32_t uiError = Change(stmt.Bind(1, iKey).Bind(2, FoldName(sName)));
        // A DELETE that matches nothing still succeeds in SQLite, so the row count tells whether
        // the value existed. It refers to the latest change on the connection and must be read
        // before another one.
        return uiError == ERROR_SUCCESS && sqlite3_changes(m_pDb) == 0 ? ERROR_FILE_NOT_FOUND : uiError;
    });
}

uint32_t CRegistryStore::DeleteKey(int64_t iKey, std::string_view sPath, bool bTree)
{
    return OnKey(iKey, true, [&] {
        int64_t iTarget = 0;
        uint32_t uiError = ResolveLocked(iKey, sPath, false, iTarget, nullptr);
        if (uiError != ERROR_SUCCESS) {
            return uiError;
        }
        // The root keys are tested after the path is resolved, which also covers an empty path on
        // a root id. They are created in SetUp alone and would stay missing once deleted.
        if (iTarget == kCurrentUserId || iTarget == kLocalMachineId) {
            return ERROR_ACCESS_DENIED;
        }
        if (!bTree) {
            // Without bTree a key with sub-keys is refused, while its own values do not prevent
            // the deletion. Here ERROR_FILE_NOT_FOUND is the good case, meaning no sub-key was
            // found.
            CStatement children(*this, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
            uiError = Query(children.Bind(1, iTarget), ERROR_FILE_NOT_FOUND);
            if (uiError != ERROR_FILE_NOT_FOUND) {
                return uiError == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : uiError;
            }
        }
        // Sub-keys and values follow through the cascading references.
        CStatement stmt(*this, "DELETE FROM keys WHERE id=?1");
        return Change(stmt.Bind(1, iTarget));
    });
}

} // namespace Zeq::Platform::Registry
