// test-labels: threads
// A killed application never tears a file and never loses a row it was told
// was saved. The child program (CrashChild.cpp) writes through every stored
// path and reports each write the library said was done; this test kills it
// at a random moment, then checks every database in its folder with a fresh
// connection, checks every reported row is there, and starts it again on the
// same files. Some rounds stop the child instead, copy its files (a power cut
// as the disk holds it), kill it and check the copy the same way.
//
// By hand:
//   CRASH_SEED=<n>     replays a run (the seed is printed on every run)
//   CRASH_ROUNDS=<n>   more rounds (default 24, 8 under the sanitizers), e.g.
//                      CRASH_ROUNDS=500 build/bin/test_crash_crash
//   CRASH_SELFCHECK=early    the child reports sample batches before saving
//   CRASH_SELFCHECK=dropwal  the copies lose their -wal
// Either self-check must make the test fail, naming the seed and the folder,
// which is kept. A self-check stops its child at the moment its fault is in
// place rather than at a random one, so a slow machine cannot let it pass.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDefaultRounds = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kDefaultRounds = 8;
#else
constexpr int kDefaultRounds = 24;
#endif
#else
constexpr int kDefaultRounds = 24;
#endif

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> databases(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            for (auto& p : databases(path)) out.push_back(p);
        } else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0) {
            out.push_back(path);
        }
    }
    ::closedir(d);
    return out;
}

// A fresh connection that leaves the files as it found them: no checkpoint
// when it closes, so the next start still meets the killed run's -wal.
struct Db {
    sqlite3* db = nullptr;
    explicit Db(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_busy_timeout(db, 5000);
        }
    }
    ~Db() { sqlite3_close(db); }
    // Rows of the first column as text; "!error" when the statement fails.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {"!" + std::string(sqlite3_errmsg(db))};
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out.push_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        if (rc != SQLITE_DONE) out = {"!" + std::string(sqlite3_errmsg(db))};
        sqlite3_finalize(st);
        return out;
    }
    std::string one(const std::string& sql) {
        auto c = column(sql);
        return c.empty() ? "" : c[0];
    }
    bool hasTable(const std::string& name) {
        return one("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='" + name + "'") == "1";
    }
};

struct Range {
    uint64_t count = 0, lo = 0, hi = 0;
};

// What the children reported, over all rounds.
struct Reported {
    std::map<std::pair<long, std::string>, Range> saved;  // (round, sid) -> newest save
    std::map<std::pair<long, std::string>, Range> taken;
    std::map<long, std::pair<int, int>> alarms;  // lid -> (eid, cleared)
    std::map<long, long> oplog;                   // round -> entries written
    long recipe = -1;
    bool started = false;
    std::chrono::steady_clock::time_point startedAt;
    bool ended = false;
    std::string failure;

    void take(long round, const std::string& line) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "R") {
            started = true;
            startedAt = std::chrono::steady_clock::now();
        } else if (kind == "S" || kind == "T") {
            std::string sid;
            Range r;
            in >> sid >> r.count >> r.lo >> r.hi;
            (kind == "S" ? saved : taken)[{round, sid}] = r;
        } else if (kind == "A") {
            long lid;
            int eid, cleared;
            in >> lid >> eid >> cleared;
            alarms[lid] = {eid, cleared};
        } else if (kind == "O") {
            in >> oplog[round];
        } else if (kind == "Q") {
            in >> recipe;
        } else if (kind == "E") {
            ended = true;
        } else if (kind == "X") {
            failure = line;
        }
    }
};

struct Loss {
    uint64_t taken = 0, onDisk = 0, worst = 0, unsaved = 0;
};

class Crash : public ::testing::Test {
protected:
    static std::string signature(const std::string& f) {
        std::string sig;
        for (const char* suffix : {"", "-wal", "-journal"}) {
            struct stat st {};
            if (::stat((f + suffix).c_str(), &st) == 0)
                sig += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + ";";
            else
                sig += "-;";
        }
        return sig;
    }
    std::map<std::string, std::string> verified_;

    static uint64_t rowsOnDisk(const std::map<std::string, std::unique_ptr<Db>>& open, const std::string& sid,
                               const Range& r) {
        const std::string table = "SAMPLE_" + sid;
        uint64_t found = 0;
        for (const auto& f : open) {
            if (f.first.find(table + ".db") == std::string::npos) continue;
            found += std::stoull("0" + f.second->one("SELECT COUNT(*) FROM " + table + " WHERE STIME BETWEEN " +
                                                     std::to_string(r.lo) + " AND " + std::to_string(r.hi)));
        }
        return found;
    }

