// The media widget's play lists: the channel's list and its current entry,
// random or in-order stepping, and the end-of-medium callback that starts
// the next entry and reports the state to the command variable. Apart from
// the player's commands and set-up, so what decides the next medium is found
// in one place.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "util/DateUtil.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELFFmpeg.h"
#include "widgets/internal/MediaPrint.h"
#include "zel_lvgl_ext.h"

namespace zel {

using widgets::internal::mediaPrint;

int getRand(int max, int exclude) {
    if (max <= 0) return 0;  // one entry: the draw below would never end
    std::srand(static_cast<unsigned>(util::DateUtil::getTimeStamp()));
    const int n = max + 1;
    int r;
    do {
        r = std::rand() % n;
    } while (r == exclude);
    return r;
}

int playNextCb(lv_obj_t* player) {
    auto* w = dynamic_cast<ZELFFmpeg*>(util::InternalUtil::findWidget(player));
    if (!w) return 0;
    video_para_t& ch = w->channel();
    w->setCmd(1);
    ch.setDstStat(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const unsigned n = static_cast<unsigned>(ch.playList.size());
    const bool autoRestart = w->mPlayer && lv_ffmpeg_player_get_auto_restart(w->mPlayer);
    if (static_cast<unsigned>(w->mCurIndex) < n - 1u || autoRestart) {
        w->playNext();
        ch.setDstStat(0);
        return 1;
    }
    return 0;
}

void video_para_t::setDstStat(int state) {
    if (!cmdVar) return;
    // Subscribers see a change to the new state even when the variable
    // held it already.
    cmdVar->setNotifier(false);
    cmdVar->set(state == 1 ? "0" : "1");
    cmdVar->setNotifier(true);
    cmdVar->set(std::to_string(state));
}

ZELFFmpeg* ZELFFmpeg::setRandPlay(bool on) {
    channel().random = on;
    return this;
}

bool ZELFFmpeg::isRandPlay() { return channel().random; }

ZELFFmpeg* ZELFFmpeg::setPlayList(std::vector<std::string> list, bool apply) {
    channel().playList = list;
    if (list.empty()) return this;
    mCurIndex = 0;
    if (apply && !setSrc(list[0].c_str())) mediaPrint("[zel warn] setSrc fail in setPlayList\n");
    return this;
}

ZELFFmpeg* ZELFFmpeg::setPlayList(std::string src) { return setPlayList(std::vector<std::string>{src}, true); }

ZELFFmpeg* ZELFFmpeg::addPlayList(std::string src, bool allowDuplicates) {
    std::vector<std::string>& list = channel().playList;
    if (!allowDuplicates && std::find(list.begin(), list.end(), src) != list.end()) return this;
    list.push_back(src);
    return this;
}

ZELFFmpeg* ZELFFmpeg::addPlayList(std::vector<std::string> list, bool allowDuplicates) {
    for (const std::string& s : list) addPlayList(s, allowDuplicates);
    return this;
}

ZELFFmpeg* ZELFFmpeg::removePlayList(std::string src, bool firstOnly) {
    std::vector<std::string>& list = channel().playList;
    if (!src.empty()) {
        for (;;) {
            size_t found = list.size();
            for (size_t i = 0; i < list.size(); ++i) {
                if (static_cast<int>(i) == mCurIndex) continue;  // the current entry stays
                if (list[i] == src) {
                    found = i;
                    break;
                }
            }
            if (found == list.size()) break;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(found));
            if (firstOnly) break;
        }
        return this;
    }
    if (channel().cmd != 1 && mCurIndex >= 0 && static_cast<size_t>(mCurIndex) < list.size()) {
        std::string keep = list[static_cast<size_t>(mCurIndex)];
        list.assign(1, keep);
        mCurIndex = 0;
    } else {
        // Stopped, or no current entry to keep.
        list.clear();
        mCurIndex = -1;
    }
    return this;
}

std::vector<std::string>& ZELFFmpeg::getPlayList() { return channel().playList; }

ZELFFmpeg* ZELFFmpeg::playNext() {
    const std::vector<std::string>& list = channel().playList;
    const int n = static_cast<int>(list.size());
    if (n == 0) return this;
    int next;
    if (channel().random)
        next = getRand(n - 1, mCurIndex);
    else
        next = mCurIndex + 1 >= n ? 0 : mCurIndex + 1;
    mCurIndex = next;
    mediaPrint("play next!\n");
    const std::string entry = list[static_cast<size_t>(next)];
    setSrc(entry.c_str());
    play();
    setVolume(g_volume);
    return this;
}

ZELFFmpeg* ZELFFmpeg::playPrev() {
    const std::vector<std::string>& list = channel().playList;
    const int n = static_cast<int>(list.size());
    if (n == 0) return this;
    int prev;
    if (channel().random) {
        prev = getRand(n - 1, mCurIndex);
    } else {
        prev = mCurIndex - 1;
        // Another widget may have shortened the shared list under our index.
        if (prev < 0 || prev >= n) prev = n - 1;
    }
    mCurIndex = prev;
    const std::string entry = list[static_cast<size_t>(prev)];
    setSrc(entry.c_str());
    play();
    return this;
}

void ZELFFmpeg::setVarOfCmd(std::string name) { channel().cmdVar = base::internal::Wiring::varManager()->get(name); }

IVariable* ZELFFmpeg::getVarOfCmd() { return channel().cmdVar; }

}  // namespace zel
