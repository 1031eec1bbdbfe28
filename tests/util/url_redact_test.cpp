#include <gtest/gtest.h>

#include <string>

#include "util/internal/UrlRedact.h"

using zel::util::internal::redactUrl;

namespace {

struct Case {
    const char* in;
    const char* out;
};

const Case kCases[] = {
    // User part and every query value hidden; host, port and names stay.
    {"rtsp://admin:secret@10.0.0.5:554/live?token=abc&ch=1",
     "rtsp://***@10.0.0.5:554/live?token=***&ch=***"},
    {"http://u@h/x", "http://***@h/x"},
    // A password holding "@": the host starts after the last one.
    {"rtsp://u:p@ss@cam/x", "rtsp://***@cam/x"},
    // Nothing to hide.
    {"rtsp://10.0.0.5:554/live", "rtsp://10.0.0.5:554/live"},
    {"/home/panel/videos/a.mp4", "/home/panel/videos/a.mp4"},
    {"", ""},
    {"user:pass@host", "user:pass@host"},  // no "://": not a URL
    // "@" past the authority is path or query text, not credentials.
    {"http://h/users/a@b.mp4", "http://h/users/a@b.mp4"},
    {"http://h?mail=a@b", "http://h?mail=***"},
    {"http://h/x?a@b", "http://h/x?a@b"},
    // Names without a value, empty values and the fragment stay.
    {"http://h/x?flag&k=&v=1#part", "http://h/x?flag&k=&v=***#part"},
    // A URL inside a log line ends at white space; every URL is handled.
    {"open rtsp://a:b@cam/x?t=1 failed, next http://u:p@h/y",
     "open rtsp://***@cam/x?t=*** failed, next http://***@h/y"},
    {"rtsp://a:b@cam", "rtsp://***@cam"},
};

}  // namespace

TEST(UrlRedact, HidesUserPartAndQueryValuesOnly) {
    for (const Case& c : kCases) EXPECT_EQ(redactUrl(c.in), c.out) << "input: " << c.in;
}
