#include "db/internal/CalcEngine.h"

#include <strings.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "util/internal/ClockSource.h"

namespace zel {
namespace db {

namespace {

// The bounds of one expression. A condition compares a value or two and
// perhaps formats one; these leave it ample room and keep what a hostile
// one can do to some milliseconds of work, tens of megabytes of memory and
// at most about a second. What an expression holds at once is about the
// budget of work times the depth of nesting (every level may keep a copy
// of a value made within the budget).
constexpr int kMaxSql = 64 * 1024;             // the statement's text
constexpr int kMaxLength = 1 << 20;            // any text or value it makes
constexpr int kMaxDepth = 32;                  // operators and calls nested in one another
constexpr int kMaxPattern = 1000;              // a LIKE or GLOB pattern
constexpr long long kWorkBudget = 2LL << 20;   // bytes its function calls may read, compare and make
constexpr int64_t kMaxTimeNs = 1000000000LL;   // on the steady clock
constexpr int kStepsPerCheck = 100;            // steps between two looks at the clock (where the program jumps)
constexpr int kMaxChecks = 100000;             // ten million steps

const char* const kTooMuchWork = "expression needs too much work";
const char* const kTooLong = "expression takes too long";
const char* const kTooManySteps = "expression takes too many steps";

// More work than any budget: a call it is charged is refused.
constexpr long long kUnbounded = LLONG_MAX / 4;

long long bytesOf(sqlite3_value* v) { return dl_sqlite3_value_bytes(v); }

long long inputBytes(int argc, sqlite3_value** argv) {
    long long n = 0;
    for (int i = 0; i < argc; ++i) n += bytesOf(argv[i]);
    return n;
}

long long argBytes(int argc, sqlite3_value** argv, int i) { return i < argc ? bytesOf(argv[i]) : 0; }

long long atLeastOne(long long n) { return n > 0 ? n : 1; }

// upper, lower, substr: a text at most as long as the first argument.
long long copyWork(int argc, sqlite3_value** argv) {
    return inputBytes(argc, argv) + argBytes(argc, argv, 0);
}

// trim(X, Y): every character of X that goes is looked for among those of Y.
long long trimWork(int argc, sqlite3_value** argv) {
    const long long x = argBytes(argc, argv, 0);
    return inputBytes(argc, argv) + x * atLeastOne(argc > 1 ? argBytes(argc, argv, 1) : 1) + x;
}

// instr(X, Y): Y compared at every place of X.
long long searchWork(int argc, sqlite3_value** argv) {
    return inputBytes(argc, argv) + argBytes(argc, argv, 0) * atLeastOne(argBytes(argc, argv, 1));
}

// replace(X, Y, Z): Y compared at every place of X, and a text of X with
// every Y made Z (the length limit ends it).
long long replaceWork(int argc, sqlite3_value** argv) {
    const long long x = argBytes(argc, argv, 0), y = argBytes(argc, argv, 1), z = argBytes(argc, argv, 2);
    long long made = y > 0 && z > y ? x + (x / y) * (z - y) : x;
    if (made > kMaxLength) made = kMaxLength;
    return inputBytes(argc, argv) + x * atLeastOne(y) + made;
}

// like(P, X), glob(P, X): a pattern with wildcards may be tried from every
// place of X.
long long patternWork(int argc, sqlite3_value** argv) {
    return inputBytes(argc, argv) + argBytes(argc, argv, 1) * atLeastOne(argBytes(argc, argv, 0));
}

// The field width or precision a '*' takes from an argument: its low 32
// bits as a signed number, made positive; `none` for the one number that
// has no positive counterpart.
long long starValue(sqlite3_value* arg, long long none) {
    const int v = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(dl_sqlite3_value_int64(arg))));
    if (v >= 0) return v;
    return v == INT_MIN ? none : -static_cast<long long>(v);
}

// printf: the most bytes a call can write, from its format and arguments
// read as the library reads them. The format's fields are taken apart by
// the library's own rules (flags, width and precision in any order, a '*'
// taking the next argument, 'l' before the conversion), so each argument
// is counted where the library uses it; each conversion is then charged the
// most its kind can write for that width, precision and argument. A
// conversion the library does not know ends its output, which is no reason
// to trust what follows: such a format is refused.
long long printfWork(int argc, sqlite3_value** argv) {
    const unsigned char* f = argc > 0 ? dl_sqlite3_value_text(argv[0]) : nullptr;
    long long total = inputBytes(argc, argv);
    if (!f) return total;
    int next = 1;
    auto take = [&]() -> sqlite3_value* { return next < argc ? argv[next++] : nullptr; };
    for (const unsigned char* p = f; *p; ++p) {
        if (*p != '%') {
            ++total;
            continue;
        }
        unsigned char c = *++p;
        if (!c) {
            ++total;  // a '%' at the end is written as it is
            break;
        }
        long long width = 0, precision = -1;
        bool done = false, starPrecision = false;
        do {
            switch (c) {
                case '-': case '+': case ' ': case '#': case '!': case '0': case ',':
                    break;
                case 'l':
                    c = *++p;
                    if (c == 'l') c = *++p;
                    done = true;
                    break;
                case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
                    uint32_t wx = c - '0';
                    while ((c = *++p) >= '0' && c <= '9') wx = wx * 10 + (c - '0');
                    width = wx & 0x7fffffff;
                    if (c != '.' && c != 'l') done = true;
                    else --p;
                    break;
                }
                case '*': {
                    sqlite3_value* a = take();
                    width = a ? starValue(a, 0) : 0;
                    if ((c = p[1]) != '.' && c != 'l') {
                        c = *++p;
                        done = true;
                    }
                    break;
                }
                case '.': {
                    c = *++p;
                    if (c == '*') {
                        sqlite3_value* a = take();
                        precision = a ? starValue(a, -1) : 0;
                        starPrecision = true;
                        c = *++p;
                    } else {
                        uint32_t px = 0;
                        while (c >= '0' && c <= '9') {
                            px = px * 10 + (c - '0');
                            c = *++p;
                        }
                        precision = px & 0x7fffffff;
                    }
                    if (c == 'l') --p;
                    else done = true;
                    break;
                }
                default:
                    done = true;
                    break;
            }
        } while (!done && (c = *++p) != 0);
        if (!c) break;  // the format ends inside the field: nothing more is written
        const long long prec = precision > 0 ? precision : 0;
        switch (c) {
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'p': case 'r':
            case 'f': case 'e': case 'E': case 'g': case 'G':
                // Digits as many as the precision or the width asks, with
                // separators, and a double's own digits (an exponent of 308).
                take();
                total += 2 * width + 2 * prec + 1500;
                break;
            case 's': case 'z': {
                sqlite3_value* a = take();
                total += width + 2 * (a ? bytesOf(a) : 0);
                break;
            }
            case 'q': case 'Q': case 'w': {
                // Quotes doubled, control characters as six-byte escapes.
                sqlite3_value* a = take();
                total += width + 7 * (a ? bytesOf(a) : 0) + 16;
                break;
            }
            case 'c': {
                // The argument's first character (one to four bytes), as often
                // as the precision says. The library repeats it one append at a
                // time, to the end, even past the length limit: a precision
                // taken from an argument counts as the largest any argument
                // gives, so no argument read out of turn gets one through.
                sqlite3_value* a = take();
                const unsigned char* t = a ? dl_sqlite3_value_text(a) : nullptr;
                const long long bytes = t && (t[0] & 0xc0) == 0xc0 ? 4 : 1;
                long long repeats = prec > 1 ? prec : 1;
                for (int i = 1; starPrecision && i < argc; ++i)
                    if (starValue(argv[i], 0) > repeats) repeats = starValue(argv[i], 0);
                total += width + bytes * repeats + 4;
                break;
            }
            case '%':
                total += width + 1;
                break;
            case 'n':
                break;
            default:
                return kUnbounded;
        }
        if (total > kWorkBudget) return total;
    }
    return total;
}

