/*
 * Runs registry calls as SQLite transactions, one database file per hive. Run takes the thread's
 * cached connection for the file, or opens and checks a new one, wraps the caller's body in a
 * transaction or savepoint, and turns thrown Faults into result codes. BeginHeld and EndHeld keep
 * a transaction open between calls, and a Run on the same thread and file then nests inside it.
 * Connections are kept per thread, so the busy time-out is the state that threads share.
 */
#include "platform/registry_store.h"

#include "platform/clock.h"
#include "platform/roots.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::regstore {

namespace {

// Written into hive_info when a hive is created and compared at each later open, so a changed text
// would make existing hives fail with ERROR_REGISTRY_CORRUPT.
constexpr const char* kFormat = "halverd-registry";
// A limit per thread, and a soft one: when no cached connection is idle, the list grows past it.
constexpr std::size_t kMaxCachedConnections = 8;

std::atomic<int> busyTimeoutMs{10000};

// The low byte of an extended SQLite code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xFF is 5, SQLITE_BUSY, which gives ERROR_BUSY.
LONG MapSqliteError(int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM: return ERROR_OUTOFMEMORY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    default: return ERROR_REGISTRY_IO_FAILED;
    }
}

void Check(int rc)
{
    if (rc != SQLITE_OK)
        throw Fault{MapSqliteError(rc)};
}

void Exec(sqlite3* db, const char* sql)
{
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

struct Connection {
    std::string file;
    sqlite3* db = nullptr;
    int held = 0;   // explicit transactions open on it
    pid_t owner = getpid();
    // A connection inherited through fork belongs to the parent; closing it here
    // could disturb the parent's locks, so it is only forgotten.
    ~Connection()
    {
        if (owner == getpid())
            sqlite3_close_v2(db);
    }
};

// A file that already holds tables must be one of our hives; anything else is
// refused before a byte of it is written.
bool HasTables(sqlite3* db)
{
    Statement count(db, "SELECT count(*) FROM sqlite_master");
    count.Step();
    return count.Int(0) > 0;
}

void VerifyFormat(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT value FROM hive_info WHERE name = 'format'", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        // Finalized on each path before a throw, as this raw statement has no destructor to do it.
        sqlite3_finalize(stmt);
        // A missing table means a database that is not a hive.
        if ((rc & 0xFF) == SQLITE_ERROR)
            throw Fault{ERROR_REGISTRY_CORRUPT};
        throw Fault{MapSqliteError(rc)};
    }
    rc = sqlite3_step(stmt);
    const unsigned char* value = rc == SQLITE_ROW ? sqlite3_column_text(stmt, 0) : nullptr;
    bool ours = value && std::string_view(reinterpret_cast<const char*>(value)) == kFormat;
    sqlite3_finalize(stmt);
    // SQLITE_DONE means the table has no format row, which counts as a foreign file below; a
    // failed read keeps its own code instead.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw Fault{MapSqliteError(rc)};
    if (!ours)
        throw Fault{ERROR_REGISTRY_CORRUPT};
}

