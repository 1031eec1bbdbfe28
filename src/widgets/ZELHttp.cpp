#include "widgets/ZELHttp.h"

// Only the library's types and constants are used: it is loaded by file name.
#define CURL_DISABLE_TYPECHECK 1
#define CURL_DISABLE_DEPRECATION 1
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/internal/WorkerCompletions.h"
#include "base/HmiAppBase.h"
#include "util/Debug.h"
#include "util/LibBinding.h"
#include "util/LibNames.h"
#include "util/internal/ReplacingFile.h"
#include "util/internal/TimeAbi.h"
#include "util/internal/UrlRedact.h"
#include "widgets/internal/HttpTestSettings.h"

// Stored pages and peers rely on these option numbers.
static_assert(CURLOPT_URL == 10002, "option number");
static_assert(CURLOPT_HTTPGET == 80, "option number");
static_assert(CURLOPT_POST == 47, "option number");
static_assert(CURLOPT_NOSIGNAL == 99, "option number");
static_assert(CURLOPT_WRITEFUNCTION == 20011, "option number");
static_assert(CURLOPT_WRITEDATA == 10001, "option number");
static_assert(CURLOPT_POSTFIELDS == 10015, "option number");
static_assert(CURLOPT_FORBID_REUSE == 75, "option number");
static_assert(CURLOPT_FRESH_CONNECT == 74, "option number");
static_assert(CURLOPT_HTTPHEADER == 10023, "option number");
static_assert(CURLOPT_UPLOAD == 46, "option number");
static_assert(CURLOPT_READDATA == 10009, "option number");
static_assert(CURLOPT_READFUNCTION == 20012, "option number");
static_assert(CURLOPT_INFILESIZE_LARGE == 30115, "option number");
static_assert(CURLOPT_FTP_CREATE_MISSING_DIRS == 110, "option number");
static_assert(CURLINFO_RESPONSE_CODE == 2097154, "info number");

