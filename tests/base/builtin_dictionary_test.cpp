// The built-in readings of the system's own texts: the table itself, and
// what the language manager makes of it on an empty default database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/LanguageTestSupport.h"
#include "base/LanguageMgrBase.h"
#include "base/internal/BuiltinDictionary.h"
#include "db/DBMgr.h"
#include "support/TestSupport.h"

using zel::base::internal::BuiltinDictionary;
using zel::base::internal::DictionaryRow;
using zel::db::DBMgr;

namespace {

// The keys with both readings, with an English one only and with a Spanish
// one only.
const char* const kBoth[] = {
    "关闭", "返回", "确定", "确认", "背光/屏保", "背光设置成功", "背光亮度",
    "背光延时", "息屏亮度", "屏保延时", "设置成功", "4G网络", "网络测试",
    "开启中...", "关闭中...", "移动网络开启", "移动网络已关闭", "删除", "取消",
    "拷出到U盘", "未选择删除对象", "确认删除吗？", "禁止拷贝文件夹目录",
    "没有U盘路径！", "拷贝成功", "已取消", "选中文件/文件夹占用空间：", "屏内存储", "U盘",
    "拷入到屏内", "检测失败！", "不生效", "文件及文件夹页", "以太网", "IP地址",
    "子网掩码", "网关地址", "网口2", "网口1", "网口1地址已修改", "网口2地址已修改",
    "IP地址格式有误", "子网掩码有误", "网关格式错误", "自动设置时间", "年", "月",
    "日", "小时", "分钟", "秒", "时区", "日期/时间", "立即同步", "时间同步成功",
    "时间同步失败", "修改成功", "PING地址", "测试结果", "开始", "IP地址为空", "结束",
    "OTA开启", "服务器地址", "用户名", "密码显示", "无人值守", "保存设置",
    "手动更新", "自动更新设置", "定时更新", "时", "分", "周期更新", "每隔",
    "服务器地址不能为空！", "保存成功！", "下载完成", "OTA未开启，设置无效！",
    "串口测试", "串口", "波特率", "数据位", "时间戳：接收数据", "奇偶校验",
    "停止位", "开启串口", "发送", "发送数据", "设置", "系统信息", "日期时间",
    "背光屏保", "WIFI", "4G", "物联网", "用户管理", "OTA设置", "文件管理", "重启设备",
    "HMI型号", "序列号", "系统版本", "系统发布时间", "操作系统", "固件版本",
    "固件发布时间", "项目编码", "设备名称", "VNC密码", "测试连接", "服务器连接",
    "密码可见", "开启", "当前连接", "重新扫描...", "设置固定IP", "IP格式不正确！",
    "子网掩码格式不正确！", "网关格式不正确！", "先开启IP设置", "WIFI上电中",
    "WIFI初始化失败", "未连接", "已连接", "WIFI打开中...", "已打开", "已关闭", "连接",
    "WIFI列表为空", "请选择要连接的WIFI", "WIFI未开启", "可用WIFI列表", "输入WIFI密码:",
    "请选择要忘记的WIFI", "确认忘记该WIFI吗？",
    "重启失败", "域名解析失败", "连接失败", "扫描失败", "该WIFI已不存在",
    "系统时钟已修改，硬件时钟未修改", "升级失败", "IP地址不可用", "已设置，但未保存",
    "密码", "验证失败", "确认注销用户？", "添加", "权限", "权限组", "原密码：",
    "新密码：", "确认密码：", "重置密码", "密码可见：", "密码更新",
    "有密码为空值!", "确认覆盖原密码吗？", "新密码或确认密码为空!",
    "新密码与确认密码不一致!", "原密码不可为空!", "原密码不一致!", "文件选择",
    "未选择文件", "编辑", "用户密码", "已选用户组", "可选用户组", "请选择用户！",
    "确认删除用户?", "用户名不能为空！", "密码不一致！", "上移", "下移", "星期一",
    "星期二", "星期三", "星期四", "星期五", "星期六", "星期日", "序号", "时间",
    "触发变量", "触发值", "事件ID", "事件名", "开累次数", "开累时长", "用户", "说明",
    "持续时长", "确认时间", "分类", "等级", "动作", "所在窗体", "控件名称", "备注",
    "变量名", "消息", "导出成功", "导出失败", "采样不存在", "未发现U盘",
    "文件不存在", "文件内容为空", "设备重启中..", "登录", "注销",
    // The other texts the pages, boxes and alarm tables show.
    "触发", "自动复位", "低级", "一般", "高级", "紧急", "编辑表格值", "类型：", "已是最后一个页面",
    "用户无权限！", "输入值超出范围", "输入值不是数字", "导入成功", "导入失败", "正在导出csv...", "导出csv文件失败!",
    "导出csv文件成功!", "暂无可导出的记录", "操作日志成功", "操作日志失败", "未显示数据！", "已达末页！", "已达首页！",
    "请输入设置密码", "密码错误", "密码管理", "清除", "确认清除项目编码吗？", "修改失败",
    "确认恢复为默认密码吗？", "删除失败", "拷贝中...", "拷贝失败", "未选择对象",
    "目标已存在，是否覆盖？", "大小：", "总空间：", "剩余空间：", "密码确认", "用户名已存在",
    "已经连接列表", "忘记", "刷新", "启用", "服务器连接测试", "密  码", "功能未启用!",
    "4G功能未启用!", "WIFI已关闭", "WIFI打开", "WIFI状态", "路由模式", "子网掩码格式不正确",
    "网关格式不正确", "网关", "连接中", "设置失败", "操作超时", "WIFI模块未找到!",
    "WIFI功能未启用!", "ap名称", "热点名称", "必须8位+", "热点密码", "设备网关", "分配起始IP",
    "分配结束IP", "热点状态", "IP有效时间", "热点模式状态", "不能为空", "格式不正确",
    "密码必须设置8位以上", "有错误信息未经修改！", "信息不能为空!", "升级中...", "已是最新版本",
    "进度：", "是否安装更新？", "OTA配置不正确", "回显", "无校验", "偶校验", "奇校验",
    "打开成功", "打开失败", "关闭成功", "关闭失败", "发送成功", "发送失败", "发送数据为空",
    "无报警", "无事件记录", "整数", "小数", "文本",
    // The recipe import's refusals and the cell editor's.
    "整数列不能输入小数", "第%s行，%s列：%s", "第%s行：%s", "不是数字", "超出范围", "整数列中有小数",
    "字段数不对", "没有表头", "没有配方", "配方号%s重复",
};
// The three dots are part of the key. "连接中" without them is a separate entry in kBoth, so a text
// that drops or adds the dots looks up another row or none.
const char* const kEnglishOnly[] = {
    "连接中...",
};
// "密 码" here has one space and "密  码" in kBoth has two. They are different keys, so whitespace in
// these lists must not be tidied. A key moved between the three lists needs the matching change in
// the table and in the counts below.
const char* const kSpanishOnly[] = {
    "十六进制发送", "十六进制显示", "非正确的十六进制字符串",
    "请输入正确的格式如01 0a", "上线、下线", "密 码",
};

// Copies the whole table in its stored order, duplicates included. The order test depends on both.
std::vector<DictionaryRow> table() {
    return std::vector<DictionaryRow>(BuiltinDictionary::rows(), BuiltinDictionary::rows() + BuiltinDictionary::size());
}

// Walks the string one character at a time: the lead byte gives the length and each following byte
// must have the form 10xxxxxx. For "关", bytes E5 85 B3, E5 >> 4 is 0xE, so n is 3, and 85 and B3
// both give 2 when shifted right by 6. An empty string passes.
bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A byte that can't start a character, such as a stray continuation byte 0x80 to 0xBF or
        // anything from 0xF8 up, gives 0.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length test comes before the loop that reads s[i + k], so a character cut off at the
        // end of the string is refused without reading past it.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

}  // namespace

