#include "db/internal/DBRedis.h"

#include <cstdio>
#include <type_traits>
#include <vector>

#include "type/internal/TableFill.h"
#include "util/Debug.h"
#include "util/LibNames.h"

namespace zel {
namespace db {

void* dl_redis_plib = nullptr;
#define ZEL_REDIS_DEFINE(name) redis_fn::name dl_##name = nullptr;
ZEL_REDIS_SYMBOLS(ZEL_REDIS_DEFINE)
#undef ZEL_REDIS_DEFINE

// The header's declarations differ only by the time-out's layout.
static_assert(std::is_same_v<decltype(&::redisConnectWithTimeout), redisContext* (*)(const char*, int, struct timeval)>);
static_assert(std::is_same_v<decltype(&::redisSetTimeout), int (*)(redisContext*, struct timeval)>);

namespace {

// Redis has no transactions here: no begin, commit or rollback is sent.
const DBServerBase::Texts kTexts = {"redis server don't connect", "cmd list is empty", nullptr, nullptr,
                                    nullptr};

// Never destroyed: connections still open at process exit may reach it.
ClientLibrary& library() {
    static ClientLibrary* lib =
        new ClientLibrary("hiredis", util::libnames::kHiredis, &dl_redis_plib,
                          {ZEL_REDIS_SYMBOLS(ZEL_CLIENT_SYMBOL)});
    return *lib;
}

std::string decimal(long long v) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", v);
    return text;
}

bool isText(const redisReply* r) { return r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS; }

// Up to the first zero byte, as every reply text is read.
std::string textOf(const redisReply* r) { return r->str ? std::string(r->str) : std::string(); }

}  // namespace

void* DBRedis::initLIB(std::string file) { return library().init(file); }

void DBRedis::deinitLIB() { library().deinit(); }

std::string DBRedis::libraryFile() { return library().file(); }

DBRedis::DBRedis() : DBServerBase(kTexts) { setTimeout(1500, 5000); }

DBRedis::~DBRedis() {
    close();
    replyItems.clear();
}

void DBRedis::releaseHandle() {
    if (!db) return;
    if (dl_redisFree) dl_redisFree(db);
    db = nullptr;
}

void* DBRedis::getDb() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return db;
}

std::list<std::string> DBRedis::splitCommand(const std::string& command) {
    std::list<std::string> words;
    size_t at = 0;
    while (at < command.size()) {
        const size_t start = command.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        size_t end = command.find(' ', start);
        if (end == std::string::npos) end = command.size();
        words.push_back(command.substr(start, end - start));
        at = end;
    }
    return words;
}

redisReply* DBRedis::send(const std::list<std::string>& words) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const std::string& w : words) {
        argv.push_back(w.data());
        lengths.push_back(w.size());
    }
    return static_cast<redisReply*>(
        dl_redisCommandArgv(db, static_cast<int>(argv.size()), argv.data(), lengths.data()));
}

bool DBRedis::connect(std::string host, std::string user, std::string password, std::string, int port) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (db) close();
    if (!initLIB(libraryFile())) {
        setResult(-1, "Connection error:client library missing");
        return false;
    }
    redisContext* ctx = dl_redisConnectWithTimeout(host.c_str(), port, util::internal::libTimeval(connectTimeout));
    if (!ctx || ctx->err != 0) {
        setResult(-1, std::string("Connection error:") + (ctx ? ctx->errstr : "no connection context"));
        ZLOG(1, "DBRedis::connect: %s", errMsg.c_str());
        if (ctx) dl_redisFree(ctx);
        return false;
    }
    db = ctx;
    if (!password.empty()) {
        std::list<std::string> auth{"AUTH"};
        if (!user.empty()) auth.push_back(user);
        auth.push_back(password);
        redisReply* reply = send(auth);
        const bool refused = !reply || reply->type == REDIS_REPLY_ERROR;
        if (refused) {
            // The server's answer never repeats the password it was given.
            setResult(-1, reply ? textOf(reply) : std::string(db->errstr));
            ZLOG(1, "DBRedis::connect: authentication refused: %s", errMsg.c_str());
        }
        if (reply) dl_freeReplyObject(reply);
        if (refused) {
            releaseHandle();
            return false;
        }
    }
    errCode = 0;
    return true;
}