namespace zel {

namespace {
// The bound entry points, in binding order.
decltype(&curl_global_init) dll_curl_global_init = nullptr;
decltype(&curl_global_cleanup) dll_curl_global_cleanup = nullptr;
decltype(&curl_escape) dll_curl_escape = nullptr;
decltype(&curl_free) dll_curl_free = nullptr;
decltype(&curl_unescape) dll_curl_unescape = nullptr;
decltype(&curl_getenv) dll_curl_getenv = nullptr;
decltype(&curl_version) dll_curl_version = nullptr;
// curl_getdate answers the library's own time_t (32 bits on Debian 12's
// armhf), not this build's.
util::internal::LibTime (*dll_curl_getdate)(const char*, const util::internal::LibTime*) = nullptr;
decltype(&curl_easy_perform) dll_curl_easy_perform = nullptr;
decltype(&curl_easy_init) dll_curl_easy_init = nullptr;
decltype(&curl_easy_cleanup) dll_curl_easy_cleanup = nullptr;
decltype(&curl_slist_append) dll_curl_slist_append = nullptr;
decltype(&curl_formfree) dll_curl_formfree = nullptr;
decltype(&curl_formadd) dll_curl_formadd = nullptr;
decltype(&curl_easy_setopt) dll_curl_easy_setopt = nullptr;
decltype(&curl_easy_getinfo) dll_curl_easy_getinfo = nullptr;
decltype(&curl_easy_strerror) dll_curl_easy_strerror = nullptr;
decltype(&curl_slist_free_all) dll_curl_slist_free_all = nullptr;

using util::LibBinding;

// The option taking a 64-bit offset in place of `option`'s long; -1 when
// there is none.
int wideTwin(int option) {
    switch (option) {
        case CURLOPT_TIMEVALUE: return CURLOPT_TIMEVALUE_LARGE;
        case CURLOPT_INFILESIZE: return CURLOPT_INFILESIZE_LARGE;
        case CURLOPT_RESUME_FROM: return CURLOPT_RESUME_FROM_LARGE;
        case CURLOPT_MAXFILESIZE: return CURLOPT_MAXFILESIZE_LARGE;
        case CURLOPT_POSTFIELDSIZE: return CURLOPT_POSTFIELDSIZE_LARGE;
        default: return -1;
    }
}

LibBinding& curlBinding() {
    // Never destroyed: transfers on worker threads may outlive static
    // destruction at exit.
    static LibBinding* b = new LibBinding(
        "libcurl", util::libnames::kCurl,
        {LibBinding::sym("curl_global_init", dll_curl_global_init),
         LibBinding::sym("curl_global_cleanup", dll_curl_global_cleanup),
         LibBinding::sym("curl_escape", dll_curl_escape), LibBinding::sym("curl_free", dll_curl_free),
         LibBinding::sym("curl_unescape", dll_curl_unescape), LibBinding::sym("curl_getenv", dll_curl_getenv),
         LibBinding::sym("curl_version", dll_curl_version), LibBinding::sym("curl_getdate", dll_curl_getdate),
         LibBinding::sym("curl_easy_perform", dll_curl_easy_perform),
         LibBinding::sym("curl_easy_init", dll_curl_easy_init),
         LibBinding::sym("curl_easy_cleanup", dll_curl_easy_cleanup),
         LibBinding::sym("curl_slist_append", dll_curl_slist_append),
         LibBinding::sym("curl_formfree", dll_curl_formfree), LibBinding::sym("curl_formadd", dll_curl_formadd),
         LibBinding::sym("curl_easy_setopt", dll_curl_easy_setopt),
         LibBinding::sym("curl_easy_getinfo", dll_curl_easy_getinfo),
         LibBinding::sym("curl_easy_strerror", dll_curl_easy_strerror),
         LibBinding::sym("curl_slist_free_all", dll_curl_slist_free_all)});
    return *b;
}

std::mutex& curlInitMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

// Tells the next transfer on this thread to use a fresh connection and to
// renew the handle afterwards.
thread_local bool g_http_force_no_reuse = false;

std::atomic<int> g_liveHttpCores{0};

constexpr uint16_t kFirstRequestId = 10001;
constexpr uint16_t kLastRequestId = 19999;
constexpr uint16_t kHttpRequestDone = 16;

struct HttpTransferResult {
    long responseCode = -1;
    std::string response;
    int curlCode = -1;

    void failLocal(int code) {
        curlCode = code;
        responseCode = -1;
        response.clear();
    }
};

// What every transfer gets unless its caller set the option itself: a panel
// must not freeze on a server that does not answer, nor fill its memory
// with one answer, nor be led to other protocols than http and https.
struct HttpDefaults {
    std::atomic<long> connectTimeoutMs{5000};
    // get, post and doPerform wait on the user-interface thread: whole
    // transfers are bounded there.
    std::atomic<long> requestTimeoutMs{5000};
    // Uploads and downloads may take long, but not stall: below one byte a
    // second for this long they are given up.
    std::atomic<long> lowSpeedTimeS{30};
};

HttpDefaults& httpDefaults() {
    static HttpDefaults* d = new HttpDefaults();
    return *d;
}

constexpr long kMaxRedirects = 5;
// The default cap of a response kept in memory.
constexpr size_t kMaxResponseBytes = size_t(64) << 20;
constexpr const char* kProtocols = "http,https";

// A response kept in memory, capped.
struct ResponseSink {
    std::string* text = nullptr;
    size_t cap = 0;  // 0: none
    bool over = false;