// The numbers depend on each other. 317 shared keys and 1 English-only key make 318 English pairs,
// and 5 of them occur twice: 323 rows. 317 and 6 Spanish-only keys make 323 Spanish pairs, 4 of
// them twice: 327 rows. A new row therefore changes several of these counts at once, and its key
// belongs in one of the lists above.
TEST(BuiltinDictionary, CountsAndKeySets) {
    const auto rows = table();
    ASSERT_EQ(rows.size(), 650u);
    std::map<std::string, std::set<std::string>> localesOf;
    size_t en = 0, es = 0;
    for (const auto& r : rows) {
        const std::string locale = r.locale;
        // Stops the test at an unknown locale, because the code after it treats whatever is not
        // en_US as Spanish.
        ASSERT_TRUE(locale == "en_US" || locale == "es_ES") << locale;
        (locale == "en_US" ? en : es)++;
        // A set of locales, so a pair stored twice still counts as one reading, and a size of 2
        // below means both languages.
        localesOf[r.key].insert(locale);
    }
    EXPECT_EQ(en, 323u);
    EXPECT_EQ(es, 327u);
    EXPECT_EQ(localesOf.size(), 324u);

    std::set<std::string> both, enOnly, esOnly;
    for (const auto& kv : localesOf)
        (kv.second.size() == 2 ? both : kv.second.count("en_US") ? enOnly : esOnly).insert(kv.first);
    // Comparing sets makes the order of the lists irrelevant, and a key written twice in a list
    // goes unnoticed here.
    EXPECT_EQ(both, std::set<std::string>(std::begin(kBoth), std::end(kBoth)));
    EXPECT_EQ(enOnly, std::set<std::string>(std::begin(kEnglishOnly), std::end(kEnglishOnly)));
    EXPECT_EQ(esOnly, std::set<std::string>(std::begin(kSpanishOnly), std::end(kSpanishOnly)));
    EXPECT_EQ(both.size(), 317u);
    EXPECT_EQ(enOnly.size(), 1u);
    EXPECT_EQ(esOnly.size(), 6u);
}

