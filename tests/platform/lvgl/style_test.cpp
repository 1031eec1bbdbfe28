/*
 * Exercises the LVGL style API through its typed and generic setters and getters, and compares
 * what is read back with fixed values or with values read from the theme. ZEL_LV_STYLE_PROPS is
 * expanded twice, once into per-property round-trip functions and once into a list of ids, so a
 * new row there gains both checks. The other tests mostly walk small case tables: build an object,
 * apply local or shared styles, change its state, then read properties. The fixture owns the
 * heap-allocated shared styles and frees them only after the base tear-down, because objects refer
 * to styles by pointer.
 */
#include "platform/lvgl/LvFixture.h"

#include <cstring>
#include <functional>
#include <map>

using namespace zel::lvtest;

namespace {

// Sets all 32 bits as given, including the alpha byte, whereas colours made with lv_color_hex read
// back with alpha 0xFF in these tests.
lv_color_t word(uint32_t w) {
    lv_color_t c;
    c.full = w;
    return c;
}

// Comparable bits of any property value type.
template <typename T>
int64_t bits(T v) {
    // Branches not taken are discarded at compile time, so v.full is compiled only for colours and
    // the pointer cast only for pointers. Signed values keep their sign when widened: a coordinate
    // of -7 stays -7.
    if constexpr (std::is_same_v<T, lv_color_t>)
        return v.full;
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(v));
    else
        return static_cast<int64_t>(v);
}

const int g_marker = 0;  // an address for pointer rows
const void* const kPtr = &g_marker;

// Picks sample values by type, first match wins. The final branch serves the remaining types, such
// as enums, where 2 and 3 are cast to T.
template <typename T>
std::vector<T> samples() {
    // Zero among the opacities checks that an explicit 0 is stored. The percentage and
    // LV_SIZE_CONTENT are specially encoded coordinates, which the getters must return as encoded
    // and not resolve to pixels.
    if constexpr (std::is_same_v<T, lv_color_t>)
        return {word(0x80123456u), word(0x00FFFFFFu)};  // the alpha byte comes back as stored
    else if constexpr (std::is_pointer_v<T>)
        return {static_cast<T>(kPtr)};
    else if constexpr (std::is_same_v<T, bool>)
        return {true};
    else if constexpr (std::is_same_v<T, lv_coord_t>)
        return {-7, LV_PCT(50), LV_SIZE_CONTENT, 4321};
    else if constexpr (std::is_same_v<T, lv_opa_t>)
        return {0, 128, 255};
    else if constexpr (std::is_same_v<T, uint32_t>)
        return {123456u};
    else
        return {static_cast<T>(2), static_cast<T>(3)};
}

// Every row has its own value type, so the typed code sits behind a std::function and rows of
// different types fit in one array.
struct RoundTrip {
    const char* name;
    // Sets every sample through the local setter and through a shared style
    // on fresh objects; returns the mismatches.
    std::function<std::vector<std::string>(lv_obj_t* parent)> run;
};