    static size_t write(char* data, size_t size, size_t count, ResponseSink* sink) {
        const size_t n = size * count;
        if (sink->cap != 0 && (n > sink->cap || sink->text->size() > sink->cap - n)) {
            sink->over = true;
            return 0;  // ends the transfer
        }
        sink->text->append(data, n);
        return n;
    }
};

}  // namespace

// The handle and the state a background transfer shares with the object.
struct ZELHttpCore {
    CURL* handle = nullptr;
    // A transfer is under way; while a background one runs, only its job
    // touches the handle.
    std::atomic<bool> busy{false};
    // The object is gone: a running transfer is aborted.
    std::atomic<bool> abandoned{false};
    // User-interface thread only: the object, null once destroyed.
    ZELHttp* owner = nullptr;
    // Texts handed to the handle, kept while it may point at them.
    std::map<int, std::string> texts;
    // Options the caller set on this handle: no default replaces them.
    std::set<int> userSet;
    // The cap of a response kept in memory (0: none).
    size_t maxResponse = kMaxResponseBytes;

    ZELHttpCore() { g_liveHttpCores.fetch_add(1); }
    ~ZELHttpCore() {
        if (handle) dll_curl_easy_cleanup(handle);
        g_liveHttpCores.fetch_sub(1);
    }
    ZELHttpCore(const ZELHttpCore&) = delete;
    ZELHttpCore& operator=(const ZELHttpCore&) = delete;

    static int onProgress(void* core, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<ZELHttpCore*>(core)->abandoned.load() ? 1 : 0;
    }

    bool callerSet(std::initializer_list<int> options) const {
        for (int o : options)
            if (userSet.count(o)) return true;
        return false;
    }

    // The defaults of a transfer; `waited`: the calling thread waits for
    // it, so the whole transfer is bounded.
    void applyDefaults(bool waited) {
        const HttpDefaults& d = httpDefaults();
        if (!callerSet({CURLOPT_PROTOCOLS_STR, CURLOPT_PROTOCOLS}) &&
            dll_curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kProtocols) != CURLE_OK)
            dll_curl_easy_setopt(handle, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        if (!callerSet({CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS}) &&
            dll_curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) != CURLE_OK)
            dll_curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS,
                                 static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        if (!callerSet({CURLOPT_FOLLOWLOCATION})) dll_curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        if (!callerSet({CURLOPT_MAXREDIRS})) dll_curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
        if (!callerSet({CURLOPT_CONNECTTIMEOUT, CURLOPT_CONNECTTIMEOUT_MS}))
            dll_curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, d.connectTimeoutMs.load());
        if (!callerSet({CURLOPT_TIMEOUT, CURLOPT_TIMEOUT_MS}))
            dll_curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, waited ? d.requestTimeoutMs.load() : 0L);
        if (!callerSet({CURLOPT_LOW_SPEED_LIMIT, CURLOPT_LOW_SPEED_TIME})) {
            dll_curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
            dll_curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, d.lowSpeedTimeS.load());
        }
    }

    // One transfer with the options already set; the results go to `r`.
    // `waited`: the calling thread waits for it. `sink`: the response kept
    // in memory, whose cap ends the transfer.
    void perform(const std::vector<std::string>& headers, HttpTransferResult& r, bool abortable, bool waited,
                 const ResponseSink* sink = nullptr) {
        const bool fresh = g_http_force_no_reuse;
        if (!handle) {
            r.failLocal(CURLE_FAILED_INIT);
            g_http_force_no_reuse = false;
            return;
        }
        applyDefaults(waited);
        dll_curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, static_cast<long>(fresh));
        dll_curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, static_cast<long>(fresh));
        curl_slist* list = nullptr;
        for (const std::string& h : headers) {
            curl_slist* grown = dll_curl_slist_append(list, h.c_str());
            if (grown) list = grown;
        }
        dll_curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
        if (abortable) {
            dll_curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &ZELHttpCore::onProgress);
            dll_curl_easy_setopt(handle, CURLOPT_XFERINFODATA, static_cast<void*>(this));
            dll_curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        }
        r.response.clear();
        r.curlCode = dll_curl_easy_perform(handle);
        if (sink && sink->over) r.curlCode = CURLE_FILESIZE_EXCEEDED;
        if (r.curlCode == CURLE_OK) {
            long status = -1;
            dll_curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            r.responseCode = status;
        } else {
            std::fprintf(stderr, "[Curl] perform failed: %s\n",
                         dll_curl_easy_strerror(static_cast<CURLcode>(r.curlCode)));
            std::fflush(stderr);
            r.responseCode = -1;
            r.response.clear();
        }
        dll_curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
        dll_curl_easy_setopt(handle, CURLOPT_READDATA, static_cast<void*>(nullptr));
        dll_curl_easy_setopt(handle, CURLOPT_READFUNCTION, static_cast<void*>(nullptr));
        dll_curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
        dll_curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, static_cast<void*>(nullptr));
        dll_curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(0));
        dll_curl_easy_setopt(handle, CURLOPT_POSTFIELDS, static_cast<void*>(nullptr));
        dll_curl_easy_setopt(handle, CURLOPT_HTTPGET, 0L);
        dll_curl_easy_setopt(handle, CURLOPT_POST, 0L);
        dll_curl_easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<void*>(nullptr));
        if (abortable) {
            dll_curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
            dll_curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, static_cast<void*>(nullptr));
            dll_curl_easy_setopt(handle, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
        }
        if (list) dll_curl_slist_free_all(list);
        if (fresh) {
            // A new handle has the library's defaults: nothing the caller set.
            dll_curl_easy_cleanup(handle);
            handle = dll_curl_easy_init();
            userSet.clear();
            maxResponse = kMaxResponseBytes;
        }
        g_http_force_no_reuse = false;
    }
};

