/*
 * Gives the panel its texts in two languages, with the English source text itself as the key.
 * install() hands every pair of the table to the runtime's language manager; after that, tag()
 * wraps a source text in a marker and now() has the manager resolve that same marker. The current
 * language is held by the runtime, not here.
 */
#include "PlantText.h"

#include <utility>

#include "base/AppRuntime.h"
#include "base/ILanguageManager.h"

namespace {

// A key must match, character for character, the text passed to tag() or now(), so rewording an
// English entry means changing its callers too. Chinese texts may repeat: "Alarms" and "Alarm"
// share one.
const std::pair<const char*, const char*> kDictionary[] = {
    {"Home", "主页"},
    {"Trends", "趋势"},
    {"Alarms", "报警"},
    {"Recipes", "配方"},
    {"Media", "视频"},
    {"Settings", "设置"},
    {"Tank farm T1", "储罐区 T1"},
    {"Log in", "登录"},
    {"Log out", "注销"},
    {"Not logged in", "未登录"},
    {"User", "用户"},
    {"Tank level", "液位"},
    {"Inlet pump", "进料泵"},
    {"Outlet pump", "出料泵"},
    {"Level set-point (%)", "液位设定 (%)"},
    {PlantText::kConfirmSetpoint, "写入新的设定值 {value}\u00A0%？"},
    {"Outlet flow (l/min)", "出料流量 (升/分)"},
    {"l/min", "升/分"},
    {"No active alarm", "无报警"},
    {"Level and flow, live", "液位和流量（实时）"},
    {"Level and flow, recorded", "液位和流量（历史）"},
    {"Browse", "浏览"},
    {"Active alarms", "当前报警"},
    {"Time", "时间"},
    {"Alarm", "报警"},
    {"Event", "事件"},
    {"Message", "消息"},
    {"Event history", "事件历史"},
    {"Acknowledge all", "全部确认"},
    {"Export to CSV", "导出 CSV"},
    {"Exporting the event log...", "正在导出事件记录..."},
    {"Export failed", "导出失败"},
    {"Event log exported to data/eventlog.csv", "事件记录已导出到 data/eventlog.csv"},
    {"Recipes (double-tap a cell to edit it)", "配方（双击单元格编辑）"},
    {"Recipes (log in to change them)", "配方（登录后可修改）"},
    {"No.", "序号"},
    {"Name", "名称"},
    {"Set-point %", "设定值 %"},
    {"Inlet speed %", "进料速度 %"},
    {"Outlet speed %", "出料速度 %"},
    {"Apply to the plant", "下载到设备"},
    {"Recipe not applied. Outside the limits:", "配方未下载，超出限值："},
    {"Export", "导出"},
    {"Import", "导入"},
    {"Plant introduction (video with sound)", "工厂介绍（有声视频）"},
};

zel::IRuntime* rt() { return zel::getRuntime(); }

}  // namespace

void PlantText::install() {
    zel::ILanguageManager* lang = rt()->getILanguageMgr();
    if (!lang) return;
    for (const auto& entry : kDictionary) {
        // The key doubles as its own en_US text.
        lang->setTagLocale(entry.first, "en_US", entry.first, "");
        lang->setTagLocale(entry.first, "zh_CN", entry.second, "");
    }
}

std::string PlantText::tag(const std::string& source) {
    // Home becomes _L("Home"); an empty text stays empty, without a marker.
    return source.empty() ? source : "_L(\"" + source + "\")";
}

std::string PlantText::now(const std::string& source) {
    zel::ILanguageManager* lang = rt()->getILanguageMgr();
    // Without a language manager the English text is returned unmarked.
    return lang ? lang->getTag(tag(source)) : source;
}

std::string PlantText::language() { return rt()->getLanguage(); }

// Any language other than zh_CN switches to zh_CN.
void PlantText::toggleLanguage() { rt()->setLanguage(language() == "zh_CN" ? "en_US" : "zh_CN"); }
