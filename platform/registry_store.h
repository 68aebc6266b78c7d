#pragma once
// The SQLite side of the registry: one connection per thread and hive file, opened
// on first use; each call's transaction; statements that stop the call with a
// registry result code when SQLite fails. Only platform/registry.cpp uses this.
#include "platform/registry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::regstore {

// Stops a call with a result code; thrown only inside the registry and caught by Run.
struct Fault {
    LONG code;
};

// Runs body in one transaction on this thread's connection to the hive file (a
// write transaction takes the hive's write lock at once). The transaction commits
// when body returns ERROR_SUCCESS or ERROR_MORE_DATA and is undone otherwise or
// when body throws a Fault. Inside a held transaction (BeginHeld) it nests.
LONG Run(const std::string& file, bool write, const std::function<LONG(sqlite3*)>& body);

// An explicit write transaction of this thread on the hive, until EndHeld.
LONG BeginHeld(const std::string& file);
LONG EndHeld(const std::string& file, bool commit);

int BusyTimeoutMs();
void SetBusyTimeoutMs(int ms);

// A prepared statement with bound parameters; any SQLite failure throws a Fault.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value);
    Statement& BindBytes(int index, std::string_view bytes);   // bound as a blob
    bool Step();                                               // true while a row is ready
    void Run() { while (Step()) {} }
    std::int64_t Int(int column) const;
    std::string Bytes(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Rows changed by the last statement on the connection.
int Changes(sqlite3* db);

} // namespace platform::regstore