int16_t ZELHttpInfo::mInitFlag = -1;
uint16_t ZELHttpInfo::sid = kFirstRequestId;
void* ZELHttpInfo::ptrlib_curl = nullptr;

void ZELHttpInfo::init(long flags) {
    std::lock_guard<std::mutex> lock(curlInitMutex());
    if (mInitFlag >= 0) return;
    if (!curlBinding().loadAgain()) {
        mInitFlag = -2;
        return;
    }
    ptrlib_curl = curlBinding().handle();
    mInitFlag = static_cast<int16_t>(dll_curl_global_init(flags));
    if (mInitFlag != 0) {
        std::printf("CURL global init failed\n");
        std::fflush(stdout);
    }
}

void ZELHttpInfo::release() {
    if (curlBinding().available()) dll_curl_global_cleanup();
}

uint16_t ZELHttpInfo::getSessionId() {
    if (sid < kFirstRequestId || sid > kLastRequestId) sid = kFirstRequestId;
    const uint16_t id = sid;
    sid = id >= kLastRequestId ? kFirstRequestId : static_cast<uint16_t>(id + 1);
    return id;
}

size_t ZELHttpInfo::writeCallback(char* data, size_t size, size_t count, std::string* target) {
    const size_t n = size * count;
    target->append(data, n);
    return n;
}

size_t ZELHttpInfo::fileWriteCallback(char* data, size_t size, size_t count, std::ofstream* out) {
    const size_t n = size * count;
    out->write(data, static_cast<std::streamsize>(n));
    // A short write must fail the transfer, or a truncated file would count
    // as downloaded.
    return out->good() ? n : 0;
}

size_t ZELHttpInfo::readCallback(char* buffer, size_t size, size_t count, std::ifstream* in) {
    if (!in || !in->is_open()) {
        std::fprintf(stderr, "Error: File not open!\n");
        return 0;
    }
    in->read(buffer, static_cast<std::streamsize>(size * count));
    return static_cast<size_t>(in->gcount());
}

namespace widgets {
namespace internal {
bool setCurlLibraryFiles(std::vector<std::string> files) { return curlBinding().replaceFiles(std::move(files)); }
int liveHttpTransferStates() { return g_liveHttpCores.load(); }
void setHttpTimeouts(long connectMs, long requestMs, long lowSpeedTimeS) {
    httpDefaults().connectTimeoutMs = connectMs;
    httpDefaults().requestTimeoutMs = requestMs;
    httpDefaults().lowSpeedTimeS = lowSpeedTimeS;
}
}  // namespace internal
}  // namespace widgets