// The functions an expression may call (when its caller allows them too),
// each with the work a call is charged: a bound of the bytes it reads,
// compares and makes. Those without a charge make at most a copy of an
// argument or a number, and run as the library's own.
using WorkOf = long long (*)(int argc, sqlite3_value** argv);
struct Function {
    const char* name;
    WorkOf work;
};
const Function kFunctions[] = {
    {"abs", nullptr},       {"round", nullptr},    {"length", nullptr},    {"typeof", nullptr},
    {"min", nullptr},       {"max", nullptr},      {"ifnull", nullptr},    {"coalesce", nullptr},
    {"nullif", nullptr},    {"iif", nullptr},      {"upper", copyWork},    {"lower", copyWork},
    {"substr", copyWork},   {"substring", copyWork}, {"trim", trimWork},   {"ltrim", trimWork},
    {"rtrim", trimWork},    {"instr", searchWork}, {"replace", replaceWork}, {"like", patternWork},
    {"glob", patternWork},  {"printf", printfWork}, {"format", printfWork},
};
constexpr int kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];

bool isPrintf(int function) { return kFunctions[function].work == printfWork; }

// The engine's steps are counted, and its clock looked at, only where the
// program jumps, and an expression without FROM runs straight through: its
// steps are as many as its text has operators and calls. Work that no
// function call is charged (a concatenation or a comparison, a copy) is done
// on a value that a call made, once by each operator above it: the depth of
// nesting bounds how often.
void applyLimits(sqlite3* db) {
    dl_sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxLength);
    dl_sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxSql);
    dl_sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, kMaxDepth);
    dl_sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kMaxPattern);
}