TEST(BuiltinDictionary, OrderAndDuplicatedPairs) {
    const auto rows = table();
    // English first, then Spanish, with one English row among the Spanish ones.
    size_t firstSpanish = rows.size();
    // Without a Spanish row firstSpanish stays at rows.size(), the next loop finds nothing, and
    // the comparison with "刷新" fails.
    for (size_t i = 0; i < rows.size(); ++i)
        if (std::string(rows[i].locale) == "es_ES") {
            firstSpanish = i;
            break;
        }
    std::vector<std::string> englishAfter;
    for (size_t i = firstSpanish; i < rows.size(); ++i)
        if (std::string(rows[i].locale) == "en_US") englishAfter.push_back(rows[i].key);
    // "刷新" is also among the pairs that occur twice, so its other English row stands before the
    // first Spanish one.
    EXPECT_EQ(englishAfter, std::vector<std::string>{"刷新"});
    // The last row is not English, so the late English row lies between Spanish ones and not
    // behind them.
    EXPECT_NE(std::string(rows.back().locale), "en_US");

    // Pairs that occur twice, with their first and second readings.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> readings;
    // Readings are appended in table order, so index 0 is the row that comes first.
    for (const auto& r : rows) readings[{r.key, r.locale}].push_back(r.trans);
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> twice;
    for (const auto& kv : readings) {
        ASSERT_LE(kv.second.size(), 2u) << kv.first.first;
        if (kv.second.size() == 2) twice.insert(kv);
    }
    std::set<std::pair<std::string, std::string>> pairs;
    for (const auto& kv : twice) pairs.insert(kv.first);
    const std::set<std::pair<std::string, std::string>> want = {
        {"网络测试", "en_US"}, {"用户名", "en_US"}, {"串口测试", "en_US"}, {"用户管理", "en_US"},
        {"刷新", "en_US"},     {"网络测试", "es_ES"}, {"用户名", "es_ES"}, {"密码", "es_ES"},
        {"串口测试", "es_ES"},
    };
    EXPECT_EQ(pairs, want);
    for (const auto& kv : twice) {
        const auto& key = kv.first;
        // Only two pairs differ between their rows, here by a word and below by a capital letter.
        // TellingRows expects the first reading of each from the language manager, so swapping
        // such rows changes what is shown.
        if (key == std::make_pair(std::string("串口测试"), std::string("en_US")))
            EXPECT_EQ(kv.second, (std::vector<std::string>{"Serial test", "Serial"}));
        else if (key == std::make_pair(std::string("用户名"), std::string("es_ES")))
            EXPECT_EQ(kv.second, (std::vector<std::string>{"Nombre de usuario", "Nombre de Usuario"}));
        else
            EXPECT_EQ(kv.second[0], kv.second[1]) << key.first << " " << key.second;
    }
}

