/*
 * Answers the printer port from values the test sets beforehand and keeps the accepted jobs in
 * memory, in the order they came. One mutex covers the settings and the job list, so a test may
 * change an answer or read the jobs while another thread prints.
 */
#pragma once
// A print spooler that records the jobs it is given, for the printer port's
// tests. Installed with zel::base::internal::setPrintSpooler.
#include <mutex>
#include <string>
#include <vector>

#include "base/internal/PrintSpooler.h"

namespace zel_test {

class FakeSpooler : public zel::base::internal::PrintSpooler {
public:
    struct Job {
        std::string printer;
        std::string title;
        std::vector<uint8_t> data;
    };

    bool listPrinters(std::vector<std::string>& names) override {
        std::lock_guard<std::mutex> lk(m_);
        // The names are filled in even when the answer is set to false.
        names = printers_;
        return listOk_;
    }
    bool defaultPrinter(std::string& name) override {
        std::lock_guard<std::mutex> lk(m_);
        name = default_;
        // An empty default means there is none: after setPrinters({"A"}, "") this clears the name
        // and returns false.
        return !default_.empty();
    }
    bool printRaw(const std::string& printer, const std::string& title,
                  const std::vector<uint8_t>& data) override {
        std::lock_guard<std::mutex> lk(m_);
        // A refused job is not kept, so jobs() holds accepted ones only.
        if (!printOk_) return false;
        jobs_.push_back({printer, title, data});
        return true;
    }

    void setPrinters(std::vector<std::string> names, std::string def) {
        std::lock_guard<std::mutex> lk(m_);
        printers_ = std::move(names);
        default_ = std::move(def);
    }
    void setListOk(bool ok) {
        std::lock_guard<std::mutex> lk(m_);
        listOk_ = ok;
    }
    void setPrintOk(bool ok) {
        std::lock_guard<std::mutex> lk(m_);
        printOk_ = ok;
    }
    std::vector<Job> jobs() {
        std::lock_guard<std::mutex> lk(m_);
        return jobs_;
    }

private:
    std::mutex m_;
    std::vector<std::string> printers_;
    std::string default_;
    bool listOk_ = true;
    bool printOk_ = true;
    std::vector<Job> jobs_;
};

}  // namespace zel_test