bool onlySeparatorsLeft(const char* tail) {
    for (; tail && *tail; ++tail)
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n') return false;
    return true;
}

// The values outlive the step, so the library need not copy texts.
int bindParams(sqlite3_stmt* s, const std::vector<DBSqlite::CalcParam>& params) {
    int index = 1;
    for (const DBSqlite::CalcParam& p : params) {
        int rc = SQLITE_OK;
        switch (p.kind) {
            case DBSqlite::CalcParam::Null: break;
            case DBSqlite::CalcParam::Int: rc = dl_sqlite3_bind_int64(s, index, p.i); break;
            case DBSqlite::CalcParam::Real: rc = dl_sqlite3_bind_double(s, index, p.d); break;
            case DBSqlite::CalcParam::Text:
                rc = dl_sqlite3_bind_text(s, index, p.text.data(), static_cast<int>(p.text.size()), SQLITE_STATIC);
                break;
        }
        if (rc != SQLITE_OK) return rc;
        ++index;
    }
    return SQLITE_OK;
}

}  // namespace

CalcEngine::CalcEngine() = default;

CalcEngine::~CalcEngine() { close(); }

bool CalcEngine::open() {
    if (eval_) return true;
    sqlite3* eval = nullptr;
    sqlite3* lib = nullptr;
    bool ok = dl_sqlite3_open_v2(":memory:", &eval, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              dl_sqlite3_open_v2(":memory:", &lib, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    bindings_.clear();
    for (int i = 0; i < kFunctionCount; ++i) bindings_.push_back(Binding{this, i});
    if (ok) {
        applyLimits(eval);
        applyLimits(lib);
        dl_sqlite3_set_authorizer(eval, authorize, this);
        dl_sqlite3_progress_handler(eval, kStepsPerCheck, progress, this);
        // Not marked deterministic: the engine would make every call with
        // constant arguments first, before any other work, and the calls
        // are where the clock is looked at between stretches of that work.
        for (int i = 0; ok && i < kFunctionCount; ++i)
            if (kFunctions[i].work)
                ok = dl_sqlite3_create_function(eval, kFunctions[i].name, -1, SQLITE_UTF8, &bindings_[i], call,
                                                nullptr, nullptr) == SQLITE_OK;
    }
    if (!ok) {
        if (eval) dl_sqlite3_close_v2(eval);
        if (lib) dl_sqlite3_close_v2(lib);
        return false;
    }
    eval_ = eval;
    lib_ = lib;
    return true;
}

void CalcEngine::close() {
    for (auto& c : calls_) dl_sqlite3_finalize(c.second);
    calls_.clear();
    if (eval_) dl_sqlite3_close_v2(eval_);
    if (lib_) dl_sqlite3_close_v2(lib_);
    eval_ = lib_ = nullptr;
}

bool CalcEngine::allows(const char* name) const {
    bool known = false;
    for (const Function& f : kFunctions) known = known || strcasecmp(f.name, name) == 0;
    if (!known || !allowed_) return false;
    for (const std::string& a : *allowed_)
        if (strcasecmp(a.c_str(), name) == 0) return true;
    return false;
}

bool CalcEngine::timeUp() const { return util::internal::ClockSource::monoNowNs() > deadlineNs_; }

int CalcEngine::authorize(void* engine, int action, const char*, const char* name, const char*, const char*) {
    auto* e = static_cast<CalcEngine*>(engine);
    // A second SELECT is a subquery, a compound, a VALUES list or a common
    // table expression: the only ways to rows beyond the one a condition
    // needs, a table read being refused anyway.
    if (action == SQLITE_SELECT) return ++e->selects_ == 1 ? SQLITE_OK : SQLITE_DENY;
    if (action == SQLITE_FUNCTION && name && e->allows(name)) return SQLITE_OK;
    return SQLITE_DENY;
}

int CalcEngine::progress(void* engine) {
    auto* e = static_cast<CalcEngine*>(engine);
    if (++e->checks_ > kMaxChecks) e->stopped_ = kTooManySteps;
    else if (e->timeUp()) e->stopped_ = kTooLong;
    return e->stopped_ ? 1 : 0;  // non-zero interrupts the statement
}

// A parameter is a value no call made and was charged for, and it may be
// read at many places, each of which may copy or scan all of it (a condition
// puts its value into every quoted text that holds a '?'): a text is charged
// its size for each place, which the statement's program (EXPLAIN) shows as
// one Variable step each. Where the library cannot explain a statement,
// every two bytes of the text count as a place.
bool CalcEngine::chargeParams(const std::string& sql, const std::vector<DBSqlite::CalcParam>& params) {
    bool texts = false;
    for (const DBSqlite::CalcParam& p : params) texts = texts || (p.kind == DBSqlite::CalcParam::Text && !p.text.empty());
    if (!texts) return true;
    std::vector<long long> reads(params.size() + 1, 0);
    selects_ = 0;
    sqlite3_stmt* x = nullptr;
    if (dl_sqlite3_prepare_v2(eval_, ("EXPLAIN " + sql).c_str(), -1, &x, nullptr) == SQLITE_OK && x) {
        while (dl_sqlite3_step(x) == SQLITE_ROW) {
            const unsigned char* op = dl_sqlite3_column_text(x, 1);
            const long long index = dl_sqlite3_value_int64(dl_sqlite3_column_value(x, 2));
            if (op && std::strcmp(reinterpret_cast<const char*>(op), "Variable") == 0 && index >= 1 &&
                index <= static_cast<long long>(params.size()))
                ++reads[index];
        }
    } else {
        for (long long& r : reads) r = static_cast<long long>(sql.size()) / 2 + 1;
    }
    if (x) dl_sqlite3_finalize(x);
    long long work = 0;
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].kind == DBSqlite::CalcParam::Text)
            work += static_cast<long long>(params[i].text.size()) * reads[i + 1];
    if (work > workLeft_) return false;
    workLeft_ -= work;
    return true;
}