// Switching to WAL needs a moment of exclusive access, which another process
// creating the same hive may hold.
void UseWal(sqlite3* db)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyTimeoutMs());
    for (;;) {
        int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        // Any result other than busy ends the loop at once, success included. With a time-out of 0
        // the deadline has passed after the first try, so a busy file gives ERROR_BUSY straight
        // away.
        if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) {
            Check(rc);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CreateSchema(sqlite3* db)
{
    // The write lock is taken before the tables are looked for again: of two processes that both
    // found an empty file, the second waits here, then sees the first one's tables and commits
    // nothing.
    Exec(db, "BEGIN IMMEDIATE");
    try {
        if (!HasTables(db)) {
            // AUTOINCREMENT keeps the id of a deleted key from being given to a later one. The
            // unique index on (parent, fold) refuses two siblings whose folded names match, and
            // the cascades remove a key's values and descendants with it.
            Exec(db,
                 "CREATE TABLE hive_info(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
                 "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
                 " name BLOB NOT NULL, fold BLOB NOT NULL, written INTEGER NOT NULL);"
                 "CREATE UNIQUE INDEX keys_by_parent ON keys(parent, fold);"
                 "CREATE TABLE vals(key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
                 " fold BLOB NOT NULL, name BLOB NOT NULL, seq INTEGER NOT NULL,"
                 " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, fold)) WITHOUT ROWID;"
                 "CREATE INDEX vals_by_seq ON vals(key, seq);"
                 "INSERT INTO hive_info VALUES('version', '1');");
            Statement format(db, "INSERT INTO hive_info VALUES('format', ?)");
            format.BindBytes(1, kFormat).Run();
            // The hive's root is the row with id 1, no parent and an empty name.
            Statement root(db, "INSERT INTO keys(id, parent, name, fold, written) VALUES(1, NULL, ?, ?, ?)");
            root.BindBytes(1, "").BindBytes(2, "").Bind(3, WallClockMs()).Run();
        }
        Exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::unique_ptr<Connection> Open(const std::string& file)
{
    auto slash = file.find_last_of('/');
    if (slash != std::string::npos && !EnsureDirectory(file.substr(0, slash)))
        throw Fault{ERROR_REGISTRY_IO_FAILED};
    auto conn = std::make_unique<Connection>();
    conn->file = file;
    // NOMUTEX fits because a connection stays in the cache of the thread that opened it. SQLite
    // may hand back a handle even when opening fails; conn already owns it, so the throw below
    // closes it.
    int rc = sqlite3_open_v2(file.c_str(), &conn->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        throw Fault{MapSqliteError(rc)};
    sqlite3_busy_timeout(conn->db, BusyTimeoutMs());
    bool hasTables = HasTables(conn->db);
    if (hasTables)
        VerifyFormat(conn->db);
    // Comes after the format check because changing the journal mode writes to the file.
    UseWal(conn->db);
    // Foreign keys are a per-connection setting that SQLite ignores inside a transaction, so this
    // must run on each open and before CreateSchema begins one.
    Exec(conn->db, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON");
    if (!hasTables)
        CreateSchema(conn->db);
    return conn;
}

// This thread's connections, most recently used last.
struct ConnectionCache {
    std::vector<std::unique_ptr<Connection>> list;

    Connection& Get(const std::string& file)
    {
        // Looking at the first entry is enough: the list is emptied on the first call after a
        // fork, so its entries share one owner.
        if (!list.empty() && list.front()->owner != getpid())
            list.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i]->file == file) {
                if (i + 1 != list.size()) {
                    auto conn = std::move(list[i]);
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                    list.push_back(std::move(conn));
                }
                // Applies a time-out changed since this connection was opened or last used.
                sqlite3_busy_timeout(list.back()->db, BusyTimeoutMs());
                return *list.back();
            }
        }
        auto conn = Open(file);
        if (list.size() >= kMaxCachedConnections) {
            for (auto it = list.begin(); it != list.end(); ++it) {
                // Evicts the least recently used connection that has no transaction open, so a
                // connection in use by an enclosing Run or BeginHeld stays valid.
                if ((*it)->held == 0 && sqlite3_get_autocommit((*it)->db)) {
                    list.erase(it);
                    break;
                }
            }
        }
        list.push_back(std::move(conn));
        return *list.back();
    }

    // A damaged file is opened afresh on the next call, so that a mended one works.
    void Drop(Connection& conn)
    {
        // A held connection stays cached because EndHeld must find it again with its count.
        if (conn.held != 0)
            return;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->get() == &conn) {
                list.erase(it);
                return;
            }
        }
    }
};

ConnectionCache& Cache()
{
    thread_local ConnectionCache cache;
    return cache;
}

LONG Open(const std::string& file, Connection*& conn)
{
    try {
        conn = &Cache().Get(file);
        return ERROR_SUCCESS;
    } catch (const Fault& fault) {
        return fault.code;
    }
}

} // namespace

int BusyTimeoutMs() { return busyTimeoutMs.load(); }

void SetBusyTimeoutMs(int ms) { busyTimeoutMs.store(ms); }

