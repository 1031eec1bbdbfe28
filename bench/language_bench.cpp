// The font manager's cache hit (key text built per request, then one map
// lookup) next to the same lookup with a key built beforehand; and the
// language manager's getTag of a marker text with 1,000 project tags loaded,
// the "$language" variable read included, next to a text without the marker.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "base/Constants.h"
#include "base/FntMgrBase.h"
#include "base/IRuntime.h"
#include "base/IVariable.h"
#include "base/LanguageMgrBase.h"
#include "base/internal/VarMgrBase.h"
#include "util/Debug.h"

namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font manager with 40 fonts made: 8 families at 5 sizes.
zel::FntMgrBase& fonts() {
    static zel::FntMgrBase* fm = [] {
        auto* m = new zel::FntMgrBase();
        for (int f = 0; f < 8; ++f) {
            m->registerFontFile("family" + std::to_string(f), kSans);
            for (uint16_t s = 12; s < 32; s += 4) m->getFont("family" + std::to_string(f), s, 0);
        }
        return m;
    }();
    return *fm;
}

void BM_GetFontCacheHit(benchmark::State& state) {
    zel::FntMgrBase& fm = fonts();
    const std::string family = "family3";
    const uint16_t size = 20, style = 0;
    for (auto _ : state) benchmark::DoNotOptimize(fm.getFont(family, size, style));
}
BENCHMARK(BM_GetFontCacheHit);

void BM_FontMapLookupPrebuiltKey(benchmark::State& state) {
    std::map<std::string, void*> cache;
    static int token;
    for (int f = 0; f < 8; ++f)
        for (unsigned s = 12; s < 32; s += 4) cache[zel::FntMgrBase::cacheKey("family" + std::to_string(f), s, 0)] = &token;
    const std::string key = zel::FntMgrBase::cacheKey("family3", 20, 0);
    for (auto _ : state) benchmark::DoNotOptimize(cache.find(key)->second);
}
BENCHMARK(BM_FontMapLookupPrebuiltKey);

struct LangRuntime : zel::IRuntime {
    std::string getLanguage() override {
        zel::IVariable* v = vars ? vars->get(zel::constant::SysVar::Language) : nullptr;
        return v ? v->toStr(0) : std::string();
    }
    zel::IVarManager* getIVarMgr() override { return vars; }
    zel::IVarManager* vars = nullptr;
};

// Built once, never destroyed (the variable manager's threads may run).
zel::LanguageMgrBase& languages() {
    static zel::LanguageMgrBase* lm = [] {
        zel::util::DEBUG::set(0, false);  // the missing database's warning
        static LangRuntime rt;
        rt.vars = new zel::VarMgrBase(&rt);
        if (zel::IVariable* v = rt.vars->get(zel::constant::SysVar::Language)) v->set("en_US");
        auto* m = new zel::LanguageMgrBase(&rt);
        for (int i = 0; i < 1000; ++i) m->setTagLocale("标签" + std::to_string(i), "en_US", "tag " + std::to_string(i), "");
        return m;
    }();
    return *lm;
}

void BM_GetTagMarker(benchmark::State& state) {
    zel::LanguageMgrBase& lm = languages();
    const std::string text = "_L(\"标签500\")";
    for (auto _ : state) benchmark::DoNotOptimize(lm.getTag(text));
}
BENCHMARK(BM_GetTagMarker);

void BM_GetTagPlainText(benchmark::State& state) {
    zel::LanguageMgrBase& lm = languages();
    const std::string text = "标签500";
    for (auto _ : state) benchmark::DoNotOptimize(lm.getTag(text));
}
BENCHMARK(BM_GetTagPlainText);

}  // namespace