    // Rows on disk per run and task, within the STIMEs each run reported taking.
    static std::map<std::pair<long, std::string>, uint64_t> rowsTaken(const std::string& dir, const Reported& rep) {
        std::map<std::string, std::unique_ptr<Db>> open;
        for (const auto& f : databases(dir + "/data")) open[f] = std::make_unique<Db>(f);
        std::map<std::pair<long, std::string>, uint64_t> out;
        for (const auto& t : rep.taken)
            if (t.second.count > 0) out[t.first] = rowsOnDisk(open, t.first.second, t.second);
        return out;
    }

    // Every database answers ok; every reported row is there. Returns the
    // problems found, empty when none.
    std::string check(const std::string& dir, const Reported& rep, bool rows) {
        std::ostringstream bad;
        std::map<std::string, std::unique_ptr<Db>> open;
        for (const auto& f : databases(dir + "/data")) {
            auto db = std::make_unique<Db>(f);
            // A file no run touched since it last answered ok is not asked again.
            const std::string sig = signature(f);
            if (verified_[f] != sig) {
                const std::string ok = db->one("PRAGMA integrity_check");
                if (ok != "ok")
                    bad << f << ": integrity_check says " << ok << "\n";
                else
                    verified_[f] = sig;
            }
            open[f] = std::move(db);
        }
        if (!rows) return bad.str();
        // Samples: per run and task, every row up to the newest saved STIME.
        for (const auto& s : rep.saved) {
            if (s.second.count == 0) continue;
            const uint64_t found = rowsOnDisk(open, s.first.second, s.second);
            if (found < s.second.count)
                bad << "task " << s.first.second << " round " << s.first.first << ": " << s.second.count
                    << " rows reported saved, " << found << " on disk\n";
        }
        // Alarms: each committed row with its clear.
        if (!rep.alarms.empty()) {
            Db db(dir + "/data/eventlog.db");
            for (const auto& a : rep.alarms) {
                const std::string got = db.one("SELECT EID || ' ' || (EXT1 <> '') FROM S_EVENTLOG WHERE LID = " +
                                               std::to_string(a.first));
                const std::string want = std::to_string(a.second.first) + " " + std::to_string(a.second.second);
                if (got != want && !(a.second.second == 0 && got == std::to_string(a.second.first) + " 1"))
                    bad << "alarm row " << a.first << ": reported " << want << ", on disk [" << got << "]\n";
            }
        }
        // Operation log: every entry reported written.
        if (!rep.oplog.empty()) {
            Db db(dir + "/data/operationlog.db");
            std::vector<std::string> infos = db.column("SELECT INFORMATION FROM S_OPLOG");
            std::set<std::string> have(infos.begin(), infos.end());
            for (const auto& o : rep.oplog)
                for (long k = 1; k <= o.second; ++k) {
                    const std::string entry = "r" + std::to_string(o.first) + "-" + std::to_string(k);
                    if (!have.count(entry)) {
                        bad << "operation-log entry " << entry << " reported written, not on disk\n";
                        break;
                    }
                }
        }
        // Recipe: the last reported save or a later one, both columns alike.
        if (rep.recipe >= 0) {
            Db db(dir + "/data/default.db");
            const std::string table = db.one("SELECT RTBL FROM S_RECIPES WHERE RNAME = 'Mix'");
            const std::string ca = db.one("SELECT CA FROM " + table), cb = db.one("SELECT CB FROM " + table);
            if (ca != cb || std::atol(ca.c_str()) < rep.recipe)
                bad << "recipe holds " << ca << "/" << cb << ", last reported save " << rep.recipe << "\n";
        }
        return bad.str();
    }

    static void copyFile(const std::string& from, const std::string& to) {
        std::ifstream in(from, std::ios::binary);
        if (!in) return;
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }

    // The files as the disk holds them at this moment: each database with its
    // -wal and -journal; sometimes the -wal cut at a random byte.
    void snapshot(const std::string& dir, const std::string& to, std::mt19937_64& rng, bool cut, bool dropWal) {
        ::mkdir(to.c_str(), 0755);
        ::mkdir((to + "/data").c_str(), 0755);
        for (const auto& f : databases(dir + "/data")) {
            const std::string rel = f.substr(dir.size());
            // Nested folders (daily files) are made as met.
            for (size_t p = rel.find('/', 6); p != std::string::npos; p = rel.find('/', p + 1))
                ::mkdir((to + rel.substr(0, p)).c_str(), 0755);
            copyFile(f, to + rel);
            if (!dropWal) copyFile(f + "-wal", to + rel + "-wal");
            copyFile(f + "-journal", to + rel + "-journal");
            struct stat st {};
            if (cut && !dropWal && ::stat((to + rel + "-wal").c_str(), &st) == 0 && st.st_size > 0)
                (void)::truncate((to + rel + "-wal").c_str(), static_cast<off_t>(rng() % st.st_size));
        }
    }
};

struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string pending;
};

Child start(const std::string& dir, long round, long iterations) {
    int fds[2];
    Child c;
    if (::pipe(fds) != 0) return c;
    const std::string r = std::to_string(round), n = std::to_string(iterations);
    c.pid = ::fork();
    if (c.pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        ::execl(ZEL_CRASH_CHILD, ZEL_CRASH_CHILD, r.c_str(), n.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    c.out = fds[0];
    return c;
}

// Reads whole lines until the deadline or the end of the pipe, or until
// `done` holds.
void readLines(Child& c, Reported& rep, long round, std::chrono::steady_clock::time_point until,
               const std::function<bool()>& done = nullptr) {
    char buf[4096];
    for (;;) {
        if (done && done()) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() < 0) return;
        pollfd p{c.out, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
        const ssize_t n = ::read(c.out, buf, sizeof buf);
        if (n <= 0) return;
        c.pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = c.pending.find('\n')) != std::string::npos) {
            rep.take(round, c.pending.substr(0, nl));
            c.pending.erase(0, nl + 1);
        }
    }
}

// Starts the application on `dir` for a few rounds of every write and lets it
// quit in order; returns what went wrong, empty when nothing did.
std::string orderlyRun(const std::string& dir, long round, Reported& rep) {
    Child c = start(dir, round, 8);
    if (c.pid <= 0) return "could not start the child\n";
    readLines(c, rep, round, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    int status = 0;
    if (::waitpid(c.pid, &status, WNOHANG) == 0) ::kill(c.pid, SIGKILL);
    ::waitpid(c.pid, &status, 0);
    ::close(c.out);
    std::string problems;
    if (!rep.failure.empty()) problems += "the child failed: " + rep.failure + "\n";
    if (!rep.started) problems += "the application did not start on the files a kill left\n";
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 && rep.ended))
        problems += "the orderly run did not end well (status " + std::to_string(status) + ")\n";
    return problems;
}

