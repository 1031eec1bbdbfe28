#pragma once
// The evaluator of expressions that come from outside (a project's state
// conditions, values pasted into them): one SELECT of expressions, run on an
// in-memory connection of its own, so no database's shared connection is
// held while it runs, and under bounds on what it may read, how many rows it
// makes, how much work its functions do and how long it takes. Every bound
// and every function it may call, with the work each call is charged, is
// kept in CalcEngine.cpp and nowhere else.
//
// Not thread-safe: its owner serialises the calls (DBSqlite holds a lock of
// the evaluator's own meanwhile). The library must be loaded.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "db/internal/DBSqlite.h"

namespace zel {
namespace db {

class CalcEngine {
public:
    struct Outcome {
        std::string result;  // the text of the first column of the row, "" for none or SQL NULL
        int code = SQLITE_OK;  // SQLITE_ROW or SQLITE_DONE when it ran to the end
        std::string message;   // "OK", or why it was refused
    };

    CalcEngine();
    ~CalcEngine();
    CalcEngine(const CalcEngine&) = delete;
    CalcEngine& operator=(const CalcEngine&) = delete;

    // Evaluates `sql`, one SELECT without FROM, with `params` bound to ?1,
    // ?2, ... It may call the functions named in `allowed` (any case) that
    // the evaluator knows how to bound; anything else, a second statement,
    // a table, a subquery or a second SELECT is refused before it runs.
    // While it runs, the calls of functions that read, compare or make
    // texts are charged against a budget of work, and its steps and time
    // are counted; past any of these it stops with its reason in `message`.
    Outcome evaluate(const std::string& sql, const std::vector<std::string>& allowed,
                     const std::vector<DBSqlite::CalcParam>& params);

private:
    // What one registered function's calls reach.
    struct Binding {
        CalcEngine* engine;
        int function;  // index into the table of functions
    };

    bool open();
    void close();
    bool allows(const char* name) const;
    bool timeUp() const;
    // Charges the texts and blobs among `params` for every place `sql`
    // reads them; false when that is past the budget.
    bool chargeParams(const std::string& sql, const std::vector<DBSqlite::CalcParam>& params);
    // The library's own function `function` with `argc` arguments, prepared
    // on the plain connection; null (with its error there) when it does not
    // compile.
    sqlite3_stmt* libraryCall(int function, int argc);

    static int authorize(void* engine, int action, const char*, const char* name, const char*, const char*);
    static int progress(void* engine);
    static void call(sqlite3_context* ctx, int argc, sqlite3_value** argv);

    // Expressions are prepared here; the functions that charge work are
    // replaced by `call`.
    sqlite3* eval_ = nullptr;
    // The library's own functions, which `call` runs once a call is charged.
    sqlite3* lib_ = nullptr;
    std::vector<Binding> bindings_;
    std::map<std::pair<int, int>, sqlite3_stmt*> calls_;

    // The evaluation under way.
    const std::vector<std::string>* allowed_ = nullptr;
    int selects_ = 0;
    int checks_ = 0;
    long long workLeft_ = 0;
    int64_t deadlineNs_ = 0;
    const char* stopped_ = nullptr;  // the bound it ran into
};

}  // namespace db
}  // namespace zel
