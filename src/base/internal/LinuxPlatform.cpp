#include "base/internal/LinuxPlatform.h"

#include <fcntl.h>
#include <linux/rtc.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "misc/internal/EthTools.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/internal/ClockSource.h"
#include "util/internal/DevicePath.h"
#include "util/internal/ReplacingFile.h"

namespace zel {
namespace base {
namespace internal {

namespace {

using util::internal::ClockSource;

int systemReboot() { return ::reboot(RB_AUTOBOOT); }

int systemSetRealtime(const struct timespec& when) { return ::clock_settime(CLOCK_REALTIME, &when); }

// The first hardware clock that opens and answers as one; -1 when none.
int openRtc(const std::vector<std::string>& paths, const LinuxPlatform::Calls& calls) {
    for (const std::string& p : paths) {
        const std::string path = util::internal::devicePath(p);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct rtc_time now;
        std::memset(&now, 0, sizeof now);
        if (calls.rtc(fd, RTC_RD_TIME, &now) == 0) return fd;
        ZLOG(2, "platform: %s is no hardware clock: %s", path.c_str(), std::strerror(errno));
        ::close(fd);
    }
    return -1;
}

// Writes `text` over the regular file at `path` as it is (made when a
// link to be followed points to nothing), opened without
// waiting (a FIFO put there in the meantime is refused, not waited on).
// False with errno set; `noRegularFile` tells when that is why.
bool writeInPlace(const std::string& path, const std::string& text, bool follow, bool& noRegularFile) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | (follow ? O_CREAT : O_NOFOLLOW), 0644);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;  // a FIFO or device where the zone is kept
        noRegularFile = true;
        ok = false;
    }
    ok = ok && ::ftruncate(fd, 0) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

// What the zone file is, for writers and readers alike: a regular file, a
// link (to a regular file, or to nothing yet), or something else (a FIFO,
// which would hold a writer or reader for ever, a socket, a device, a
// folder, or a link to one), which is refused.
enum class ZoneFile { Missing, Regular, Link, NoRegularFile };

ZoneFile zoneFileForm(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return ZoneFile::Missing;
    if (S_ISREG(st.st_mode)) return ZoneFile::Regular;
    struct stat target {};
    if (!S_ISLNK(st.st_mode) || (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)))
        return ZoneFile::NoRegularFile;
    return ZoneFile::Link;
}

// The zone file is replaced whole, unless it cannot be: on a panel whose
// root is read-only it is often a file of the writable partition mounted
// over the root's, which a rename cannot replace (EBUSY); a link is written
// through. Both are written in place then. Anything else is refused before
// it is opened. False with errno set; `noRegularFile` tells when that is
// why.
bool writeZoneFile(const std::string& path, const std::string& text, bool& noRegularFile) {
    noRegularFile = false;
    const ZoneFile form = zoneFileForm(path);
    if (form == ZoneFile::NoRegularFile) {
        noRegularFile = true;
        errno = EINVAL;
        return false;
    }
    if (form == ZoneFile::Link) return writeInPlace(path, text, true, noRegularFile);
    int err = 0;
    {
        // A node put in place of the file after the check is replaced, not
        // opened.
        util::internal::ReplacingFile file(path, 0644, util::internal::ReplacingFile::Existing::Replace);
        if (file.write(text) && file.commit()) return true;
        err = errno;
    }
    if (err != EBUSY) {
        errno = err;
        return false;
    }
    return writeInPlace(path, text, false, noRegularFile);
}

}  // namespace

LinuxPlatform::Calls LinuxPlatform::systemCalls() { return Calls{&systemReboot, &systemSetRealtime, &rtcRequest}; }

int LinuxPlatform::rtcRequest(int fd, unsigned long request, struct rtc_time* time) {
    return ::ioctl(fd, request, time);
}

LinuxPlatform::LinuxPlatform() : LinuxPlatform(Options()) {}

LinuxPlatform::LinuxPlatform(Options options)
    : NetworkPlatform(misc::internal::ethToolsBackend()), opt_(std::move(options)) {}

int LinuxPlatform::reboot() {
    ::sync();
    if (opt_.calls.reboot() != 0) {
        ZLOG(2, "platform: reboot refused: %s", std::strerror(errno));
        return -1;
    }
    return 0;
}