ZELHttp::ZELHttp(IRuntime*, ZelObject* parent, const std::string&)
    : ZelObject(parent), core_(std::make_shared<ZELHttpCore>()) {
    if (ZELHttpInfo::mInitFlag < 0) ZELHttpInfo::init(CURL_GLOBAL_ALL);
    if (ZELHttpInfo::mInitFlag == 0) core_->handle = dll_curl_easy_init();
    core_->owner = this;
}

ZELHttp::~ZELHttp() {
    core_->owner = nullptr;
    core_->abandoned.store(true);
}

int ZELHttp::check(bool emptyArg, int emptyCode) {
    const int flag = ZELHttpInfo::mInitFlag;
    if (flag != -1 && flag != 0) return flag;
    if (emptyArg) return emptyCode;
    if (core_->busy.load()) return -5;
    IRuntime* rt = getRuntime();
    if (!rt || !rt->getAppInstance(std::this_thread::get_id())) return -4;
    bool expected = false;
    if (!core_->busy.compare_exchange_strong(expected, true)) return -5;
    return 0;
}

int ZELHttp::get(const std::string& url) {
    const int rc = check(url.empty(), -6);
    if (rc != 0) return rc;
    const uint16_t id = ZELHttpInfo::getSessionId();
    HttpTransferResult r;
    ResponseSink sink{&r.response, core_->maxResponse};
    if (CURL* h = core_->handle) {
        dll_curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        dll_curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        dll_curl_easy_setopt(h, CURLOPT_POST, 0L);
        dll_curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        dll_curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ResponseSink::write);
        dll_curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    }
    g_http_force_no_reuse = false;
    core_->perform(headers_, r, false, true, &sink);
    responseCode = r.responseCode;
    response = std::move(r.response);
    curlCode = r.curlCode;
    core_->busy.store(false);
    onTriHandler(this, id);
    return id;
}

int ZELHttp::post(const std::string& url, const std::string& body) {
    const int rc = check(url.empty(), -6);
    if (rc != 0) return rc;
    const uint16_t id = ZELHttpInfo::getSessionId();
    HttpTransferResult r;
    ResponseSink sink{&r.response, core_->maxResponse};
    if (CURL* h = core_->handle) {
        dll_curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        dll_curl_easy_setopt(h, CURLOPT_HTTPGET, 0L);
        dll_curl_easy_setopt(h, CURLOPT_POST, 1L);
        dll_curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // Sent as it stands, NUL bytes included.
        dll_curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        dll_curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        dll_curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ResponseSink::write);
        // No verbose trace: it would print authorisation headers and
        // cookies on standard error.
        dll_curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    }
    g_http_force_no_reuse = false;
    core_->perform(headers_, r, false, true, &sink);
    if (core_->handle) dll_curl_easy_setopt(core_->handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    responseCode = r.responseCode;
    response = std::move(r.response);
    curlCode = r.curlCode;
    core_->busy.store(false);
    onTriHandler(this, id);
    return id;
}

int ZELHttp::upload(const std::string& url, const std::string& localPath) {
    const int rc = check(false, 0);
    if (rc != 0) return rc;
    return startJob(url, localPath, true);
}

int ZELHttp::download(const std::string& url, const std::string& localPath) {
    const int rc = check(url.empty() || localPath.empty(), -3);
    if (rc != 0) return rc;
    return startJob(url, localPath, false);
}

