#pragma once
// The demo's working folder: the panel's board files (board/sys/...), its
// video clip and its data (data/*.db, exports) go there, never into the
// folder the demo is started from. By default it is demo-work in the build
// folder. The folder is the demo's own: made when missing, and at each
// start cleared of the files an earlier run wrote (only when the demo made
// it: a marker file says so; a file or folder the demo did not write stays)
// unless the start keeps them (a restart on the last run's data), and
// locked while the demo runs, so a second demo does not clear it under the
// first.
#include <string>

class PlantWorkFolder {
public:
    PlantWorkFolder() = default;
    ~PlantWorkFolder();
    PlantWorkFolder(const PlantWorkFolder&) = delete;
    PlantWorkFolder& operator=(const PlantWorkFolder&) = delete;

    // The program's own folder (build/bin for the demo built in build/).
    static std::string programFolder();
    // The build folder: the program's folder, or its parent when that is
    // named bin (build/ for build/bin/demo).
    static std::string buildFolder();
    // demo-work in the build folder.
    static std::string defaultPath();
    // `path` as seen from `from` when it is relative.
    static std::string absolute(const std::string& from, const std::string& path);

    // Makes `path` the demo's (made, or cleared of what the demo wrote when
    // the demo made it; with `keep` what the last run wrote stays) and the
    // current folder. False with the reason in `error`: a folder the demo
    // did not make that holds something, one another demo is using, or one
    // that cannot be made or entered.
    bool enter(const std::string& path, std::string* error, bool keep = false);
    const std::string& path() const { return path_; }

private:
    int lock_ = -1;
    std::string path_;
};