TEST_F(Crash, AKilledApplicationKeepsEverythingItReportedSaved) {
    const std::string seedText = env("CRASH_SEED");
    const uint64_t seed = seedText.empty() ? static_cast<uint64_t>(std::random_device{}()) : std::stoull(seedText);
    const int rounds = env("CRASH_ROUNDS").empty() ? kDefaultRounds : std::atoi(env("CRASH_ROUNDS").c_str());
    const std::string selfCheck = env("CRASH_SELFCHECK");
    if (selfCheck == "early") ::setenv("CRASH_CHILD_EARLY", "1", 1);
    std::printf("crash test: seed %llu, %d rounds (replay: CRASH_SEED=%llu)\n", static_cast<unsigned long long>(seed),
                rounds, static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    std::mt19937_64 rng(seed);

    std::string tmpl = (env("TMPDIR").empty() ? std::string("/tmp") : env("TMPDIR")) + "/zel-crash-XXXXXX";
    ASSERT_NE(::mkdtemp(&tmpl[0]), nullptr) << tmpl;
    const std::string dir = tmpl;
    std::string where = "seed " + std::to_string(seed) + ", folder " + dir;

    Reported rep;
    std::map<std::string, Loss> loss;
    int kills = 0, copies = 0, cuts = 0;
    bool failed = false;
    // Each start teaches how long a start takes; kill moments spread
    // over start-up and a few save cycles after it.
    long startMs = 200;
    for (int round = 1; round <= rounds + 1 && !failed; ++round) {
        const bool last = round == rounds + 1;  // an orderly run on the files the kills left
        Reported mine = rep;
        mine.started = mine.ended = false;
        const auto begun = std::chrono::steady_clock::now();
        long killAt = static_cast<long>(rng() % static_cast<uint64_t>(startMs + 800));
        const bool stopFirst = !last && (rng() % 3 == 0 || selfCheck == "dropwal");
        const bool cut = stopFirst && rng() % 3 == 0 && selfCheck != "dropwal";
        // A self-check stops the child once its fault is in place, however
        // slowly the child runs: a sample batch reported before its save,
        // or a commit that only the -wal holds (the recipe's first save).
        std::function<bool()> planted;
        if (selfCheck == "early")
            planted = [&mine, round] {
                for (const auto& s : mine.saved)
                    if (s.first.first == round && s.second.count > 0) return true;
                return false;
            };
        else if (selfCheck == "dropwal")
            planted = [&mine, round] { return mine.recipe >= round * 1000000L; };
        std::string copy;
        std::string problems;
        if (last) {
            problems += orderlyRun(dir, round, mine);
        } else {
            Child c = start(dir, round, 0);
            ASSERT_GT(c.pid, 0);
            if (planted) {
                readLines(c, mine, round, begun + std::chrono::seconds(60), planted);
                killAt = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - begun)
                                               .count());
            } else {
                readLines(c, mine, round, begun + std::chrono::milliseconds(killAt));
            }
            if (stopFirst) {
                ::kill(c.pid, SIGSTOP);
                // Lines written before the stop are reported; read them now.
                readLines(c, mine, round, std::chrono::steady_clock::now());
                copy = dir + "-copy" + std::to_string(round);
                snapshot(dir, copy, rng, cut, selfCheck == "dropwal");
                ++copies;
                cuts += cut;
            }
            ::kill(c.pid, SIGKILL);
            readLines(c, mine, round, std::chrono::steady_clock::now() + std::chrono::seconds(10));
            int status = 0;
            ::waitpid(c.pid, &status, 0);
            ::close(c.out);
            ++kills;
            if (!mine.failure.empty()) problems += "the child failed: " + mine.failure + "\n";
            if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
                problems += "the child ended on its own (status " + std::to_string(status) + ")\n";
        }
        if (mine.started)
            startMs = std::max(startMs, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              mine.startedAt - begun)
                                                              .count()));
        // The files as the kill left them: the copy of a stopped child holds
        // the same, and a cut -wal can only take commits away from it.
        const auto onDisk = rowsTaken(dir, mine);
        if (!copy.empty()) {
            // The copy was taken while the child was stopped: what it reported
            // by then is in it (unless its -wal was cut).
            std::string p = check(copy, mine, !cut);
            if (cut)
                for (const auto& c : rowsTaken(copy, mine)) {
                    const uint64_t whole = onDisk.count(c.first) ? onDisk.at(c.first) : 0;
                    if (c.second > whole)
                        p += "task " + c.first.second + " round " + std::to_string(c.first.first) + ": " +
                             std::to_string(c.second) + " rows after the cut, " + std::to_string(whole) +
                             " in the whole files\n";
                }
            // The application starts on the copy, saves and raises, and
            // what it held is still there afterwards.
            if (p.empty()) {
                Reported again = mine;
                again.started = again.ended = false;
                p = orderlyRun(copy, rounds + 1 + round, again);
                if (p.empty()) p = check(copy, again, !cut);
            }
            if (!p.empty()) problems += "copy " + copy + (cut ? " (cut -wal)" : "") + ":\n" + p;
        }
        problems += check(dir, mine, true);
        for (const auto& t : mine.taken) {
            if (t.first.first != round) continue;
            const Range& s = mine.saved.count(t.first) ? mine.saved[t.first] : Range{};
            const uint64_t kept = std::min(t.second.count, onDisk.count(t.first) ? onDisk.at(t.first) : 0);
            const uint64_t unsaved = t.second.count - std::min(t.second.count, s.count);
            const uint64_t lost = t.second.count - kept;
            Loss& l = loss[t.first.second];
            l.taken += t.second.count;
            l.onDisk += kept;
            l.worst = std::max(l.worst, lost);
            l.unsaved = std::max(l.unsaved, unsaved);
            if (lost > unsaved)
                problems += "task " + t.first.second + ": lost " + std::to_string(lost) + " rows, only " +
                            std::to_string(unsaved) + " taken since its last save\n";
        }
        if (!problems.empty()) {
            ADD_FAILURE() << "round " << round << " (" << where << ", kill at " << killAt << " ms"
                          << (stopFirst ? ", copied" : "") << (cut ? ", -wal cut" : "") << "):\n"
                          << problems;
            failed = true;
        } else if (!copy.empty()) {
            std::system(("rm -rf '" + copy + "'").c_str());
        }
        rep = mine;
    }

    const char* names[] = {"periodic", "daily", "triggered"};
    std::printf("crash test: %d rounds, %d kills, %d copies (%d with a cut -wal)\n", rounds, kills, copies, cuts);
    std::printf("  %-10s %10s %10s %14s %16s\n", "kind", "taken", "on disk", "largest loss", "largest unsaved");
    for (int i = 0; i < 3; ++i) {
        const Loss& l = loss[std::to_string(i + 1)];
        std::printf("  %-10s %10llu %10llu %14llu %16llu\n", names[i], static_cast<unsigned long long>(l.taken),
                    static_cast<unsigned long long>(l.onDisk), static_cast<unsigned long long>(l.worst),
                    static_cast<unsigned long long>(l.unsaved));
    }
    std::printf("  alarm rows reported committed: %zu\n", rep.alarms.size());
    long logged = 0;
    for (const auto& o : rep.oplog) logged += o.second;
    std::printf("  operation-log entries reported written: %ld\n", logged);
    std::printf("  last recipe save reported: %ld\n", rep.recipe);
    if (!failed)
        std::system(("rm -rf '" + dir + "'").c_str());
    else
        std::printf("crash test: folder kept: %s\n", dir.c_str());
}

}  // namespace