namespace {
// The background parts of an upload and a download; the core is held by the
// job, so the object may go meanwhile.
void runHttpUpload(ZELHttpCore& c, const std::string& url, const std::string& path,
               const std::vector<std::string>& headers, HttpTransferResult& r) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        r.failLocal(CURLE_READ_ERROR);
        return;
    }
    in.seekg(0, std::ios::end);
    const curl_off_t size = static_cast<curl_off_t>(in.tellg());
    in.seekg(0, std::ios::beg);
    if (CURL* h = c.handle) {
        dll_curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        dll_curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        dll_curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        dll_curl_easy_setopt(h, CURLOPT_READDATA, static_cast<void*>(&in));
        dll_curl_easy_setopt(h, CURLOPT_READFUNCTION, &ZELHttpInfo::readCallback);
        dll_curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, size);
        dll_curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, 1L);
    }
    // The server's reply goes to `response`, not to standard output.
    ResponseSink sink{&r.response, c.maxResponse};
    if (CURL* h = c.handle) {
        dll_curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ResponseSink::write);
        dll_curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    }
    g_http_force_no_reuse = true;
    c.perform(headers, r, true, false, &sink);
}

// Only an answer that brings the file replaces the old one: a 2xx with a
// body (204 and 205 have none). Redirects (unless followed), client and
// server errors carry no file.
bool answerBringsTheFile(long status) { return status >= 200 && status <= 299 && status != 204 && status != 205; }

// The body as it arrives, into the download's own temporary file.
size_t writeDownloaded(char* data, size_t size, size_t count, util::internal::ReplacingFile* out) {
    const size_t n = size * count;
    // A short write must fail the transfer, or a truncated file would count
    // as downloaded.
    return out->write(data, n) ? n : 0;
}

void runHttpDownload(ZELHttpCore& c, const std::string& url, const std::string& path,
                 const std::vector<std::string>& headers, HttpTransferResult& r) {
    // The old file stays until the new one is complete. The body goes to a
    // temporary file of this transfer's own beside the target, so that the
    // rename replaces the target at once and another download of the same
    // target never writes into it: the last complete answer wins, whole.
    // Whatever is at the target (a link too) is replaced, never written
    // through.
    using util::internal::ReplacingFile;
    ReplacingFile out(path, 0666, ReplacingFile::Existing::Replace);
    if (!out.isOpen()) {
        r.failLocal(CURLE_WRITE_ERROR);
        return;
    }
    if (CURL* h = c.handle) {
        dll_curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        dll_curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        dll_curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeDownloaded);
        dll_curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(&out));
    }
    g_http_force_no_reuse = false;
    std::printf("DOWNLOAD URL: %s\n", util::internal::redactUrl(url).c_str());
    std::fflush(stdout);
    c.perform(headers, r, true, false);
    const bool transferred = r.curlCode == CURLE_OK && out.good();
    const bool ok = transferred && answerBringsTheFile(r.responseCode);
    if (ok && out.commit()) return;
    // Not committed: the temporary file goes with `out`.
    if (ok) {
        r.failLocal(CURLE_WRITE_ERROR);  // written but not put in place
    } else if (r.curlCode == CURLE_OK) {
        // The transfer went through but gave no file: a failure, told with
        // the answer's status.
        r.curlCode = CURLE_HTTP_RETURNED_ERROR;
    }
}
}  // namespace

int ZELHttp::startJob(const std::string& url, const std::string& localPath, bool isUpload) {
    const uint16_t id = ZELHttpInfo::getSessionId();
    HmiAppBase* app = getRuntime()->getAppInstance(std::this_thread::get_id());
    auto result = std::make_shared<HttpTransferResult>();
    std::shared_ptr<ZELHttpCore> core = core_;
    std::vector<std::string> headers = headers_;
    auto job = [core, result, url, localPath, headers, isUpload] {
        if (isUpload)
            runHttpUpload(*core, url, localPath, headers, *result);
        else
            runHttpDownload(*core, url, localPath, headers, *result);
        core->busy.store(false);
    };
    auto hook = [core, result, id] {
        ZELHttp* self = core->owner;
        if (!self) return;  // destroyed meanwhile: nobody to tell
        self->responseCode = result->responseCode;
        self->response = result->response;
        self->curlCode = result->curlCode;
        self->onTriHandler(self, id);
    };
    base::internal::libraryWorker(app)->invoke(job)->onFinished(hook)->start();
    return id;
}

