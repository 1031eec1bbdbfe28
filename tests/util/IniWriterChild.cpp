// The program the ini test starts twice at once (fork and exec: the
// threaded test is never forked into a writer). Arguments: <device root>
// <file> <section> <count>. Writes "<section>:k<i>" = "<i>" for i from 0,
// one write each, into the file under the root; the exit status is the
// number of writes that were not done (capped at 100). Warnings go to
// standard output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/Debug.h"
#include "util/IniFileUtil.h"
#include "util/internal/DevicePath.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ROOT FILE SECTION COUNT\n", argv[0]);
        return 100;
    }
    zel::util::DEBUG::set(2, true, false);
    zel::util::internal::setDeviceRoot(argv[1]);
    const std::string file = argv[2], section = argv[3];
    const int count = std::atoi(argv[4]);
    int failed = 0;
    for (int i = 0; i < count; ++i)
        if (zel::util::iniFileUtil::writeIniValue(section + ":k" + std::to_string(i), std::to_string(i), file) != 1)
            ++failed;
    return failed > 100 ? 100 : failed;
}