// Only name and ctype are used from each table row. The loop copies each sample by value, which
// also makes it work for bool, where std::vector<bool> yields proxies. Object b must be deleted
// before the style is reset, since it points at s, a local variable that ends with the iteration.
// A failing sample adds "local" or "shared", so the result tells which route lost the value.
#define ZEL_TEST_ROW(name, ID, num, kind, ctype, def, inh, lay, ext)                                            \
    RoundTrip{#name, [](lv_obj_t* parent) {                                                                \
                  typedef ctype T;                                                                         \
                  std::vector<std::string> bad;                                                            \
                  for (T v : samples<T>()) {                                                               \
                      lv_obj_t* a = lv_obj_create(parent);                                                 \
                      lv_obj_set_style_##name(a, v, 0);                                                    \
                      if (bits(lv_obj_get_style_##name(a, 0)) != bits(v)) bad.push_back("local");          \
                      lv_style_t s;                                                                        \
                      lv_style_init(&s);                                                                   \
                      lv_style_set_##name(&s, v);                                                          \
                      lv_obj_t* b = lv_obj_create(parent);                                                 \
                      lv_obj_add_style(b, &s, 0);                                                          \
                      if (bits(lv_obj_get_style_##name(b, 0)) != bits(v)) bad.push_back("shared");         \
                      lv_obj_del(b);                                                                       \
                      lv_style_reset(&s);                                                                  \
                      lv_obj_del(a);                                                                       \
                  }                                                                                        \
                  return bad;                                                                              \
              }},

const RoundTrip kRoundTrips[] = {ZEL_LV_STYLE_PROPS(ZEL_TEST_ROW)};

struct PropId {
    const char* name;
    lv_style_prop_t id;
};
// Pastes the row's ID onto LV_STYLE_ to get the id that the generic getter takes; the name is kept
// for failure messages.
#define ZEL_TEST_ID(name, ID, num, kind, ctype, def, inh, lay, ext) PropId{#name, LV_STYLE_##ID},
const PropId kIds[] = {ZEL_LV_STYLE_PROPS(ZEL_TEST_ID)};

// Fixture for all tests below. The helpers are public because case lambdas call them through a
// plain Style pointer, and C++ refuses protected access through a base pointer from a derived test
// class.
class Style : public LvTest {
protected:
    void TearDown() override {
        // The refresh switch is global to the library, so it is turned back on here in case a test
        // ends while it is off.
        lv_obj_enable_style_refresh(true);
        LvTest::TearDown();
        // This must follow the base tear-down: an object that still exists until then may refer to
        // these styles.
        for (auto* s : owned) lv_style_reset(s);
        for (auto* s : owned) delete s;
    }
public:
    // Returns an empty, initialised style that the fixture owns, so a test must not delete it. The
    // vector holds pointers, so its growth does not move styles already attached to objects.
    lv_style_t* style() {
        owned.push_back(new lv_style_t);
        lv_style_init(owned.back());
        return owned.back();
    }
    // A style that sets bg_opa and nothing else, which makes the value read back show which style
    // won.
    lv_style_t* opaStyle(lv_opa_t v) {
        lv_style_t* s = style();
        lv_style_set_bg_opa(s, v);
        return s;
    }
    // An object without any style, under a screen without any: only
    // defaults remain.
    lv_obj_t* bare() {
        // The screen is stripped as well because text colour and font are inherited, and its theme
        // values would otherwise show through the object. The object itself can be stripped only
        // after creation, which is when the theme adds its styles.
        lv_obj_remove_style(scr, nullptr, LV_PART_ANY | LV_STATE_ANY);
        lv_obj_t* o = lv_obj_create(scr);
        lv_obj_remove_style(o, nullptr, LV_PART_ANY | LV_STATE_ANY);
        return o;
    }
    std::vector<lv_style_t*> owned;
};

// Reports just the first mismatch of a row, with the property's name, and goes on to the remaining
// rows.
TEST_F(Style, EveryRowRoundTripsLocallyAndThroughASharedStyle) {
    for (const auto& row : kRoundTrips) {
        auto bad = row.run(scr);
        EXPECT_TRUE(bad.empty()) << row.name << ": " << (bad.empty() ? "" : bad.front());
    }
    // A valid property must not log anything on the way in or out, so one stray warning in any row
    // fails the test.
    EXPECT_EQ(warnings(), 0u);
}

// Ids absent from the map are expected to read as zero or a null pointer, so a new property with
// another default needs an entry here.
TEST_F(Style, UnsetRowsReturnTheirDefaults) {
    lv_obj_t* o = bare();
    // The rows that do not default to zero.
    const std::map<lv_style_prop_t, int64_t> nonZero = {
        {LV_STYLE_WIDTH, 100}, {LV_STYLE_HEIGHT, 100},  // the plain object's class size
        {LV_STYLE_MAX_WIDTH, LV_COORD_MAX}, {LV_STYLE_MAX_HEIGHT, LV_COORD_MAX},
        {LV_STYLE_TRANSFORM_ZOOM, 256}, {LV_STYLE_BG_COLOR, 0xFFFFFFFF}, {LV_STYLE_BG_GRAD_COLOR, 0xFF000000},
        {LV_STYLE_BG_GRAD_STOP, 255}, {LV_STYLE_BG_IMG_OPA, 255}, {LV_STYLE_BG_IMG_RECOLOR, 0xFF000000},
        {LV_STYLE_BORDER_COLOR, 0xFF000000}, {LV_STYLE_BORDER_OPA, 255}, {LV_STYLE_BORDER_SIDE, LV_BORDER_SIDE_FULL},
        {LV_STYLE_OUTLINE_COLOR, 0xFF000000}, {LV_STYLE_OUTLINE_OPA, 255}, {LV_STYLE_SHADOW_COLOR, 0xFF000000},
        {LV_STYLE_SHADOW_OPA, 255}, {LV_STYLE_IMG_OPA, 255}, {LV_STYLE_IMG_RECOLOR, 0xFF000000},
        {LV_STYLE_LINE_COLOR, 0xFF000000}, {LV_STYLE_LINE_OPA, 255}, {LV_STYLE_ARC_COLOR, 0xFF000000},
        {LV_STYLE_ARC_OPA, 255}, {LV_STYLE_TEXT_COLOR, 0xFF000000}, {LV_STYLE_TEXT_OPA, 255},
        {LV_STYLE_TEXT_FONT, bits(LV_FONT_DEFAULT)}, {LV_STYLE_OPA, 255},
    };
    for (const auto& p : kIds) {
        lv_style_value_t v = lv_obj_get_style_prop(o, LV_PART_MAIN, p.id);
        auto it = nonZero.find(p.id);
        int64_t want = it == nonZero.end() ? 0 : it->second;
        // Chooses the union member that holds the value. Pointer properties are named one by one;
        // a colour is recognised by an expected top byte of 0xFF; the rest are numbers. So
        // 0xFF000000 is read through v.color, since the signed v.num would turn it negative and
        // miss the unsigned value in the map, while an opacity of 255 has a zero top byte and is
        // read through v.num.
        int64_t got = p.id == LV_STYLE_TEXT_FONT || p.id == LV_STYLE_BG_IMG_SRC || p.id == LV_STYLE_ARC_IMG_SRC ||
                              p.id == LV_STYLE_COLOR_FILTER_DSC
                          ? bits(v.ptr)
                          : (it != nonZero.end() && (want & 0xFF000000) == 0xFF000000 ? bits(v.color) : v.num);
        EXPECT_EQ(got, want) << p.name;
    }
    // The typed getters must agree with the generic one, here for a colour and a pointer default.
    EXPECT_EQ(lv_obj_get_style_bg_color(o, 0).full, 0xFFFFFFFFu);
    EXPECT_EQ(lv_obj_get_style_text_font(o, 0), LV_FONT_DEFAULT);
}

// Each case reads bg_opa on a fresh object, so the number returned identifies the winning rule.
TEST_F(Style, PrecedenceOverStatesLocalSharedAndTheme) {
    struct Case {
        const char* name;
        std::function<void(Style*, lv_obj_t*)> setup;
        // Added after setup has run, so the getter has to choose by the state at the time of
        // reading.
        lv_state_t state;
        // Passed to the getter, which takes the state from the object itself. That is why the last
        // case, with a state in this place, finds no value and expects 0.
        uint32_t part;
        int expected;
    };
    const Case cases[] = {
        {"later-added style wins",
         [](Style* t, lv_obj_t* o) {
             // Both styles have the same selector, so only the order of adding differs and the
             // second, 20, wins.
             lv_obj_add_style(o, t->opaStyle(10), 0);
             lv_obj_add_style(o, t->opaStyle(20), 0);
         },
         LV_STATE_DEFAULT, LV_PART_MAIN, 20},
        {"local beats shared at an equal state, whatever the order",
         [](Style* t, lv_obj_t* o) {
             // The shared style comes later and would win by order alone, but the local 30 holds.
             lv_obj_set_style_bg_opa(o, 30, 0);
             lv_obj_add_style(o, t->opaStyle(10), 0);
         },
         LV_STATE_DEFAULT, LV_PART_MAIN, 30},
        {"pressed beats checked",
         [](Style* t, lv_obj_t* o) {
             // State is weighed before origin: the shared 40 for pressed beats the local 50 for
             // checked, though local values win at an equal state.
             lv_obj_add_style(o, t->opaStyle(40), LV_STATE_PRESSED);
             lv_obj_set_style_bg_opa(o, 50, LV_STATE_CHECKED);
         },
         LV_STATE_PRESSED | LV_STATE_CHECKED, LV_PART_MAIN, 40},
        {"disabled beats all",
         [](Style* t, lv_obj_t* o) {
             lv_obj_set_style_bg_opa(o, 40, LV_STATE_PRESSED);
             lv_obj_set_style_bg_opa(o, 50, LV_STATE_CHECKED);
             // All three states are active at once, and the disabled value wins even though it is
             // the only shared one.
             lv_obj_add_style(o, t->opaStyle(60), LV_STATE_DISABLED);
         },
         LV_STATE_DISABLED | LV_STATE_PRESSED | LV_STATE_CHECKED, LV_PART_MAIN, 60},
        {"a combined state applies only with all its bits",
         [](Style*, lv_obj_t* o) {
             // The object is only pressed, so the value for pressed plus checked does not match
             // and the default-state 5 is read.
             lv_obj_set_style_bg_opa(o, 70, LV_STATE_PRESSED | LV_STATE_CHECKED);
             lv_obj_set_style_bg_opa(o, 5, 0);
         },
         LV_STATE_PRESSED, LV_PART_MAIN, 5},
        {"a shared style beats the theme", [](Style* t, lv_obj_t* o) { lv_obj_add_style(o, t->opaStyle(0), 0); },
         LV_STATE_DEFAULT, LV_PART_MAIN, 0},
        {"an indicator value does not reach main",
         [](Style*, lv_obj_t* o) {
             // Removes the theme's values first, so that main falls back to the default 0 and a
             // leaked 77 would be seen.
             lv_obj_remove_style(o, nullptr, LV_PART_ANY | LV_STATE_ANY);
             lv_obj_set_style_bg_opa(o, 77, LV_PART_INDICATOR);
         },
         LV_STATE_DEFAULT, LV_PART_MAIN, 0},
        {"an indicator value reaches the indicator",
         [](Style*, lv_obj_t* o) { lv_obj_set_style_bg_opa(o, 77, LV_PART_INDICATOR); }, LV_STATE_DEFAULT,
         LV_PART_INDICATOR, 77},
        {"a state passed as part matches nothing",
         [](Style*, lv_obj_t* o) { lv_obj_set_style_bg_opa(o, 90, LV_STATE_PRESSED); }, LV_STATE_PRESSED,
         LV_STATE_PRESSED, 0},
    };
    for (const auto& tc : cases) {
        lv_obj_t* o = lv_obj_create(scr);
        tc.setup(this, o);
        lv_obj_add_state(o, tc.state);
        EXPECT_EQ(lv_obj_get_style_bg_opa(o, tc.part), tc.expected) << tc.name;
        lv_obj_del(o);
    }
}

TEST_F(Style, ListButtonPressedLookSurvivesTheAnyStateValue) {
    lv_obj_t* o = lv_obj_create(scr);
    // The selector 0xFFFF has all state bits set. As a combined state needs every one of its bits,
    // a merely pressed object does not match it, and the 128 set next stays visible.
    for (lv_style_selector_t sel : {0u, 4u, 0xFFFFu}) lv_obj_set_style_bg_opa(o, 0, sel);
    lv_obj_set_style_bg_opa(o, 128, LV_STATE_PRESSED);
    const struct {
        lv_state_t state;
        int opa;
    } cases[] = {{LV_STATE_DEFAULT, 0}, {LV_STATE_FOCUS_KEY, 0}, {LV_STATE_PRESSED, 128}};
    for (const auto& tc : cases) {
        // Clears the previous case's state, since states accumulate and the cases are meant to be
        // read one at a time.
        lv_obj_clear_state(o, LV_STATE_ANY);
        lv_obj_add_state(o, tc.state);
        EXPECT_EQ(lv_obj_get_style_bg_opa(o, 0), tc.opa) << tc.state;
    }
}

// A value for a matching specific state outranks a default-state value even when the first comes
// from the theme and the second is local. Once a local value exists for the same state, it wins
// over the theme.
TEST_F(Style, ThemeStateStylesBeatLocalDefaultValues) {
    lv_obj_t* o = lv_obj_create(scr);
    lv_obj_set_style_bg_color(o, lv_color_hex(0x112233), 0);
    lv_color_t themed = lv_obj_get_style_bg_color(o, 0);
    EXPECT_EQ(themed.full, 0xFF112233u);
    lv_obj_add_state(o, LV_STATE_PRESSED);
    EXPECT_NE(lv_obj_get_style_bg_color(o, 0).full, 0xFF112233u);  // the theme's pressed look
    lv_obj_set_style_bg_color(o, lv_color_hex(0x445566), LV_STATE_PRESSED);
    EXPECT_EQ(lv_obj_get_style_bg_color(o, 0).full, 0xFF445566u);
}

TEST_F(Style, InheritedPropertiesComeFromTheAncestors) {
    const int fontA = 0, fontB = 0;
    // The two ints supply distinct addresses and nothing more. No text may be measured or drawn
    // with these pointers, since there is no font behind them.
    auto* f1 = reinterpret_cast<const lv_font_t*>(&fontA);
    auto* f2 = reinterpret_cast<const lv_font_t*>(&fontB);
    lv_obj_t* grand = lv_obj_create(scr);
    lv_obj_t* parent = lv_obj_create(grand);
    lv_obj_t* child = lv_obj_create(parent);
    lv_obj_set_style_text_color(grand, lv_color_hex(0x0000FF), 0);
    lv_obj_set_style_text_font(grand, f1, 0);
    lv_obj_set_style_bg_color(grand, lv_color_hex(0x00FF00), 0);
    // Applies only while the parent is pressed, so the child's first read skips it and finds the
    // grandparent's blue.
    lv_obj_set_style_text_color(parent, lv_color_hex(0xFF0000), LV_STATE_PRESSED);
    lv_obj_set_style_text_font(parent, f2, 0);

    EXPECT_EQ(lv_obj_get_style_text_color(child, 0).full, 0xFF0000FFu) << "from the grandparent";
    EXPECT_EQ(lv_obj_get_style_text_font(child, 0), f2) << "from the parent";
    EXPECT_NE(lv_obj_get_style_bg_color(child, 0).full, 0xFF00FF00u) << "bg_color is not inherited";
    // The lookup uses each ancestor's own state: pressing the parent turns the child's text red
    // although the child is not pressed.
    lv_obj_add_state(parent, LV_STATE_PRESSED);
    EXPECT_EQ(lv_obj_get_style_text_color(child, 0).full, 0xFFFF0000u) << "the pressed parent's colour";
    lv_obj_clear_state(parent, LV_STATE_PRESSED);
    EXPECT_EQ(lv_obj_get_style_text_color(child, 0).full, 0xFF0000FFu);

    // A part without its own value takes its object's main part first.
    lv_obj_set_style_text_color(child, lv_color_hex(0x123456), 0);
    EXPECT_EQ(lv_obj_get_style_text_color(child, LV_PART_INDICATOR).full, 0xFF123456u);
    // The parent has no text colour for its default state, so the search goes from its indicator
    // to its main part and on to the grandparent.
    EXPECT_EQ(lv_obj_get_style_text_color(parent, LV_PART_INDICATOR).full, 0xFF0000FFu);
    // Nothing anywhere: the screen's theme value, then the default.
    lv_obj_t* other = lv_obj_create(scr);
    EXPECT_EQ(lv_obj_get_style_text_font(other, 0), LV_FONT_DEFAULT);
}

// Shows that a removal matches on both selector and style pointer, and that a null pointer matches
// every style, local ones included.
TEST_F(Style, RemovalBySelectorAndStyle) {
    struct Case {
        const char* name;
        lv_style_selector_t remove;
        bool onlyShared;  // remove only the shared indicator style
        // Expected bg_opa of the indicator in default state, the indicator when checked, and the
        // main part after the removal.
        int indicatorDefault, indicatorChecked, mainOpa;
    };
    // Set-up per case: shared indicator bg_opa 10 and local indicator
    // border_opa 20 (default state), local indicator bg_opa 30 (checked),
    // local main bg_opa 40.
    const Case cases[] = {
        {"NULL, indicator default", LV_PART_INDICATOR, false, 0, 30, 40},
        {"the shared style only", LV_PART_INDICATOR, true, 0, 30, 40},
        {"NULL, indicator any state", LV_PART_INDICATOR | LV_STATE_ANY, false, 0, 0, 40},
        {"NULL, any part default", LV_PART_ANY, false, 0, 30, 0},
    };
    for (const auto& tc : cases) {
        lv_obj_t* o = lv_obj_create(scr);
        lv_style_t* s = opaStyle(10);
        lv_obj_add_style(o, s, LV_PART_INDICATOR);
        lv_obj_set_style_border_opa(o, 20, LV_PART_INDICATOR);
        lv_obj_set_style_bg_opa(o, 30, LV_PART_INDICATOR | LV_STATE_CHECKED);
        lv_obj_set_style_bg_opa(o, 40, 0);
        // With the indicator's default selector, null drops the shared 10 and the local border 20
        // but keeps the checked 30. Widening the state to LV_STATE_ANY drops the 30 too. Widening
        // the part instead clears main, including its theme style, so it reads 0.
        lv_obj_remove_style(o, tc.onlyShared ? s : nullptr, tc.remove);
        EXPECT_EQ(lv_obj_get_style_bg_opa(o, LV_PART_INDICATOR), tc.indicatorDefault) << tc.name;
        // 255 is the default of border_opa, read once the local 20 is gone; naming the shared
        // style leaves the 20 in place.
        EXPECT_EQ(lv_obj_get_style_border_opa(o, LV_PART_INDICATOR), tc.onlyShared ? 20 : 255) << tc.name;
        EXPECT_EQ(lv_obj_get_style_bg_opa(o, 0), tc.mainOpa) << tc.name;
        // Added only after the default-state reads, because the checked value would otherwise hide
        // them.
        lv_obj_add_state(o, LV_STATE_CHECKED);
        EXPECT_EQ(lv_obj_get_style_bg_opa(o, LV_PART_INDICATOR), tc.indicatorChecked) << tc.name;
        lv_obj_del(o);
    }
}

// The two shared styles set different properties, so the loss of one can be told from the loss of
// the other.
TEST_F(Style, RemovingOneSharedStyleKeepsTheOthers) {
    lv_obj_t* o = lv_obj_create(scr);
    lv_style_t* a = opaStyle(10);
    lv_style_t* b = style();
    lv_style_set_radius(b, 9);
    lv_obj_add_style(o, a, 0);
    lv_obj_add_style(o, b, 0);
    lv_obj_set_style_border_width(o, 3, 0);
    lv_obj_remove_style(o, a, 0);
    // The theme's value shows again here, so the test only rules out the removed 10.
    EXPECT_NE(lv_obj_get_style_bg_opa(o, 0), 10);
    EXPECT_EQ(lv_obj_get_style_radius(o, 0), 9);
    EXPECT_EQ(lv_obj_get_style_border_width(o, 0), 3);
}

TEST_F(Style, ThemeStylesAreRemovableLikeAnyOther) {
    lv_obj_t* o = lv_obj_create(scr);
    // Without a visible scrollbar to begin with, the zero expected after the removal would prove
    // nothing.
    ASSERT_GT(lv_obj_get_style_bg_opa(o, LV_PART_SCROLLBAR), 0);
    lv_obj_remove_style(o, nullptr, LV_PART_SCROLLBAR);
    EXPECT_EQ(lv_obj_get_style_bg_opa(o, LV_PART_SCROLLBAR), 0);
    // Selector 0 means main part in default state only, which is why the theme's focus outline is
    // still there below.
    lv_obj_remove_style(o, nullptr, 0);
    EXPECT_EQ(lv_obj_get_style_bg_opa(o, 0), 0);
    EXPECT_EQ(lv_obj_get_style_pad_top(o, 0), 0);
    lv_obj_add_state(o, LV_STATE_FOCUS_KEY);
    EXPECT_GT(lv_obj_get_style_outline_width(o, 0), 0) << "other states keep their theme look";
}

TEST_F(Style, LocalPresenceTellsThemeValuesFromLocalOnes) {
    lv_obj_t* o = lv_obj_create(scr);
    lv_coord_t themed = lv_obj_get_style_pad_top(o, 0);
    ASSERT_GT(themed, 0);
    lv_style_value_t v;
    // A marker that shows the output is left untouched when no local value is found.
    v.num = -1;
    EXPECT_EQ(lv_obj_get_local_style_prop(o, LV_STYLE_PAD_TOP, &v, 0), LV_RES_INV);
    EXPECT_EQ(v.num, -1);
    // An offset from the theme's padding, so the local value cannot be mistaken for the themed
    // one.
    lv_obj_set_style_pad_top(o, themed + 3, 0);
    EXPECT_EQ(lv_obj_get_local_style_prop(o, LV_STYLE_PAD_TOP, &v, 0), LV_RES_OK);
    EXPECT_EQ(v.num, themed + 3);
    // The value set above belongs to the default state; the query matches the selector exactly and
    // does not fall back to it. A null output is accepted when only presence matters.
    EXPECT_EQ(lv_obj_get_local_style_prop(o, LV_STYLE_PAD_TOP, nullptr, LV_STATE_PRESSED), LV_RES_INV);
    // The generic setter and getter reach the same store.
    v.num = 42;
    lv_obj_set_local_style_prop(o, LV_STYLE_PAD_TOP, v, LV_STATE_PRESSED);
    lv_obj_add_state(o, LV_STATE_PRESSED);
    EXPECT_EQ(lv_obj_get_style_prop(o, 0, LV_STYLE_PAD_TOP).num, 42);
}

// Global because the event callback is a plain function. A test has to zero it before counting.
int g_styleChanged = 0;
void countStyleChanged(lv_event_t*) { ++g_styleChanged; }

TEST_F(Style, StateDependentGeometryFollowsWithoutALayoutCall) {
    lv_obj_t* o = lv_obj_create(scr);
    lv_obj_set_width(o, 100);
    lv_style_t* wide = style();
    lv_style_set_width(wide, 120);
    lv_obj_add_style(o, wide, LV_STATE_PRESSED);
    // Sizes are read straight after each change, with no lv_obj_update_layout between, so a size
    // left for a later layout pass would fail here.
    EXPECT_EQ(lv_obj_get_width(o), 100);
    lv_obj_add_state(o, LV_STATE_PRESSED);
    // The shared 120 for pressed beats the local default-state 100, by the same precedence as
    // other properties.
    EXPECT_EQ(lv_obj_get_width(o), 120);
    lv_obj_clear_state(o, LV_STATE_PRESSED);
    EXPECT_EQ(lv_obj_get_width(o), 100);
    // A theme padding change moves the children too.
    lv_obj_t* c = lv_obj_create(o);
    lv_coord_t x = lv_obj_get_x(c);
    lv_area_t before, after;
    lv_obj_get_coords(c, &before);
    // Five more than the current padding, only when checked. The child's absolute x1 must move by
    // 5, while lv_obj_get_x, which is relative to the parent's content area, must stay the same.
    lv_obj_set_style_pad_left(o, lv_obj_get_style_pad_left(o, 0) + 5, LV_STATE_CHECKED);
    lv_obj_add_state(o, LV_STATE_CHECKED);
    lv_obj_get_coords(c, &after);
    EXPECT_EQ(after.x1, before.x1 + 5);
    EXPECT_EQ(lv_obj_get_x(c), x);
}

TEST_F(Style, StyleChangedEventAndTheRefreshSwitch) {
    lv_obj_t* parent = lv_obj_create(scr);
    lv_obj_t* o = lv_obj_create(parent);
    lv_obj_t* child = lv_obj_create(o);
    lv_obj_add_event_cb(o, countStyleChanged, LV_EVENT_STYLE_CHANGED, nullptr);
    lv_style_t* s = opaStyle(9);
    // The cases run in order on the same objects and build on each other: the removal needs the
    // style added before it, and the repeated state needs the earlier press.
    const struct {
        const char* name;
        std::function<void()> act;
        int events;
    } cases[] = {
        {"local set", [&] { lv_obj_set_style_bg_opa(o, 3, 0); }, 1},
        {"add", [&] { lv_obj_add_style(o, s, 0); }, 1},
        {"remove", [&] { lv_obj_remove_style(o, s, 0); }, 1},
        {"state change touching a style", [&] { lv_obj_add_state(o, LV_STATE_PRESSED); }, 1},
        {"state change touching nothing", [&] { lv_obj_add_state(o, LV_STATE_SCROLLED); }, 0},
        {"same state again", [&] { lv_obj_add_state(o, LV_STATE_PRESSED); }, 0},
        {"an inherited value on the parent", [&] { lv_obj_set_style_text_color(parent, lv_color_hex(1), 0); }, 1},
        {"a non-inherited value on a child", [&] { lv_obj_set_style_bg_opa(child, 1, 0); }, 0},
    };
    // The second pass repeats the same actions with refresh off, where none of them may send an
    // event.
    for (bool refresh : {true, false}) {
        lv_obj_enable_style_refresh(refresh);
        for (const auto& tc : cases) {
            g_styleChanged = 0;
            tc.act();
            EXPECT_EQ(g_styleChanged, refresh ? tc.events : 0) << tc.name << (refresh ? "" : " (refresh off)");
        }
        // Without this, the object would enter the second pass already pressed and scrolled, and
        // the state cases would change nothing.
        lv_obj_clear_state(o, LV_STATE_ANY);
    }
    // Refresh off: values and geometry stay exact.
    lv_obj_set_size(o, 80, 60);
    lv_obj_set_style_pad_top(o, 7, LV_STATE_CHECKED);
    lv_obj_add_state(o, LV_STATE_CHECKED);
    EXPECT_EQ(g_styleChanged, 0);
    EXPECT_EQ(lv_obj_get_width(o), 80);
    EXPECT_EQ(lv_obj_get_style_pad_top(o, 0), 7);
    // The 7 comes from the checked state's padding, so content height is 60 less 7, the bottom
    // padding and two borders.
    EXPECT_EQ(lv_obj_get_content_height(o), 60 - 7 - lv_obj_get_style_pad_bottom(o, 0) -
                                                2 * lv_obj_get_style_border_width(o, 0));
    lv_obj_enable_style_refresh(true);
    lv_obj_set_height(o, 70);
    // The counter was 0 before, so turning refresh on sends nothing by itself and the new height
    // sends exactly one event.
    EXPECT_EQ(g_styleChanged, 1);
    EXPECT_EQ(lv_obj_get_height(o), 70);
}

// The opacity sets the strength: 0 leaves the colour alone and 255 gives black. The product is
// computed as int, at most 255 * 255, so it cannot overflow the channel type, and the division
// truncates.
lv_color_t halve(const lv_color_filter_dsc_t*, lv_color_t c, lv_opa_t opa) {
    // Darkens towards black by opa/255.
    auto mix = [opa](uint8_t ch) { return static_cast<uint8_t>(ch * (255 - opa) / 255); };
    lv_color_t r = lv_color_make(mix(c.ch.red), mix(c.ch.green), mix(c.ch.blue));
    r.ch.alpha = c.ch.alpha;
    return r;
}

TEST_F(Style, RecolorThroughTheColourFilter) {
    static const lv_color_filter_dsc_t darken{halve, nullptr};
    // The base colour 0xC86432 is 200, 100, 50. At opacity 128 each channel is multiplied by 127
    // and divided by 255, giving 99, 49 and 24, which is 0x633118 with alpha unchanged.
    const struct {
        const char* name;
        const lv_color_filter_dsc_t* filter;
        lv_opa_t opa;
        uint32_t expected;
    } cases[] = {
        {"no filter", nullptr, 128, 0xFFC86432u},
        {"filter at opa 0", &darken, 0, 0xFFC86432u},
        {"darkening filter at opa 128", &darken, 128, 0xFF633118u},
    };
    for (const auto& tc : cases) {
        lv_obj_t* o = lv_obj_create(scr);
        lv_obj_set_style_bg_img_recolor(o, lv_color_hex(0xC86432), 0);
        // With no filter the property is left unset, so the opacity of 128 alone must not alter
        // the colour.
        if (tc.filter) lv_obj_set_style_color_filter_dsc(o, tc.filter, 0);
        lv_obj_set_style_color_filter_opa(o, tc.opa, 0);
        EXPECT_EQ(lv_obj_get_style_bg_img_recolor_filtered(o, 0).full, tc.expected) << tc.name;
        // The plain getter must still return the stored colour, as filtering happens on reading
        // and does not write back.
        EXPECT_EQ(lv_obj_get_style_bg_img_recolor(o, 0).full, 0xFFC86432u) << tc.name;
        lv_obj_del(o);
    }
}

TEST_F(Style, DefaultThemeLooks) {
    EXPECT_EQ(lv_obj_get_style_bg_opa(scr, 0), LV_OPA_COVER);
    EXPECT_EQ(lv_obj_get_style_text_font(scr, 0), LV_FONT_DEFAULT);
    // The top and system layers lie over the screen, so an opaque background there would hide it.
    for (lv_obj_t* layer : {lv_layer_top(), lv_layer_sys()}) EXPECT_EQ(lv_obj_get_style_bg_opa(layer, 0), 0);
    lv_obj_t* o = lv_obj_create(scr);
    EXPECT_EQ(lv_obj_get_style_bg_opa(o, 0), LV_OPA_COVER);
    EXPECT_GT(lv_obj_get_style_border_width(o, 0), 0);
    EXPECT_GT(lv_obj_get_style_radius(o, 0), 0);
    EXPECT_GT(lv_obj_get_style_pad_row(o, 0), 0);
    EXPECT_GT(lv_obj_get_style_pad_column(o, 0), 0);
    EXPECT_GT(lv_obj_get_style_bg_opa(o, LV_PART_SCROLLBAR), 0);
    lv_color_t normal = lv_obj_get_style_bg_color(o, 0);
    lv_obj_add_state(o, LV_STATE_PRESSED);
    EXPECT_NE(lv_obj_get_style_bg_color(o, 0).full, normal.full);
    EXPECT_EQ(lv_obj_get_style_outline_width(o, 0), 0);
    // Focus is added to the pressed state, not put in its place; the outline must come from focus,
    // since pressed alone gave none.
    lv_obj_add_state(o, LV_STATE_FOCUS_KEY);
    EXPECT_GT(lv_obj_get_style_outline_width(o, 0), 0);
    // Uses the same state as the theme's outline, because a default-state local value would lose
    // to it.
    lv_obj_set_style_outline_width(o, 0, LV_STATE_FOCUS_KEY);
    EXPECT_EQ(lv_obj_get_style_outline_width(o, 0), 0) << "a local value overrides the theme";
    // The content box takes the theme's border and padding.
    lv_obj_set_size(o, 200, 100);
    EXPECT_EQ(lv_obj_get_content_width(o), 200 - 2 * lv_obj_get_style_border_width(o, 0) -
                                               lv_obj_get_style_pad_left(o, 0) - lv_obj_get_style_pad_right(o, 0));
}

// Each call must log exactly one warning and return, so neither silence nor a second message from
// a nested call passes.
TEST_F(Style, BadInputIsLoggedNotFatal) {
    lv_obj_t* o = lv_obj_create(scr);
    lv_style_value_t v{};
    const std::function<void()> calls[] = {
        [] { lv_style_init(nullptr); },
        [] { lv_style_reset(nullptr); },
        [] { lv_style_set_bg_opa(nullptr, 1); },
        [] { lv_obj_set_style_bg_opa(nullptr, 1, 0); },
        [] { (void)lv_obj_get_style_bg_opa(nullptr, 0); },
        [o] { lv_obj_add_style(o, nullptr, 0); },
        [] { lv_obj_add_style(nullptr, nullptr, 0); },
        [] { lv_obj_remove_style(nullptr, nullptr, 0); },
        [v] { lv_obj_set_local_style_prop(nullptr, LV_STYLE_BG_OPA, v, 0); },
        [o, v] { lv_obj_set_local_style_prop(o, 250, v, 0); },
        [o] { (void)lv_obj_get_style_prop(o, 0, 250); },
        [] { (void)lv_obj_get_local_style_prop(nullptr, LV_STYLE_BG_OPA, nullptr, 0); },
        [] { (void)lv_obj_get_style_bg_img_recolor_filtered(nullptr, 0); },
    };
    for (const auto& call : calls) {
        // The counter accumulates over the test, so each call is measured against its own starting
        // value.
        size_t before = warnings();
        call();
        EXPECT_EQ(warnings(), before + 1);
    }
    // With no object, the getters return the property's default: 0 for the background opacity but
    // 255 for the overall one.
    EXPECT_EQ(lv_obj_get_style_bg_opa(nullptr, 0), 0);
    EXPECT_EQ(lv_obj_get_style_opa(nullptr, 0), 255) << "a NULL object reads the default";
}

}  // namespace