TEST(BuiltinDictionary, TranslationsAreCleanText) {
    for (const auto& r : table()) {
        const std::string t = r.trans;
        EXPECT_FALSE(t.empty()) << r.key << " " << r.locale;
        EXPECT_TRUE(validUtf8(t)) << r.key << " " << r.locale;
        EXPECT_TRUE(validUtf8(r.key)) << r.key;
        // EXPECT_FALSE above reports an empty text but lets the test go on, and front() and back()
        // are undefined on an empty string.
        if (!t.empty()) {
            EXPECT_NE(t.front(), ' ') << r.key << " " << r.locale;
            EXPECT_NE(t.back(), ' ') << r.key << " " << r.locale;
        }
    }
}

namespace {

// A source file's code without its comments (strings and characters kept).
std::string codeOf(const std::string& text) {
    // A small scanner: quote is 0 in plain code and holds the opening character inside a literal.
    // Comment signs are looked for only while it is 0, so the "//" in a string such as "a//b" is
    // kept.
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            out += c;
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the literal.
            if (c == '\\' && i + 1 < text.size()) out += text[++i];
            else if (c == quote) quote = 0;
        } else if (text.compare(i, 2, "//") == 0) {
            // Moves i to the line's end. The newline is written back, and the loop's own step then
            // passes it.
            i = text.find('\n', i);
            if (i == std::string::npos) break;
            out += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) break;
            // Puts i on the closing slash, which the loop's step then skips.
            ++i;
        } else if (c == '"' && i > 0 && text[i - 1] == 'R') {
            // A raw string, kept whole: R"delimiter( ... )delimiter"
            const size_t paren = text.find('(', i);
            // The delimiter is what stands between the quote and the parenthesis: for R"x(...)x"
            // it is x, and end becomes )x". With no parenthesis substr just takes the rest of the
            // text, and stop below ends the scan.
            const std::string end = ")" + text.substr(i + 1, paren - i - 1) + "\"";
            const size_t stop = paren == std::string::npos ? paren : text.find(end, paren);
            if (stop == std::string::npos) break;
            // The R was copied on the pass before, so the copy begins at the quote and runs
            // through the closing one.
            out.append(text, i, stop + end.size() - i);
            i = stop + end.size() - 1;
        } else {
            if (c == '"' || c == '\'') quote = c;
            out += c;
        }
    }
    return out;
}

}  // namespace

// Every text the library marks for translation, _L("..."), has both an
// English and a Spanish reading: no page or box of the system shows Chinese
// on a panel in either language.
TEST(BuiltinDictionary, EveryMarkedTextOfTheLibraryHasBothReadings) {
    std::set<std::string> en, es;
    for (const auto& r : table()) (std::string(r.locale) == "en_US" ? en : es).insert(r.key);
    // As spelled in source code, where the marker sits inside a string literal: open is _L(\" with
    // its backslash, and close is \") likewise.
    const std::string open = "_L(\\\"", close = "\\\")";
    std::set<std::string> seen;
    std::vector<std::string> missing;
    const auto endsWith = [](const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    for (const std::string& path : zel_test::filesUnder(std::string(ZEL_TEST_SOURCE_DIR) + "/src")) {
        if (!endsWith(path, ".cpp") && !endsWith(path, ".h")) continue;
        const std::string filename = path.substr(path.find_last_of('/') + 1);
        if (filename == "BuiltinDictionary.cpp") continue;
        const std::string code = codeOf(zel_test::readFile(path));
        // A marker put together from pieces, "_L(\"" + text + "\")", yields the key " + text + ",
        // which the test for a quote below drops. "_L(\"%s\")" is dropped for its percent sign.
        for (size_t at = code.find(open); at != std::string::npos; at = code.find(open, at + 1)) {
            const size_t end = code.find(close, at + open.size());
            if (end == std::string::npos) break;
            const std::string key = code.substr(at + open.size(), end - at - open.size());
            // A format or an expression that marks a caller's text.
            if (key.find_first_of("%\"") != std::string::npos) continue;
            seen.insert(key);
            if (!en.count(key) || !es.count(key))
                missing.push_back(filename + ": " + key + (en.count(key) ? "" : " (no English)") +
                                  (es.count(key) ? "" : " (no Spanish)"));
        }
    }
    // If no file were found or no marker matched, missing would be empty and the last check would
    // pass. Two texts known to be marked rule that out.
    EXPECT_TRUE(seen.count("编辑表格值") && seen.count("确定")) << "the sources were read";
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << list;
}

namespace {

class BuiltinReadings : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so cwd and rt still exist during the call.
    // cwd is declared first and therefore outlives rt.
    void TearDown() override { zel_test::forgetDefaultDb(); }
    zel_test::TempCwd cwd;
    zel_test::LangRuntime rt;
};

// The marker as it looks at run time, without backslashes: "关闭" becomes _L("关闭").
std::string marker(const std::string& key) { return "_L(\"" + key + "\")"; }

}  // namespace

