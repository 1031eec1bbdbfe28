#pragma once
// Expressions that are small but ask the evaluator for much work, as a
// project file from elsewhere may hold them, each with what refuses it.
// Before the evaluator had a bound on work, each held the shared database
// connection for seconds to minutes. Shared by the tests and the benchmark.
#include <string>
#include <utility>
#include <vector>

namespace zel_test {

struct HeavyExpression {
    HeavyExpression(const char* n, std::string t, const char* r) : name(n), text(std::move(t)), refusal(r) {}
    HeavyExpression(const char* n, std::string t, const char* r, std::string v)
        : name(n), text(std::move(t)), refusal(r), condition(true), value(std::move(v)) {}
    const char* name;
    std::string text;
    const char* refusal;  // a part of the WARN line that refuses it (or the bound on time, if slow)
    bool condition = false;  // a condition ("?" the value) of `value`, else an expression
    std::string value;
};

// The sum of `count` copies of `term`, as a balanced tree, within the
// depth of nesting the parser takes.
inline std::string sumOf(const std::string& term, int count) {
    if (count <= 1) return count == 1 ? term : "0";
    return "(" + sumOf(term, count / 2) + "+" + sumOf(term, count - count / 2) + ")";
}

inline std::vector<HeavyExpression> heavyExpressions() {
    const std::string v = "(VALUES(1),(2),(3),(4),(5),(6),(7),(8),(9),(10))";
    const std::string mega = "printf('%.*c',1000000,'a')";
    const std::string half = "printf('%.*c',500000,'a')||'b'";
    const std::string printfs = sumOf("length(printf('%.*c',999999,'x'))", 1000);
    std::string searches = "0", replaces = "0";
    for (int i = 0; i < 5; ++i) {
        searches += "+instr(" + mega + "," + half + ")";
        replaces += "+length(replace(" + mega + "," + half + ",'x'))";
    }
    // A condition that puts a 1 MB value into 2,000 quoted texts.
    const std::string reads = sumOf("length('?')", 2000);
    const char* work = "too much work";
    return {
        {"condition reading a 1 MB value 2,000 times", reads, work, std::string(1000000, 'v')},
        {"join of 100,000 rows",
         "(SELECT max(length(printf('%.*c',200000+a.column1-a.column1,'x'))) FROM " + v + " a, " + v + " b, " + v +
             " c, " + v + " d, " + v + " e)",
         "not authorized"},
        {"1,000 printf calls", printfs, work},
        {"LIKE, long pattern", mega + " LIKE '%'||printf('%.*c',40000,'a')||'b'", work},
        {"GLOB, long class pattern", mega + " GLOB '*'||replace(printf('%.*c',15000,'x'),'x','[a]')||'b'", work},
        {"rtrim, long set", "length(rtrim(printf('%.*c',200000,'a'),printf('%.*c',80000,'b')||'a'))", work},
        {"instr, long needle", searches, work},
        {"replace, long pattern", replaces, work},
    };
}

}  // namespace zel_test