sqlite3_stmt* CalcEngine::libraryCall(int function, int argc) {
    const auto key = std::make_pair(function, argc);
    auto found = calls_.find(key);
    if (found != calls_.end()) return found->second;
    std::string sql = std::string("SELECT ") + kFunctions[function].name + "(";
    for (int i = 0; i < argc; ++i) sql += (i ? ",?" : "?") + std::to_string(i + 1);
    sql += ")";
    sqlite3_stmt* s = nullptr;
    if (dl_sqlite3_prepare_v2(lib_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        if (s) dl_sqlite3_finalize(s);
        return nullptr;
    }
    calls_[key] = s;
    return s;
}

// A call of a function that charges work: refused past the budget or the
// time, else the library's own function on the plain connection makes the
// result, so results are exactly the library's.
void CalcEngine::call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const Binding& b = *static_cast<Binding*>(dl_sqlite3_user_data(ctx));
    CalcEngine* e = b.engine;
    if (e->timeUp()) {
        e->stopped_ = kTooLong;
        dl_sqlite3_result_error(ctx, kTooLong, -1);
        dl_sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
        return;
    }
    const long long work = kFunctions[b.function].work(argc, argv);
    if (work > e->workLeft_) {
        e->stopped_ = kTooMuchWork;
        dl_sqlite3_result_error(ctx, kTooMuchWork, -1);
        dl_sqlite3_result_error_code(ctx, SQLITE_TOOBIG);
        return;
    }
    e->workLeft_ -= work;
    sqlite3_stmt* s = e->libraryCall(b.function, argc);
    if (!s) {
        dl_sqlite3_result_error(ctx, dl_sqlite3_errmsg(e->lib_), -1);
        return;
    }
    // The library's printf grows its text by doubling only while twice the
    // text fits under the length limit, and beyond that a byte at a time,
    // each a copy of all of it: the call's own bound, doubled, keeps it
    // doubling. The result still has to fit the expression's limit.
    const long long limit = isPrintf(b.function) ? 2 * work + 64 : kMaxLength;
    dl_sqlite3_limit(e->lib_, SQLITE_LIMIT_LENGTH, limit < INT_MAX ? static_cast<int>(limit) : INT_MAX);
    int rc = SQLITE_OK;
    for (int i = 0; rc == SQLITE_OK && i < argc; ++i) rc = dl_sqlite3_bind_value(s, i + 1, argv[i]);
    if (rc == SQLITE_OK) rc = dl_sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        dl_sqlite3_result_value(ctx, dl_sqlite3_column_value(s, 0));
    } else {
        dl_sqlite3_result_error(ctx, dl_sqlite3_errmsg(e->lib_), -1);
        dl_sqlite3_result_error_code(ctx, rc);
    }
    dl_sqlite3_reset(s);
    dl_sqlite3_clear_bindings(s);
}