int LinuxPlatform::setDateTime(int year, int month, int day, int hour, int minute, int second) {
    const int64_t ms = util::DateUtil::getMsTimeStamp2(year * 10000 + month * 100 + day, hour, minute, second, 0);
    const int64_t secs = ms / 1000;
    struct tm utc {};
    if (ms < 0 || !ClockSource::utcTime(secs, &utc)) {
        ZLOG(2, "platform: %04d-%02d-%02d %02d:%02d:%02d is no time of this zone", year, month, day, hour, minute,
             second);
        return -1;
    }
    // Without a hardware clock the time would be lost at the next start:
    // nothing is set then.
    const int rtc = openRtc(opt_.rtcPaths, opt_.calls);
    if (rtc < 0) {
        ZLOG(2, "%s", "platform: no hardware clock; the clock is not set");
        return -1;
    }
    struct timespec when {};
    when.tv_sec = secs;
    if (opt_.calls.setRealtime(when) != 0) {
        ZLOG(2, "platform: the system clock was not set: %s", std::strerror(errno));
        ::close(rtc);
        return -1;
    }
    struct rtc_time hw;
    std::memset(&hw, 0, sizeof hw);
    hw.tm_year = utc.tm_year;
    hw.tm_mon = utc.tm_mon;
    hw.tm_mday = utc.tm_mday;
    hw.tm_hour = utc.tm_hour;
    hw.tm_min = utc.tm_min;
    hw.tm_sec = utc.tm_sec;
    const int rc = opt_.calls.rtc(rtc, RTC_SET_TIME, &hw);
    const int err = errno;
    ::close(rtc);
    if (rc != 0) {
        ZLOG(2, "platform: the system clock is set, the hardware clock is not: %s", std::strerror(err));
        return kSystemClockOnly;
    }
    return 0;
}

std::string LinuxPlatform::zoneText(int hoursEast) {
    // POSIX zone texts count hours west of UTC.
    if (hoursEast == 0) return "UTC0";
    return std::string("UTC") + (hoursEast > 0 ? "-" : "+") + std::to_string(std::abs(hoursEast));
}

// The zone file is read where setTimezone would write it: a regular file or
// a link to one (checked again on what was opened, should it have changed
// in between), and only what setTimezone writes is taken: one of its zone
// texts and a line end, nothing else (a line cut at the buffer, or any
// other text, would set a zone no one chose). No log line: this runs while
// the library is being loaded.
bool LinuxPlatform::adoptZoneFile() const {
    std::lock_guard<std::mutex> lk(ClockSource::tzMutex());
    if (::getenv("TZ")) return false;
    const std::string path = util::internal::devicePath(opt_.zoneFile);
    const ZoneFile form = zoneFileForm(path);
    if (form != ZoneFile::Regular && form != ZoneFile::Link) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    char buf[64] = {0};
    const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, buf, sizeof buf - 1) : -1;
    ::close(fd);
    const std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
    for (int hoursEast = -12; hoursEast <= 12; ++hoursEast) {
        const std::string zone = zoneText(hoursEast);
        if (text != zone + "\n") continue;
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
        return true;
    }
    return false;
}

int LinuxPlatform::setTimezone(int hoursEast) {
    if (hoursEast < -12 || hoursEast > 12) {
        ZLOG(2, "platform: no time zone UTC%+d", hoursEast);
        return -1;
    }
    const std::string zone = zoneText(hoursEast);
    const std::string path = util::internal::devicePath(opt_.zoneFile);
    bool noRegularFile = false;
    if (!writeZoneFile(path, zone + "\n", noRegularFile)) {
        if (noRegularFile)
            ZLOG(2, "platform: the zone file %s is no regular file; it was not written and the zone is unchanged",
                 path.c_str());
        else
            ZLOG(2, "platform: the zone file %s was not written: %s; the zone is unchanged", path.c_str(),
                 std::strerror(errno));
        return -1;
    }
    // Every local-time conversion of the library takes this lock.
    std::lock_guard<std::mutex> lk(ClockSource::tzMutex());
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
    return 0;
}

}  // namespace internal
}  // namespace base
}  // namespace zel
