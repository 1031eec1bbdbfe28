#include "util/CrontabUtil.h"

#include <strings.h>

#include <cstring>
#include <mutex>
#include <set>

#include "util/Debug.h"
#include "util/internal/ClockSource.h"
#include "util/internal/CronExpr.h"

namespace zel {
namespace util {

namespace internal {

namespace {

// Names are compared in any letter case ("jan", "Jan", "JAN"); a name is
// the first entry that prefixes the text.
const char* const kMonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const kDayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

constexpr std::size_t kMaxLength = 255;
// Bounds the walk of one item, so any text costs a bounded amount of work.
constexpr int kMaxAdvances = 1024;
// Larger numbers cannot name a position of any field; refusing them keeps
// the arithmetic far from overflow.
constexpr int kMaxNumber = 99999999;

struct Field {
    bool* marks;
    int size;
    const char* const* names;
    int nameCount;
    bool monthNumbers;  // months are written 1-12 and stored from 0
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool readNumber(const std::string& s, std::size_t& i, int& out) {
    if (i >= s.size() || !isDigit(s[i])) return false;
    long long v = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > kMaxNumber) return false;
    }
    out = static_cast<int>(v);
    return true;
}

// A position: a number (for months, minus one) or a name of the field.
bool readValue(const Field& f, const std::string& s, std::size_t& i, int& pos) {
    if (i < s.size() && isDigit(s[i])) {
        if (!readNumber(s, i, pos)) return false;
        if (f.monthNumbers) --pos;
        return pos >= 0;  // month 0 is no month
    }
    for (int k = 0; k < f.nameCount; ++k) {
        const std::size_t len = std::strlen(f.names[k]);
        if (i + len <= s.size() && strncasecmp(s.c_str() + i, f.names[k], len) == 0) {
            i += len;
            pos = k;
            return true;
        }
    }
    return false;
}

// Walks from `first` (taken modulo the size) towards `last`, wrapping from
// the end of the field to its start, and marks the first position and then
// every step-th one. An end outside the field is never reached.
bool markItem(const Field& f, int first, int last, int step) {
    int p = first - 1;
    for (int k = 0; k < kMaxAdvances; ++k) {
        p = (p + 1) % f.size;
        if (step > 0 ? k % step == 0 : k == 0) f.marks[p] = true;
        if (p == last) return true;
    }
    return false;
}

// Parses the field starting at `i` and moves `i` past it and the whitespace
// after it. The last field may also end with the text.
bool parseField(const Field& f, const std::string& s, std::size_t& i, bool lastField) {
    for (;;) {
        int first = 0, last = 0, step = 1;
        if (i < s.size() && s[i] == '*') {
            ++i;
            last = f.size - 1;
            if (i < s.size() && s[i] == '/' && !readNumber(s, ++i, step)) return false;
        } else {
            if (!readValue(f, s, i, first)) return false;
            last = first;
            if (i < s.size() && s[i] == '-' && !readValue(f, s, ++i, last)) return false;
            // A step after a single value is read and has no effect: the walk
            // ends at its first position.
            if (i < s.size() && s[i] == '/' && !readNumber(s, ++i, step)) return false;
        }
        if (!markItem(f, first, last, step)) return false;
        if (i < s.size() && s[i] == ',') {
            ++i;
            continue;
        }
        if (i < s.size() && isBlank(s[i])) {
            while (i < s.size() && isBlank(s[i])) ++i;
            return true;
        }
        return i == s.size() && lastField;
    }
}

// A schedule that does not parse never fires; say so once per text (a
// timer asks on every tick), remembering a bounded number of texts.
void warnUnparsed(const std::string& expression) {
    constexpr std::size_t kMaxRemembered = 256;
    static std::mutex* const mtx = new std::mutex();
    static std::set<std::string>* const warned = new std::set<std::string>();
    // Longer texts never parse; their start is enough to recognise them.
    const std::string key = expression.substr(0, kMaxLength + 1);
    {
        std::lock_guard<std::mutex> lk(*mtx);
        if (warned->count(key)) return;
        if (warned->size() >= kMaxRemembered) warned->clear();
        warned->insert(key);
    }
    ZLOG(2, "cron: schedule \"%.255s\" does not parse; it never fires", key.c_str());
}

}  // namespace

bool parseCron(const std::string& expression, CronFields& out) {
    if (expression.size() > kMaxLength || expression.find('%') != std::string::npos) return false;
    out = CronFields();
    const Field fields[] = {
        {out.second, 60, nullptr, 0, false},
        {out.minute, 60, nullptr, 0, false},
        {out.hour, 24, nullptr, 0, false},
        {out.dayOfMonth, 32, nullptr, 0, false},
        {out.month, 12, kMonthNames, 12, true},
        {out.dayOfWeek, 7, kDayNames, 7, false},
    };
    std::size_t i = 0;
    for (int k = 0; k < 6; ++k)
        if (!parseField(fields[k], expression, i, k == 5)) return false;
    return true;
}

bool cronMatches(const CronFields& f, const struct tm& t) {
    auto in = [](int v, int size) { return v >= 0 && v < size; };
    return in(t.tm_sec, 60) && f.second[t.tm_sec] && in(t.tm_min, 60) && f.minute[t.tm_min] &&
           in(t.tm_hour, 24) && f.hour[t.tm_hour] && in(t.tm_mday, 32) && f.dayOfMonth[t.tm_mday] &&
           in(t.tm_mon, 12) && f.month[t.tm_mon] && in(t.tm_wday, 7) && f.dayOfWeek[t.tm_wday];
}

int cronExpressParse(const std::string& expression, const struct tm& local) {
    if (expression.empty()) return 0;
    CronFields fields;
    if (!parseCron(expression, fields)) {
        warnUnparsed(expression);
        return 1;
    }
    return cronMatches(fields, local) ? 0 : 1;
}

}  // namespace internal

int CrontabUtil::cronExpressParse(std::string const& expression) {
    if (expression.empty()) return 0;
    struct tm local;
    if (!internal::ClockSource::localTime(internal::ClockSource::wallNowSeconds(), &local)) return 1;
    return internal::cronExpressParse(expression, local);
}

}  // namespace util
}  // namespace zel