void DBRedis::readArray(const redisReply* reply) {
    replyItems.clear();
    const size_t count = reply->elements;
    for (size_t i = 0; i < count; i += 2) {
        const redisReply* first = reply->element[i];
        if (i + 1 == count) {
            // An odd last element stands alone.
            if (first && isText(first))
                replyItems.push_back(textOf(first));
            else if (first && first->type == REDIS_REPLY_INTEGER)
                replyItems.push_back(decimal(first->integer));
            break;
        }
        const redisReply* second = reply->element[i + 1];
        if (first && isText(first))
            replyItems.push_back(textOf(first) + ":");
        else if (first && first->type == REDIS_REPLY_INTEGER)
            replyItems.push_back(decimal(first->integer) + ":");
        const std::string dash = i + 2 < count ? "-" : "";
        if (second && isText(second))
            replyItems.push_back(textOf(second) + dash);
        else if (second && second->type == REDIS_REPLY_INTEGER)
            replyItems.push_back(decimal(second->integer) + dash);
    }
    errMsg.clear();
    for (const std::string& piece : replyItems) errMsg += piece;
}

bool DBRedis::readReply(const redisReply* reply) {
    switch (reply->type) {
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
        errMsg = textOf(reply);
        return true;
    case REDIS_REPLY_INTEGER:
        errMsg = decimal(reply->integer);
        return true;
    case REDIS_REPLY_NIL:
        errMsg = "";
        return true;
#ifdef REDIS_REPLY_DOUBLE
    case REDIS_REPLY_DOUBLE: {
        char text[64];
        std::snprintf(text, sizeof text, "%f", reply->dval);
        errMsg = text;
        return true;
    }
#endif
#ifdef REDIS_REPLY_BOOL
    case REDIS_REPLY_BOOL:
        errMsg = reply->integer == 1 ? "true" : "false";
        return true;
#endif
    case REDIS_REPLY_ARRAY:
        readArray(reply);
        return true;
    default:
        // The error reply among them: errMsg keeps the last good outcome.
        return false;
    }
}

bool DBRedis::sessionLost() { return db && db->err != 0; }

bool DBRedis::insert(std::string command) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!ensureConnected()) return false;
    const std::list<std::string> words = splitCommand(command);
    errCode = db->err;
    if (errCode != 0) {
        // A context that failed earlier is of no further use.
        errMsg = db->errstr;
        if (!recoverSession()) return false;
    }
    if (words.empty()) {
        setResult(kEmptyCommand, "empty command");
        ZLOG(2, "DBRedis: a command without a word is not sent");
        return false;
    }
    redisReply* reply = send(words);
    errCode = db->err;
    if (!reply) {
        errMsg = db->errstr;
        ZLOG(1, "DBRedis: no reply: %s", errMsg.c_str());
        // The connection failed under the command (a restarted server, a
        // killed client): once more on a new one.
        if (!recoverSession()) return false;
        reply = send(words);
        errCode = db->err;
        if (!reply) {
            errMsg = db->errstr;
            ZLOG(1, "DBRedis: no reply: %s", errMsg.c_str());
            return false;
        }
    }
    const bool ok = readReply(reply);
    dl_freeReplyObject(reply);
    return ok;
}

bool DBRedis::execute(std::list<std::string>& commands) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!ensureConnected()) return false;
    if (commands.empty()) {
        setResult(-2, texts_.emptyList);
        return false;
    }
    for (const std::string& command : commands)
        if (!insert(command)) return false;
    return true;
}

void DBRedis::query(std::string command, zel::data::TTable* out) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!readyForQuery(out, "DBRedis::query")) return;
    if (insert(command)) {
        zel::data::internal::TableFill fill(*out, {"value"});
        fill.addRow({errMsg});
    } else {
        zel::data::internal::TableFill fill(*out, {});
    }
}

}  // namespace db
}  // namespace zel
