// test-labels: threads arm
// Raw transfer options given values a long cannot hold on the device (a long
// is 32 bits there): a size goes to the option's 64-bit twin, and a time the
// transfer library's own time_t cannot hold is refused rather than sent as
// another date. Against a loopback server, inside a headless application in
// a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "base/AppTestSupport.h"
#include "support/TestSupport.h"
#include "util/internal/TimeAbi.h"
#include "widgets/ZELHttp.h"

using namespace zel_test;
using zel::ZELHttp;

namespace {

// Option numbers of the transfer library.
constexpr int kTimeCondition = 33;  // CURLOPT_TIMECONDITION, 1: if modified since
constexpr int kTimeValue = 34;      // CURLOPT_TIMEVALUE (a long)
constexpr int kMaxFileSize = 114;   // CURLOPT_MAXFILESIZE (a long)
constexpr int kBadArgument = 43;    // CURLE_BAD_FUNCTION_ARGUMENT

TEST(ZELHttpWide, ValuesBeyondALongAreNotCut) {
    runInChild([] {
        TempCwd cwd;
        LoopbackHttpServer server;
        auto* app = new TestApp();
        app->onReadyFn = [&] {
            ZELHttp http(nullptr, nullptr, "http");
            // A cap of 3 GiB: the body under it comes whole.
            CHILD_CHECK_EQ(http.setOption(kMaxFileSize, 3LL << 30), 0);
            CHILD_CHECK(http.get(server.url("/bytes/1000")) >= 10001);
            CHILD_CHECK_EQ(http.curlCode, 0);
            CHILD_CHECK_EQ(http.response.size(), 1000u);

            // 2040-02-29 04:00:00 UTC as the condition's time: sent as it is,
            // or refused by a library whose time ends in 2038.
            CHILD_CHECK_EQ(http.setOption(kTimeCondition, 1LL), 0);
            const bool libraryHoldsIt = sizeof(zel::util::internal::LibTime) == 8;
            CHILD_CHECK_EQ(http.setOption(kTimeValue, 2214100800LL), libraryHoldsIt ? 0 : kBadArgument);
            if (!libraryHoldsIt) CHILD_CHECK_EQ(http.setOption(kTimeValue, 2147483647LL), 0);
            CHILD_CHECK(http.get(server.url("/hello")) >= 10001);
            const std::vector<std::string> hs = server.lastHeaders();
            const std::string sent = libraryHoldsIt ? "If-Modified-Since: Wed, 29 Feb 2040 04:00:00 GMT"
                                                    : "If-Modified-Since: Tue, 19 Jan 2038 03:14:07 GMT";
            CHILD_CHECK_EQ(std::count(hs.begin(), hs.end(), sent), 1);
        };
        quitWhen(app, [] { return true; });
        app->init();
    });
}

}  // namespace
