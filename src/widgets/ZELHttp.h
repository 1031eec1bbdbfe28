#pragma once
// HTTP requests for project code. GET and POST run on the calling thread and
// block it for the transfer, 5 s at most; uploads and downloads run on a
// background worker of the calling thread's application. Every accepted
// request is answered by one call of the registered handler with event code
// 16, whose event record carries the request id in its `code` field; the
// handler then reads `response`, `responseCode` and `curlCode`.
//
// Unless the caller sets the option itself (setOption): only http and https
// are spoken, redirects are not followed (with CURLOPT_FOLLOWLOCATION at
// most 5, again only to http and https), connecting takes at most 5 s, an
// upload or download below one byte a second for 30 s is given up, and a
// response kept in memory is refused beyond 64 MB (CURLOPT_MAXFILESIZE_LARGE
// sets that cap too): curlCode 63, nothing kept.
//
//   auto* http = new ZELHttp(rt, page, "http1");
//   http->onEventHandler(page, (LvEventHandler)&MyPage::onHttp);
//   int id = http->download("http://host/file.bin", "/data/file.bin");
//
// libcurl is loaded at run time on the first construction (it is never
// linked); without it every request answers -2. Objects are made and used on
// the user-interface thread.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "core/ZelHandlers.h"
#include "core/ZelObject.h"

namespace zel {

class IRuntime;
class ZELWidget;
struct ZELHttpCore;

// The process-wide state of the loaded library.
class ZELHttpInfo {
public:
    // -1 not tried, -2 library missing (the next construction looks again),
    // otherwise the result of the library's global initialisation (0 ready).
    static int16_t mInitFlag;
    // The next request id: 10001 to 19999, then 10001 again.
    static uint16_t sid;
    // The loaded library, or null.
    static void* ptrlib_curl;

    // Loads the library and runs its global initialisation with `flags`
    // while mInitFlag is below 0; a failed initialisation is not retried.
    static void init(long flags);
    // The library's global clean-up; mInitFlag keeps its value.
    static void release();
    // Returns the current id and advances it.
    static uint16_t getSessionId();

    // Transfer callbacks: append to a text, write to a file stream, read
    // from a file stream (0 with a line on standard error when it is not
    // open).
    static size_t writeCallback(char* data, size_t size, size_t count, std::string* target);
    static size_t fileWriteCallback(char* data, size_t size, size_t count, std::ofstream* out);
    static size_t readCallback(char* buffer, size_t size, size_t count, std::ifstream* in);
};

class ZELHttp : public ZelObject {
public:
    ZELHttp(IRuntime* runtime, ZelObject* parent, const std::string& name);
    // Never blocks: a running upload or download is aborted and calls no
    // handler; its temporary file is removed.
    ~ZELHttp() override;

    // Each returns the request id (10001..19999) or a negative code: the
    // library state (-2 missing, or the failed initialisation's code), -6
    // an empty URL (get, post), -3 an empty URL or path (download), -5 a
    // transfer already under way on this object, -4 no application on the
    // calling thread.
    int get(const std::string& url);
    int post(const std::string& url, const std::string& body);
    // The reply body of an upload lands in `response`. A local file that
    // cannot be read gives curlCode 26, one that cannot be written 23, with
    // responseCode -1, and no transfer.
    int upload(const std::string& url, const std::string& localPath);
    // The body is written to a hidden temporary file of this transfer's own
    // in localPath's folder and renamed over localPath only when the
    // transfer completed with a 2xx answer that has a body (not 204 or 205).
    // Otherwise the temporary file goes, the old file stays as it was and
    // the handler sees a failure: the transfer's own curlCode, or, when the
    // transfer went through, curlCode 22 with the answer's status in
    // responseCode. Downloads of one target on several objects never share
    // a file: the last to complete leaves its whole body there.
    int download(const std::string& url, const std::string& localPath);

    // Request header lines; an empty line or one already present is ignored.
    void setHeader(const std::string& line);
    void clearHeader();

    // A raw option of the transfer handle: the library's code, or -1 without
    // a handle or while a background transfer holds it. A text is kept by
    // the object until the same option is set again. An option set here
    // replaces the default the object would give it, until an upload renews
    // the handle.
    int setOption(int option, std::string value);
    int setOption(int option, long long value);
    int setOption(int option, void* value);

    // The one handler of finished requests (code 16), replacing any other.
    void onEventHandler(ZelObject* receiver, LvEventHandler handler);
    // Calls the handler with code 16 and `requestId` in the event's code.
    void onTriHandler(ZelObject* sender, uint16_t requestId);
    // One transfer with the options already set (nothing while a background
    // transfer holds the handle).
    void doPerform();

    long responseCode = -1;
    std::string response;
    int curlCode = -1;

private:
    int check(bool emptyUrl, int emptyCode);
    int startJob(const std::string& url, const std::string& localPath, bool isUpload);

    // The transfer handle and what a background transfer shares with its
    // job: it outlives the object while such a transfer runs.
    std::shared_ptr<ZELHttpCore> core_;
    std::vector<std::string> headers_;
    // A receiver that is destroyed loses the handler.
    ZelHandlers handler_{this};
};

}  // namespace zel
