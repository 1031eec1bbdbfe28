#pragma once
// The system print spooler as the print-spooler byte port needs it: the
// printers it knows, the default printer, and one raw job per call.
//
// The installed spooler is the CUPS command-line tools (`lpstat`, `lp`),
// started with an argument vector and never through a shell, so a printer
// name cannot inject anything, and nothing is linked or needs a daemon to
// build and test. When the tools or the daemon are missing, jobs fail and the
// port reports it. Tests install a recording fake through setPrintSpooler().
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel {
namespace base {
namespace internal {

class PrintSpooler {
public:
    virtual ~PrintSpooler() = default;
    // The names of the printers; false when they cannot be listed.
    virtual bool listPrinters(std::vector<std::string>& names) = 0;
    // The default printer's name; false when there is none (or it cannot be
    // read).
    virtual bool defaultPrinter(std::string& name) = 0;
    // Prints `data` unchanged as one job named `title` on `printer`; true
    // when the spooler accepted the job.
    virtual bool printRaw(const std::string& printer, const std::string& title,
                          const std::vector<uint8_t>& data) = 0;
};

// The spooler that runs `lpstat` and `lp` from PATH, with LC_ALL=C so their
// output parses. A tool that does not end within `timeoutMs` is killed and
// counts as a failure.
class LpSpooler : public PrintSpooler {
public:
    explicit LpSpooler(int timeoutMs = 10000) : timeoutMs_(timeoutMs) {}
    bool listPrinters(std::vector<std::string>& names) override;
    bool defaultPrinter(std::string& name) override;
    bool printRaw(const std::string& printer, const std::string& title,
                  const std::vector<uint8_t>& data) override;

private:
    int timeoutMs_;
};

// The spooler in use (an LpSpooler until another is installed). Callers keep
// the returned pointer for one job, so installing a new one while a job runs
// is safe.
std::shared_ptr<PrintSpooler> printSpooler();
// Installs `spooler` (null: back to an LpSpooler); returns the previous one.
std::shared_ptr<PrintSpooler> setPrintSpooler(std::shared_ptr<PrintSpooler> spooler);

// Runs argv[0] (searched in PATH) with exactly these arguments and no shell,
// with LC_ALL=C added to the environment, `input` on its standard input and
// its standard output in `output`. Returns the exit status, 128 + the signal
// number when a signal ended it, -1 (WARN line) when it could not be started
// or did not end within `timeoutMs` (it is killed then).
int runTool(const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
            std::string& output, int timeoutMs);

}  // namespace internal
}  // namespace base
}  // namespace zel