CalcEngine::Outcome CalcEngine::evaluate(const std::string& sql, const std::vector<std::string>& allowed,
                                         const std::vector<DBSqlite::CalcParam>& params) {
    Outcome out;
    if (!open()) {
        out.code = SQLITE_NOMEM;
        out.message = "no connection for expressions";
        return out;
    }
    allowed_ = &allowed;
    selects_ = 0;
    checks_ = 0;
    workLeft_ = kWorkBudget;
    stopped_ = nullptr;
    deadlineNs_ = util::internal::ClockSource::monoNowNs() + kMaxTimeNs;
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    int rc = dl_sqlite3_prepare_v2(eval_, sql.c_str(), -1, &s, &tail);
    if (rc != SQLITE_OK) {
        out.code = rc;
        out.message = dl_sqlite3_errmsg(eval_);
    } else if (!s || !onlySeparatorsLeft(tail)) {
        out.code = SQLITE_MISUSE;
        out.message = "Invalid SQL";
    } else if ((rc = bindParams(s, params)) != SQLITE_OK) {
        out.code = rc;
        out.message = dl_sqlite3_errmsg(eval_);
    } else if (!chargeParams(sql, params)) {
        out.code = SQLITE_TOOBIG;
        stopped_ = kTooMuchWork;
    } else {
        out.code = dl_sqlite3_step(s);
        if (out.code == SQLITE_ROW) {
            const unsigned char* text = dl_sqlite3_column_text(s, 0);
            if (text) out.result = reinterpret_cast<const char*>(text);
        }
        out.message = out.code == SQLITE_ROW || out.code == SQLITE_DONE ? "OK" : dl_sqlite3_errmsg(eval_);
    }
    if (s) dl_sqlite3_finalize(s);
    if (stopped_ && out.code != SQLITE_ROW && out.code != SQLITE_DONE) out.message = stopped_;
    allowed_ = nullptr;
    return out;
}

}  // namespace db
}  // namespace zel