TEST_F(BuiltinReadings, TellingRows) {
    // No project rows, so the readings expected below are the built-in ones.
    zel_test::makeLanguageDb({});
    zel::LanguageMgrBase lm(&rt);
    struct Row {
        std::string key, en, es;  // "" reading: none, the key shows
    };
    const Row rows[] = {
        {"关闭", "Close", "Cierre"},
        {"返回", "Return", "Volver"},
        {"确定", "Confirm", "Confirmar"},
        {"确认", "Confirm", "Confirmar"},
        {"设备重启中..", "Rebooting...", "Reinicio en proceso..."},
        {"登录", "Login", "Iniciar sesión"},
        {"注销", "Logout", "Cancelar"},
        {"星期一", "Monday", "Lunes"},
        {"序号", "No.", "#"},
        {"WIFI", "WIFI", "WIFI"},
        {"串口测试", "Serial test", "Prueba de Puerto serie"},
        {"用户名", "Username", "Nombre de usuario"},
        {"密  码", "Password", "Contraseña"},
        {"密 码", "", "Contraseña"},
        {"连接中...", "Connect..", ""},
        {"连接中", "Connecting", "Está abierto"},
        {"刷新", "Refresh", "Actualizar"},
        {"确认忘记该WIFI吗？", "Forget this WIFI?", "¿Olvidar esta WIFI?"},
    };
    for (const auto& r : rows) {
        for (const auto& lang : {std::make_pair("en_US", r.en), std::make_pair("es_ES", r.es)}) {
            // The same manager serves all languages in turn. It must follow the runtime's current
            // language at each getTag(), not the one in force when it was constructed.
            rt.language = lang.first;
            EXPECT_EQ(lm.getTag(marker(r.key)), lang.second.empty() ? r.key : lang.second)
                << r.key << " " << lang.first;
        }
        // Chinese is the language of the keys themselves, so the bare key is expected.
        rt.language = "zh_CN";
        EXPECT_EQ(lm.getTag(marker(r.key)), r.key);
    }
    // A system text without a row stays Chinese.
    rt.language = "en_US";
    EXPECT_EQ(lm.getTag(marker("没有译文的文字")), "没有译文的文字");
}

TEST_F(BuiltinReadings, ProjectRowBeatsBothBuiltinRows) {
    // "刷新" is chosen because its English reading is stored twice in the table: the project's row
    // has to win over the early and the late one.
    zel_test::makeLanguageDb({"INSERT INTO S_I18N VALUES('en_US', '刷新', 'Reload', '')"});
    zel::LanguageMgrBase lm(&rt);
    rt.language = "en_US";
    EXPECT_EQ(lm.getTag(marker("刷新")), "Reload");
    // The project's row replaces only its own key; other texts keep their built-in reading.
    EXPECT_EQ(lm.getTag(marker("关闭")), "Close");
}