void ZELHttp::setHeader(const std::string& line) {
    if (line.empty()) return;
    for (const std::string& h : headers_)
        if (h == line) return;
    headers_.push_back(line);
}

void ZELHttp::clearHeader() {
    headers_.clear();
    if (core_->handle && !core_->busy.load())
        dll_curl_easy_setopt(core_->handle, CURLOPT_HTTPHEADER, static_cast<void*>(nullptr));
}

int ZELHttp::setOption(int option, std::string value) {
    if (!core_->handle || core_->busy.load()) return -1;
    std::string& kept = core_->texts[option];
    kept = std::move(value);
    core_->userSet.insert(option);
    return dll_curl_easy_setopt(core_->handle, static_cast<CURLoption>(option), kept.c_str());
}

int ZELHttp::setOption(int option, long long value) {
    if (!core_->handle || core_->busy.load()) return -1;
    core_->userSet.insert(option);
    // The largest file to receive is also the cap of a response in memory.
    if (option == CURLOPT_MAXFILESIZE_LARGE || option == CURLOPT_MAXFILESIZE)
        core_->maxResponse = value > 0 ? static_cast<size_t>(std::min<unsigned long long>(value, SIZE_MAX)) : 0;
    // The library keeps a time in its own time_t: one it cannot hold would
    // be cut to another date.
    if ((option == CURLOPT_TIMEVALUE || option == CURLOPT_TIMEVALUE_LARGE) &&
        (value < std::numeric_limits<util::internal::LibTime>::min() ||
         value > std::numeric_limits<util::internal::LibTime>::max())) {
        ZLOG(2, "http: time %lld is beyond the transfer library's range; option %d not set", value, option);
        return CURLE_BAD_FUNCTION_ARGUMENT;
    }
    // Options from 30000 take a 64-bit offset, the others a long (32 bits on
    // the device): a value a long cannot hold goes to the option's 64-bit
    // twin, or is refused rather than cut.
    if (option < CURLOPTTYPE_OFF_T && (value < LONG_MIN || value > LONG_MAX)) {
        option = wideTwin(option);
        if (option < 0) {
            ZLOG(2, "http: %lld does not fit the option's long; not set", value);
            return CURLE_BAD_FUNCTION_ARGUMENT;
        }
    }
    if (option >= CURLOPTTYPE_OFF_T)
        return dll_curl_easy_setopt(core_->handle, static_cast<CURLoption>(option), static_cast<curl_off_t>(value));
    return dll_curl_easy_setopt(core_->handle, static_cast<CURLoption>(option), static_cast<long>(value));
}

int ZELHttp::setOption(int option, void* value) {
    if (!core_->handle || core_->busy.load()) return -1;
    core_->userSet.insert(option);
    return dll_curl_easy_setopt(core_->handle, static_cast<CURLoption>(option), value);
}

void ZELHttp::onEventHandler(ZelObject* receiver, LvEventHandler handler) {
    handler_.set(kHttpRequestDone, receiver, handler);
}

void ZELHttp::onTriHandler(ZelObject*, uint16_t requestId) {
    LvEvent ev;
    ev.code = requestId;
    handler_.callAt(0, kHttpRequestDone, ev);
}

void ZELHttp::doPerform() {
    bool expected = false;
    if (!core_->busy.compare_exchange_strong(expected, true)) return;
    HttpTransferResult r;
    core_->perform(headers_, r, false, true);
    responseCode = r.responseCode;
    response = std::move(r.response);
    curlCode = r.curlCode;
    core_->busy.store(false);
}

}  // namespace zel
