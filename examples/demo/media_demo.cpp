#include "media_demo.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/AppRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "core/ZelObject.h"
#include "widgets/ZELFFmpeg.h"

namespace {

// Prints and keeps what the command variable's subscribers see.
class MediaCmdWatch : public zel::ZelObject {
public:
    void changed(zel::ZelObject*, zel::IVariable* v) {
        seen.push_back(v->toStr(0));
        std::printf("demo: media command variable -> %s\n", seen.back().c_str());
    }
    std::vector<std::string> seen;
};

}  // namespace

bool showMediaWidget(zel::IVarManager* vars) {
    zel::IVariable* cmd = vars ? vars->add("demo_media_cmd", 2, "{}") : nullptr;
    if (!cmd) {
        std::printf("demo: media widget skipped: no command variable\n");
        return false;
    }
    MediaCmdWatch watch;
    cmd->changed.connect(&watch, &MediaCmdWatch::changed, zel::CONNECT_DIRECT);
    auto* media = new zel::ZELFFmpeg(zel::getRuntime(), nullptr, "demo_media");
    media->setPos(600, 10)->setSize(160, 96);
    media->setVarOfCmd("demo_media_cmd");
    media->setPlayList({"./res/intro.mp4", "./res/outro.mp4"}, true);
    media->play();
    // The player reports the end of a medium through the callback the
    // widget registered; this build's player decodes nothing, so the demo
    // reports the two ends itself.
    const int first = zel::playNextCb(media->getObj());
    std::printf("demo: media end of the first entry: next started %d, now at \"%s\" (command %d)\n", first,
                media->getPlayList().size() > 1 ? media->getPlayList()[1].c_str() : "", media->getCmd());
    const int second = zel::playNextCb(media->getObj());
    std::printf("demo: media end of the last entry: next started %d (command %d)\n", second, media->getCmd());
    cmd->changed.disconnect(&watch, &MediaCmdWatch::changed);
    delete media;
    return first == 1 && second == 0 && watch.seen == std::vector<std::string>{"1", "0", "1"};
}
