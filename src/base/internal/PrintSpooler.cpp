/*
 * Answers printer questions and submits jobs by running command-line tools and reading their exit
 * status and output. Each LpSpooler method builds an argument vector for runTool, which adds the
 * environment and leaves the process handling to runProgram; any status but 0 counts as failure.
 * The spooler in use is a shared pointer behind a mutex, held only while the pointer is read or
 * swapped, not while a job runs.
 */
#include "base/internal/PrintSpooler.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <sstream>

#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/internal/RunProgram.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// The process environment with LC_ALL=C in place of any LC_ALL it has.
std::vector<std::string> toolEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        // The seven characters include the equals sign, so only the exact name LC_ALL is left out
        // and the list never carries it twice.
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.emplace_back(*e);
    }
    env.emplace_back("LC_ALL=C");
    return env;
}

std::mutex g_spoolerMtx;
std::shared_ptr<PrintSpooler> g_spooler;

}  // namespace

int runTool(const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
            std::string& output, int timeoutMs) {
    const std::vector<std::string> envText = toolEnvironment();
    // These pointers lead into the strings of envText, which must stay alive and unchanged until
    // runProgram returns. The closing null marks the end of the list.
    std::vector<char*> env;
    for (const std::string& e : envText) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    return util::internal::runProgram("runTool", argv, input, env.data(), timeoutMs, output);
}

bool LpSpooler::listPrinters(std::vector<std::string>& names) {
    names.clear();
    std::string out;
    const int rc = runTool({"lpstat", "-e"}, {}, out, timeoutMs_);
    if (rc != 0) return false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        line = util::StringUtil::trim(line);
        if (!line.empty()) names.push_back(line);
    }
    return true;
}

bool LpSpooler::defaultPrinter(std::string& name) {
    name.clear();
    std::string out;
    if (runTool({"lpstat", "-d"}, {}, out, timeoutMs_) != 0) return false;
    static const std::string kPrefix = "system default destination:";
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // "system default destination: office" has the 27-character prefix, leaving " office",
        // trimmed to "office". A line with other wording before the prefix is passed over, and a
        // prefix with nothing after it gives false.
        if (line.compare(0, kPrefix.size(), kPrefix) == 0) {
            name = util::StringUtil::trim(line.substr(kPrefix.size()));
            return !name.empty();
        }
    }
    return false;
}

bool LpSpooler::printRaw(const std::string& printer, const std::string& title,
                         const std::vector<uint8_t>& data) {
    std::string out;
    // No file is named, so the job's bytes reach lp through its standard input.
    const int rc = runTool({"lp", "-d", printer, "-o", "raw", "-t", title}, data, out, timeoutMs_);
    if (rc != 0) ZLOG(1, "lp for printer %s ended with %d", printer.c_str(), rc);
    return rc == 0;
}

std::shared_ptr<PrintSpooler> printSpooler() {
    std::lock_guard<std::mutex> lk(g_spoolerMtx);
    // Created on first use under the lock, so threads asking at once share one spooler.
    if (!g_spooler) g_spooler = std::make_shared<LpSpooler>();
    return g_spooler;
}

std::shared_ptr<PrintSpooler> setPrintSpooler(std::shared_ptr<PrintSpooler> spooler) {
    std::lock_guard<std::mutex> lk(g_spoolerMtx);
    // Never null, even before first use, so a caller can hand the result back later to restore it.
    std::shared_ptr<PrintSpooler> old = g_spooler ? g_spooler : std::make_shared<LpSpooler>();
    g_spooler = spooler ? std::move(spooler) : std::make_shared<LpSpooler>();
    return old;
}

}  // namespace internal
}  // namespace base
}  // namespace zel