// Commits when body returns ERROR_SUCCESS or ERROR_MORE_DATA; any other code, or an exception
// caught here, undoes what body changed. The write flag matters only for the outermost call, since
// a nested one works under the transaction already open.
LONG Run(const std::string& file, bool write, const std::function<LONG(sqlite3*)>& body)
{
    Connection* conn = nullptr;
    if (LONG err = Open(file, conn))
        return err;
    sqlite3* db = conn->db;
    // Autocommit is off while a transaction is open, whether BeginHeld or an outer Run began it. A
    // savepoint then lets this call fail alone without undoing the earlier ones.
    bool nested = !sqlite3_get_autocommit(db);
    LONG result = ERROR_SUCCESS;
    try {
        Exec(db, nested ? "SAVEPOINT regcall" : write ? "BEGIN IMMEDIATE" : "BEGIN");
    } catch (const Fault& fault) {
        if (fault.code == ERROR_REGISTRY_CORRUPT)
            Cache().Drop(*conn);
        return fault.code;
    }
    try {
        result = body(db);
        if (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
            // A failing COMMIT throws into the handlers below and so ends in the rollback.
            Exec(db, nested ? "RELEASE regcall" : "COMMIT");
            return result;
        }
    } catch (const Fault& fault) {
        result = fault.code;
    } catch (const std::bad_alloc&) {
        result = ERROR_OUTOFMEMORY;
    } catch (const std::exception&) {
        result = ERROR_REGISTRY_IO_FAILED;
    }
    // Whatever went wrong, the connection is left without an open transaction.
    sqlite3_exec(db, nested ? "ROLLBACK TO regcall; RELEASE regcall" : "ROLLBACK", nullptr, nullptr, nullptr);
    if (result == ERROR_REGISTRY_CORRUPT)
        Cache().Drop(*conn);
    return result;
}

// The first hold takes the write lock and later ones are savepoints. Three calls bring held to 3;
// the matching EndHeld calls then release two savepoints and commit last.
LONG BeginHeld(const std::string& file)
{
    Connection* conn = nullptr;
    if (LONG err = Open(file, conn))
        return err;
    try {
        Exec(conn->db, conn->held ? "SAVEPOINT held" : "BEGIN IMMEDIATE");
    } catch (const Fault& fault) {
        return fault.code;
    }
    ++conn->held;
    return ERROR_SUCCESS;
}

LONG EndHeld(const std::string& file, bool commit)
{
    Connection* conn = nullptr;
    if (LONG err = Open(file, conn))
        return err;
    // Also reached when another thread made the hold, because this thread's own connection has a
    // count of 0.
    if (conn->held == 0)
        return ERROR_INVALID_FUNCTION;
    // Only the outermost end makes changes lasting; rolling it back also undoes inner holds that
    // were already committed.
    bool outer = conn->held == 1;
    LONG result = ERROR_SUCCESS;
    if (commit) {
        int rc = sqlite3_exec(conn->db, outer ? "COMMIT" : "RELEASE held", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            --conn->held;
            return ERROR_SUCCESS;
        }
        result = MapSqliteError(rc);
    }
    // Reached on a requested undo and after a failed commit alike, so the hold is over whatever
    // EndHeld returns.
    sqlite3_exec(conn->db, outer ? "ROLLBACK" : "ROLLBACK TO held; RELEASE held", nullptr, nullptr, nullptr);
    --conn->held;
    return result;
}

Statement::Statement(sqlite3* db, const char* sql)
{
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        // A constructor that throws never gets its destructor run, so cleanup happens here.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw Fault{MapSqliteError(rc)};
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Parameter indexes count from 1, while the columns read by Int and Bytes count from 0. Returning
// the statement allows chained binds.
Statement& Statement::Bind(int index, std::int64_t value)
{
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::BindBytes(int index, std::string_view bytes)
{
    // A null pointer would bind NULL rather than an empty blob.
    static const char empty = 0;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go away before
    // Step.
    Check(sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &empty : bytes.data(), bytes.size(),
                              SQLITE_TRANSIENT));
    return *this;
}

// True means a row is ready to read, false that the statement has finished; errors are thrown, so
// false never hides one.
bool Statement::Step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw Fault{MapSqliteError(rc)};
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Bytes(int column) const
{
    const void* data = sqlite3_column_blob(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, and both become an
    // empty string.
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
}

// Counts the rows touched directly by the latest INSERT, UPDATE or DELETE; rows removed by a
// foreign key cascade are not included.
int Changes(sqlite3* db) { return sqlite3_changes(db); }

} // namespace platform::regstore
