#pragma once
// The Redis connection (kind 4), for the exported programming interface;
// nothing in the core opens one. hiredis is loaded at run time and reached
// only through the dl_ pointers below; nothing links against it. The reply
// layout is the one of the installed hiredis header (0.14: no doubles, no
// booleans).
//
// A command is one text: its words are separated by spaces (a run of spaces
// is one separator) and sent as an argument vector, so nothing in them is
// interpreted ("%" is an ordinary character). Its reply becomes text in
// errMsg: a string or status as it is, an integer in decimal, nil as "", an
// array as "key:value-key:value" (an odd last element alone). An error
// reply makes the command fail with errMsg unchanged.
//
// There are no transactions: a command list stops at its first failing
// command and keeps what the earlier ones did.
//
// When a password is given, connect authenticates with it (and the user,
// when one is given); the database is not selected. Passwords and AUTH
// commands are never logged.
#include <hiredis/hiredis.h>

#include <list>
#include <string>

#include "db/internal/DBServerBase.h"
#include "util/internal/TimeAbi.h"

// Every entry point the back end binds, in binding order.
#define ZEL_REDIS_SYMBOLS(X)     \
    X(redisConnectWithTimeout)   \
    X(redisCommand)              \
    X(redisvCommand)             \
    X(freeReplyObject)           \
    X(redisFree)                 \
    X(redisSetTimeout)           \
    X(redisCommandArgv)

namespace zel {
namespace db {

// The entry points' types: the header's, except that the two taking a
// time-out take it in the layout of the library's own build (a 32-bit
// time_t on Debian 12's armhf), not this build's struct timeval.
namespace redis_fn {
using redisConnectWithTimeout = redisContext* (*)(const char* ip, int port, util::internal::LibTimeval tv);
using redisSetTimeout = int (*)(redisContext* c, util::internal::LibTimeval tv);
using redisCommand = decltype(&::redisCommand);
using redisvCommand = decltype(&::redisvCommand);
using freeReplyObject = decltype(&::freeReplyObject);
using redisFree = decltype(&::redisFree);
using redisCommandArgv = decltype(&::redisCommandArgv);
}  // namespace redis_fn

// The loaded library, null while not loaded.
extern void* dl_redis_plib;
#define ZEL_REDIS_DECLARE(sym) extern redis_fn::sym dl_##sym;
ZEL_REDIS_SYMBOLS(ZEL_REDIS_DECLARE)
#undef ZEL_REDIS_DECLARE

class DBRedis : public DBServerBase {
public:
    // errCode of a command without a word.
    static constexpr int kEmptyCommand = -4;

    // Not connected; connect time-out 1500 ms (the read/write one is kept
    // but not used).
    DBRedis();
    ~DBRedis() override;

    using DBServerBase::query;
    // Connects to host:port within the connect time-out, then authenticates
    // when `password` is not empty. A refused AUTH: false, errCode -1,
    // errMsg the server's reply.
    bool connect(std::string host, std::string user, std::string password, std::string database,
                 int port) override;
    // Sends one command; errMsg is its reply as text.
    bool insert(std::string command) override;
    bool execute(std::string command) override { return insert(command); }
    // The commands in order, up to the first that fails; what ran stays.
    bool execute(std::list<std::string>& commands) override;
    // Empties `out`; on success gives it one column "value" and one row with
    // the reply text.
    void query(std::string command, zel::data::TTable* out) override;
    void* getDb() override;
    // No transactions: these do nothing and inTransaction stays false.
    void begin_transaction() override {}
    void commit_transaction() override {}
    void rollback_transaction() override {}
    uint8_t getDBType() override { return 4; }

    // The words of a command text.
    static std::list<std::string> splitCommand(const std::string& command);

    // Loads hiredis from `file` and binds every symbol; null when the file
    // or a symbol is missing (one WARN line). A file that failed is not
    // tried again until deinitLIB.
    static void* initLIB(std::string file);
    // Unloads hiredis. Connections must be closed first; their next command
    // loads it again.
    static void deinitLIB();
    // The file that connections load the library from.
    static std::string libraryFile();

protected:
    void releaseHandle() override;
    bool sessionLost() override;

    redisContext* db = nullptr;
    // The pieces of the last array reply.
    std::list<std::string> replyItems;

private:
    // Sends `words`; null when nothing came back.
    redisReply* send(const std::list<std::string>& words);
    // errMsg := the reply as text; false for an error or unknown reply.
    bool readReply(const redisReply* reply);
    void readArray(const redisReply* reply);
};

}  // namespace db
}  // namespace zel
