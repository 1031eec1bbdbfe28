// test-labels: type arm
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "type/TTable.h"
#include "type/internal/TableCsv.h"
#include "type/internal/TableFill.h"
#include "util/Debug.h"
#include "util/KVUtil.h"

using namespace zel;
using zel::data::TTable;
using zel::data::internal::parseCsv;
using zel::data::internal::TableFill;

namespace {

using Texts = std::vector<std::string>;

// Tests call this between an operation and their checks, so that signals delivered through this
// thread's looper have reached the receiver before they are counted.
void pump() { ZelLooper::currentLooper()->exec(0); }

// Counts change signals and remembers their senders.
class Recv : public ZelObject {
public:
    // Pointers are stored for comparison only. The sender is null for an operation that was given
    // no widget, so it must not be dereferenced.
    void onChange(ZelObject* sender, IVariable* var) {
        senders.push_back(sender);
        vars.push_back(var);
    }
    // Both vectors grow together, so index i in each belongs to the same signal.
    std::vector<ZelObject*> senders;
    std::vector<IVariable*> vars;
};

// Records every text written into it.
class RecordingVar : public IVariable {
public:
    RecordingVar() : IVariable("cnt") {}
    // Logs the text without calling the base class, so repeated writes of the same count stay
    // visible as separate entries and their order is kept.
    void set(const std::string& text) override { writes.push_back(text); }
    Texts writes;
};

// Columns and rows as texts, for whole-table comparisons.
struct Snapshot {
    Texts names;
    std::vector<Texts> rows;
    // Compares texts only. An INT32 cell 5 and a text cell "5" count as equal, which is why tests
    // that care about cell types check getType() separately.
    bool operator==(const Snapshot& o) const { return names == o.names && rows == o.rows; }
};

Snapshot snap(TTable& t) {
    Snapshot s{t.getColumnNames(), {}};
    for (int r = 0; r < t.size(); ++r) s.rows.push_back(t.getRow(r));
    return s;
}

// A text table with the given names and rows, built without signals.
void fill(TTable& t, const Texts& names, const std::vector<Texts>& rows) {
    // Starting a fill replaces the old columns and rows, so this helper also works on a table that
    // already holds data. The fill ends when f goes out of scope at the closing brace.
    TableFill f(t, names);
    for (const Texts& r : rows) f.addRow(r);
}

class TableTest : public ::testing::Test {
protected:
    // Drains the looper on both sides of a test, so that work left queued by one test does not run
    // in the middle of the next.
    void SetUp() override { pump(); }
    void TearDown() override { pump(); }
};

}  // namespace

TEST_F(TableTest, NewTableIsEmpty) {
    TTable t("t", "", "");
    EXPECT_EQ(t.type(), 5);
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(t.getRecordCnt(), 0);
    EXPECT_EQ(t.getColumnCount(), 0);
    EXPECT_EQ(t.getSelectedIndex(), -1);
    EXPECT_TRUE(t.getNotifier());
    EXPECT_FALSE(t.isSavable());
    EXPECT_EQ(t.getValue(0, 0), "");
    EXPECT_EQ(t.hasColumn(""), -1);
    // The header line is written even with no columns: an empty line of names followed by its line
    // end.
    EXPECT_EQ(t.toStr(0), "\n");
}

// Every operation against the signal rules: how many signals, which sender,
// which record counts were written, with the notify bit on and off.
TEST_F(TableTest, SignalsAndRecordCountFollowTheNotifyBit) {
    // Stands for the control that changes the selection. It is only passed as the sender and is
    // not connected to anything.
    Recv widget;
    struct Case {
        const char* name;
        std::function<void(TTable&, Recv*)> op;
        int signalsOn;  // with the notify bit on
        // The exact texts expected in the bound count variable, in order. An empty list means the
        // operation must not touch the count, as with column edits and selection.
        Texts writesOn;
        // Zero for nearly every operation. Merge and copy still expect 1, because they turn
        // notification on themselves.
        int signalsOff;  // with it off
        // Has no effect where no signal is expected, since the sender check then has nothing to
        // loop over.
        bool senderIsWidget;
    };
    const Texts none;
    // The table starts with columns a, b and two rows.
    const std::vector<Case> cases = {
        {"addColumn", [](TTable& t, Recv*) { t.addColumn("c", "", 0); }, 1, none, 0, false},
        {"setColumn", [](TTable& t, Recv*) { t.setColumn(1, "x", "d"); }, 1, none, 0, false},
        {"setColumn outside", [](TTable& t, Recv*) { t.setColumn(2, "x", "d"); }, 0, none, 0, false},
        {"delColumn", [](TTable& t, Recv*) { EXPECT_TRUE(t.delColumn("a")); }, 1, none, 0, false},
        {"delColumn missing", [](TTable& t, Recv*) { EXPECT_FALSE(t.delColumn("z")); }, 0, none, 0, false},
        {"setValue", [](TTable& t, Recv*) { EXPECT_TRUE(t.setValue(1, 1, 5)); }, 1, none, 0, false},
        {"setValue outside", [](TTable& t, Recv*) { EXPECT_FALSE(t.setValue(2, 0, "v")); }, 0, none, 0, false},
        {"addRow texts", [](TTable& t, Recv*) { t.addRow(Texts{"1"}); }, 1, {"3"}, 0, false},
        {"addRow line", [](TTable& t, Recv*) { t.addRow("1;2", ";"); }, 1, {"3"}, 0, false},
        {"addRow variants", [](TTable& t, Recv*) { t.addRow(std::vector<Variant>{Variant(1)}); }, 1, {"3"}, 0,
         false},
        {"addRow pairs", [](TTable& t, Recv*) { t.addRow(std::vector<KV_Str_Str>{{"b", "2"}}); }, 1, {"3"}, 0,
         false},
        {"insertRow", [](TTable& t, Recv*) { EXPECT_TRUE(t.insertRow(1, Texts{"i"})); }, 1, {"3"}, 0, false},
        {"insertRow refused", [](TTable& t, Recv*) { EXPECT_FALSE(t.insertRow(2, Texts{"i"})); }, 0, none, 0,
         false},
        {"delRow", [](TTable& t, Recv*) { EXPECT_TRUE(t.delRow(0)); }, 1, {"1"}, 0, false},
        {"delRow refused", [](TTable& t, Recv*) { EXPECT_FALSE(t.delRow(2)); }, 0, none, 0, false},
        {"delAllRow", [](TTable& t, Recv*) { t.delAllRow(); }, 1, {"0"}, 0, false},
        {"delColumnAll", [](TTable& t, Recv*) { t.delColumnAll(); }, 1, {"0"}, 0, false},
        {"select", [](TTable& t, Recv* w) { t.setSelectedIndex(1, w); }, 1, none, 0, true},
        {"select unchanged",
         [](TTable& t, Recv* w) {
             // Selecting is not compared with the current index: choosing row 0 twice gives two
             // signals.
             t.setSelectedIndex(0, w);
             t.setSelectedIndex(0, w);
         },
         2, none, 0, true},
        {"select negative",
         [](TTable& t, Recv* w) {
             // Any negative index is meant to clear the selection: -5 is stored as -1 and still
             // signals once. An index equal to the row count, in contrast, is refused without a
             // signal.
             t.setSelectedIndex(-5, w);
             EXPECT_EQ(t.getSelectedIndex(), -1);
         },
         1, none, 0, true},
        {"select at size", [](TTable& t, Recv* w) { t.setSelectedIndex(2, w); }, 0, none, 0, false},
        // merge and copy switch notification on whatever it was before.
        {"merge",
         [](TTable& t, Recv*) {
             // Merge goes by column count, not by names: x, y fit onto a, b. Two rows plus two
             // give one signal and one count of "4", not one per added row.
             TTable o("o", "", "");
             fill(o, {"x", "y"}, {{"5", "6"}, {"7", "8"}});
             EXPECT_TRUE(t.merge(o));
         },
         1, {"4"}, 1, false},
        {"merge refused",
         [](TTable& t, Recv*) {
             // One column against two does not fit, so nothing is appended and no signal goes out.
             TTable o("o", "", "");
             fill(o, {"x"}, {{"5"}});
             EXPECT_FALSE(t.merge(o));
         },
         0, none, 0, false},
        {"copy",
         [](TTable& t, Recv*) {
             // Copy replaces the content instead of appending, so the count written is "1"
             // although the table held two rows.
             TTable o("o", "", "");
             fill(o, {"x"}, {{"5"}});
             t.copy(o);
         },
         1, {"1"}, 1, false},
        // Notification stays on: two columns, one row, two cells, the end.
        {"set", [](TTable& t, Recv*) { t.set("p,q\n1,2"); }, 6, {"1", "1"}, 0, false},
        {"set without header", [](TTable& t, Recv*) { t.set("\n"); }, 0, none, 0, false},
        {"fill", [](TTable& t, Recv*) { fill(t, {"x"}, {{"1"}, {"2"}}); }, 0, none, 0, false},
    };
    for (const bool notifyOn : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (notifyOn ? " / notify on" : " / notify off"));
            // A new table, count variable and receiver for each case and notify setting keep
            // earlier signals and edits out of the next count.
            TTable t("t", "", "");
            fill(t, {"a", "b"}, {{"1", "2"}, {"3", "4"}});
            RecordingVar cnt;
            t.bindRecordCnt(&cnt);
            ASSERT_EQ(cnt.writes, Texts{"2"});  // written at once on binding
            // Drops the "2" from binding, so that writesOn lists only what the operation itself
            // writes.
            cnt.writes.clear();
            // The bit is set before the receiver connects, so only the operation below can add to
            // its list.
            t.setNotifier(notifyOn);
            Recv recv;
            ASSERT_TRUE(t.changed.connect(&recv, &Recv::onChange));

            c.op(t, &widget);
            pump();

            const int expected = notifyOn ? c.signalsOn : c.signalsOff;
            ASSERT_EQ(static_cast<int>(recv.senders.size()), expected);
            for (std::size_t i = 0; i < recv.senders.size(); ++i) {
                EXPECT_EQ(recv.senders[i], c.senderIsWidget ? &widget : nullptr);
                EXPECT_EQ(recv.vars[i], &t);
            }
            // With the bit off, the count must stay unwritten for operations that are silent.
            // Merge and copy signal even then, and their writes are left unchecked in that
            // setting.
            if (notifyOn) {
                EXPECT_EQ(cnt.writes, c.writesOn);
            } else if (c.signalsOff == 0) {
                EXPECT_TRUE(cnt.writes.empty());
            }
        }
    }
}

TEST_F(TableTest, BindingWritesTheCountEvenWithNotificationOff) {
    TTable t("t", "", "");
    fill(t, {"a"}, {{"1"}, {"2"}, {"3"}});
    t.setNotifier(false);
    RecordingVar cnt;
    t.bindRecordCnt(&cnt);
    t.bindRecordCnt(nullptr);  // ignored: the first binding stays
    t.setNotifier(true);
    // Writes the count again although it has not changed. Together with the write at binding this
    // gives "3" twice; the null binding in between adds nothing and does not detach cnt.
    t.notify();
    EXPECT_EQ(cnt.writes, (Texts{"3", "3"}));
}

TEST_F(TableTest, RowsAreBuiltFromColumnTypesAndDefaults) {
    TTable t("t", "", "");
    t.addColumn("id", "7", Variant::INT32);
    t.addColumn("on", "0", Variant::BOOL);
    t.addColumn("name", "none", Variant::TEXT);

    // The INT32 column takes the leading number of "12abc", so the cell becomes 12. The two
    // missing cells get "0" and "none".
    t.addRow(Texts{"12abc"});                         // fewer texts: defaults
    t.addRow(Texts{"1", "1", "x", "extra"});          // extra texts ignored
    // The double is not converted to the INT32 type of its column, so it reads back as "2.500000"
    // and not as "2".
    t.addRow(std::vector<Variant>{Variant(2.5)});      // own type kept, rest defaults
    // Pairs are matched by column name, so their order is free. For a repeated name the first pair
    // wins: the cell is "n", not "late".
    t.addRow(std::vector<KV_Str_Str>{{"name", "n"}, {"id", "4"}, {"name", "late"}});
    t.addRow("", ",");                                // no values at all

    const std::vector<Texts> want = {
        {"12", "0", "none"}, {"1", "1", "x"}, {"2.500000", "0", "none"}, {"4", "0", "n"}, {"7", "0", "none"}};
    EXPECT_EQ(snap(t).rows, want);

    // Cells convert on the way in and out.
    EXPECT_TRUE(t.setValue(0, 2, true));
    // A bool stored in a text column reads back as "1", not as "true".
    EXPECT_EQ(t.getValue(0, "name"), "1");
    EXPECT_TRUE(t.setValue(0, 0, "99"));
    long long id = 0;
    t.getValue(0, 0, id);
    EXPECT_EQ(id, 99);
    // Starts at a value that no cell holds, so an unwanted write would show up.
    double d = -1;
    t.getValue(9, 0, d);  // no such cell: untouched
    EXPECT_EQ(d, -1);
    EXPECT_EQ(t.getValue(0, "missing"), "");

    Texts names;
    EXPECT_TRUE(t.getColumnValues("id", names));
    EXPECT_TRUE(t.getColumnValues("id", names));  // appends
    // Five rows collected twice, since the second call does not clear the vector first.
    EXPECT_EQ(names.size(), 10u);
    EXPECT_FALSE(t.getColumnValues("nope", names));
}

TEST_F(TableTest, InsertRowBounds) {
    struct Case {
        int rows;
        int index;
        // The expected return value. Where it is false, firstColumn is the unchanged content.
        bool ok;
        Texts firstColumn;
    };
    const std::vector<Case> cases = {
        {0, 0, true, {"new"}},          // the first row of an empty table
        {0, 1, false, {}},
        {2, -1, false, {"r0", "r1"}},
        {2, 0, true, {"new", "r0", "r1"}},
        {2, 1, true, {"r0", "new", "r1"}},
        {2, 2, false, {"r0", "r1"}},    // never after the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, index " << c.index);
        // The three overloads (texts, variants, name and value pairs) must share the same bounds:
        // 0 to size - 1, plus index 0 when the table is empty.
        for (int form = 0; form < 3; ++form) {
            TTable t("t", "", "");
            t.addColumn("a", "", 0);
            for (int r = 0; r < c.rows; ++r) t.addRow(Texts{"r" + std::to_string(r)});
            bool ok = false;
            if (form == 0) ok = t.insertRow(c.index, Texts{"new"});
            if (form == 1) ok = t.insertRow(c.index, std::vector<Variant>{Variant("new")});
            if (form == 2) ok = t.insertRow(c.index, std::vector<KV_Str_Str>{{"a", "new"}});
            EXPECT_EQ(ok, c.ok);
            Texts col;
            t.getColumnValues("a", col);
            EXPECT_EQ(col, c.firstColumn);
        }
    }
}

TEST_F(TableTest, SelectionSurvivesDeletesOnlyWhileItNamesARow) {
    TTable t("t", "", "");
    fill(t, {"a"}, {{"0"}, {"1"}, {"2"}});
    t.setSelectedIndex(1, nullptr);
    // The selection is an index, not a tie to a row: it stays 1 but now names the row that holds
    // "2".
    EXPECT_TRUE(t.delRow(0));  // no shifting
    EXPECT_EQ(t.getSelectedIndex(), 1);
    // One row is left, so index 1 names nothing and falls back to -1.
    EXPECT_TRUE(t.delRow(1));  // the selection is past the end now
    EXPECT_EQ(t.getSelectedIndex(), -1);

    t.setSelectedIndex(0, nullptr);
    t.delAllRow();
    EXPECT_EQ(t.getSelectedIndex(), -1);

    fill(t, {"a"}, {{"0"}, {"1"}});
    t.setSelectedIndex(1, nullptr);
    t.delColumnAll();  // keeps the selection, as a refill does
    EXPECT_EQ(t.getSelectedIndex(), 1);
}

TEST_F(TableTest, KeyAndLabelFallBackAndAreRewritten) {
    struct Case {
        Texts columns;
        const char* key;
        const char* label;
        // The key falls back to column 0 and the label to column 1, or to column 0 if there is
        // just one. With no columns both are -1. A name that is found is used as is: key "b" with
        // label "zz" over a, b gives 1 and 1.
        int keyIndex, labelIndex;
    };
    const std::vector<Case> cases = {
        {{}, "k", "l", -1, -1},
        {{"only"}, "k", "l", 0, 0},
        {{"a", "b", "c"}, "k", "l", 0, 1},
        {{"a", "b", "c"}, "c", "a", 2, 0},
        {{"a", "b"}, "b", "zz", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns.size());
        TTable t("t", c.key, c.label);
        for (const std::string& n : c.columns) t.addColumn(n, "", 0);
        // 9 is not an expected result in any case, so a call that left either variable alone would
        // fail the checks.
        int k = 9, l = 9;
        t.getKeyLabelIndex(k, l);
        EXPECT_EQ(k, c.keyIndex);
        EXPECT_EQ(l, c.labelIndex);
    }

    // After the fallback the names are those of columns 0 and 1: once "a" is
    // gone, the label is still found as "b" (index 0), not the fallback 1.
    TTable t("t", "k", "l");
    for (const char* n : {"a", "b", "c"}) t.addColumn(n, "", 0);
    int k = 0, l = 0;
    // This call has a lasting effect: it rewrites the key name to "a" and the label name to "b",
    // which the lookup after the delete depends on.
    t.getKeyLabelIndex(k, l);
    ASSERT_TRUE(t.delColumn("a"));
    t.getKeyLabelIndex(k, l);
    // The key "a" is gone, so it falls back once more to column 0, which is "b" now. Key and label
    // therefore share an index.
    EXPECT_EQ(k, 0);
    EXPECT_EQ(l, 0);
}

TEST_F(TableTest, ColumnEdges) {
    TTable t("t", "", "");
    fill(t, {"a", "a"}, {{"1", "2"}});  // a repeated name keeps both columns
    EXPECT_EQ(t.getColumnCount(), 2);
    // Lookup by name stops at the first match, so the second "a" can be reached by index only.
    EXPECT_EQ(t.hasColumn("a"), 0);
    EXPECT_EQ(t.getValue(0, "a"), "1");
    EXPECT_EQ(t.getValue(0, 1), "2");

    t.addColumn("n", "5", Variant::INT32);  // existing rows get the default
    t.addColumn("bad", "x", 200);           // no such type: a text column
    EXPECT_EQ(t.getRow(0), (Texts{"1", "2", "5", "x"}));
    EXPECT_EQ(t.getRowValues(0).at(2).getType(), Variant::INT32);
    EXPECT_EQ(t.getRowValues(0).at(3).getType(), Variant::TEXT);

    // Four columns exist, so -1 and 4 are both just outside the range and must leave the names
    // alone.
    t.setColumn(-1, "z", "");
    t.setColumn(4, "z", "");
    EXPECT_EQ(t.getColumnNames(), (Texts{"a", "a", "n", "bad"}));
    // Renames the column and changes its default for rows added later. Row 0 keeps its 5, as the
    // check after the delete below shows.
    t.setColumn(2, "m", "6");
    t.addRow(Texts{});
    EXPECT_EQ(t.getValue(1, "m"), "6");

    EXPECT_TRUE(t.delColumn("a"));  // the first of the two
    // The cell goes with its column, so the later cells move one place left and every row stays as
    // wide as the header.
    EXPECT_EQ(t.getRow(0), (Texts{"2", "5", "x"}));
    EXPECT_EQ(t.getColumnName(3), "");
    EXPECT_EQ(t.getColumnName(-1), "");
    EXPECT_TRUE(t.getRow(2).empty());
    EXPECT_TRUE(t.getRow(-1).empty());
    EXPECT_TRUE(t.getRowValues(2).empty());
}

TEST_F(TableTest, MergeAndCopy) {
    TTable t("t", "", "");
    t.addColumn("n", "0", Variant::INT32);
    t.addColumn("s", "", Variant::TEXT);
    t.addRow(Texts{"1", "one"});

    TTable other("o", "", "");
    fill(other, {"x", "y"}, {{"2.9", "two"}, {"abc", "three"}});

    // A mismatch leaves everything as it was, the notify bit included.
    TTable narrow("n", "", "");
    fill(narrow, {"x"}, {{"9"}});
    t.setNotifier(false);
    const Snapshot before = snap(t);
    // The notify bit is off here because merge turns it on when it succeeds. Only a refusal leaves
    // it off, which the check below relies on.
    EXPECT_FALSE(t.merge(narrow));
    EXPECT_EQ(snap(t), before);
    EXPECT_FALSE(t.getNotifier());
    t.setNotifier(true);

    // Merged texts take this table's column types.
    EXPECT_TRUE(t.merge(other));
    // "2.9" becomes 2 and "abc" becomes 0 in the INT32 column, while the text column takes its
    // values unchanged.
    EXPECT_EQ(snap(t).rows, (std::vector<Texts>{{"1", "one"}, {"2", "two"}, {"0", "three"}}));
    // Appending while reading the same rows could go on without end or use moved storage. Three
    // rows must become exactly six.
    EXPECT_TRUE(t.merge(t));  // its own rows, read before appending
    EXPECT_EQ(t.size(), 6);

    // A copy is all text.
    TTable c("c", "", "");
    c.copy(t);
    EXPECT_EQ(snap(c), snap(t));
    // Column n was INT32 in the source. The snapshots match all the same, because they compare
    // texts only.
    EXPECT_EQ(c.getRowValues(0).at(0).getType(), Variant::TEXT);
}

TEST_F(TableTest, CopyAssignmentAndSwap) {
    RecordingVar cnt;
    TTable a("a", "k", "l");
    fill(a, {"k", "l", "m"}, {{"1", "2", "3"}, {"4", "5", "6"}});
    a.setSelectedIndex(1, nullptr);
    a.bindRecordCnt(&cnt);
    a.setNotifier(false);
    a.setSavable(true);

    TTable b("b", "", "");
    b = a;
    EXPECT_EQ(b.getName(), "b");  // the name is fixed
    EXPECT_EQ(snap(b), snap(a));
    EXPECT_EQ(b.getSelectedIndex(), 1);
    EXPECT_FALSE(b.getNotifier());
    EXPECT_TRUE(b.isSavable());
    int k = 0, l = 0;
    b.getKeyLabelIndex(k, l);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(l, 1);
    cnt.writes.clear();
    // Assignment copied the cleared notify bit, so it has to be set again on b before notify() can
    // write the count.
    b.setNotifier(true);
    b.notify();  // the bound variable came along
    EXPECT_EQ(cnt.writes, Texts{"2"});

    TTable small("s", "", "");
    fill(small, {"x"}, {{"9"}});
    // Swaps the columns and rows between the two tables. The selected index 1 that b had no longer
    // fits its single new row.
    b.swapContent(small);
    EXPECT_EQ(snap(b), (Snapshot{{"x"}, {{"9"}}}));
    EXPECT_EQ(b.getSelectedIndex(), -1);  // row 1 is gone
    EXPECT_EQ(snap(small), snap(a));
}

TEST_F(TableTest, BuildFromRow) {
    TTable t("t", "", "");
    fill(t, {"id", "name"}, {{"1", "pump"}});
    const auto kv = util::KVUtil::buildFromRow(t, 0);
    ASSERT_EQ(kv.size(), 2u);
    EXPECT_EQ(kv[0].key, "id");
    EXPECT_EQ(kv[1].value, "pump");
    // A row index outside the table gives an empty list, not pairs with empty values.
    EXPECT_TRUE(util::KVUtil::buildFromRow(t, 1).empty());
    EXPECT_TRUE(util::KVUtil::buildFromRow(t, -1).empty());
}

TEST_F(TableTest, FillEndsOnExceptionsAndEmitsNothing) {
    TTable t("t", "", "");
    fill(t, {"old"}, {{"x"}});
    Recv recv;
    RecordingVar cnt;
    t.bindRecordCnt(&cnt);
    cnt.writes.clear();
    ASSERT_TRUE(t.changed.connect(&recv, &Recv::onChange));
    try {
        // The fill object lives inside the try block, so the exception destroys it on the way out.
        // That ends the fill and keeps the rows added so far.
        TableFill f(t, {"a", "b"});
        f.addRow({"1", "2"});
        // An empty text stays an empty cell, and the third text has no column and is dropped. The
        // short row after this one is padded with "".
        f.addRow({"", "3", "ignored"});
        f.addRow({"4"});
        throw std::runtime_error("connection lost");
    } catch (const std::runtime_error&) {
    }
    pump();
    EXPECT_TRUE(recv.senders.empty());
    EXPECT_TRUE(cnt.writes.empty());
    EXPECT_TRUE(t.getNotifier());
    EXPECT_EQ(snap(t), (Snapshot{{"a", "b"}, {{"1", "2"}, {"", "3"}, {"4", ""}}}));
}

// Emptied by an owner that keeps its other users showing the old rows: no
// signal, no record count, and a selection that names no row any more.
TEST_F(TableTest, ClearRowsQuietlyEmitsNothing) {
    TTable t("t", "", "");
    fill(t, {"id", "name"}, {{"1", "a"}, {"2", "b"}, {"3", "c"}});
    t.setSelectedIndex(1, nullptr);
    Recv recv;
    RecordingVar cnt;
    t.bindRecordCnt(&cnt);
    cnt.writes.clear();
    // Runs anything still queued from the setup before the receiver connects, so it cannot be
    // counted against clearRowsQuietly().
    pump();
    ASSERT_TRUE(t.changed.connect(&recv, &Recv::onChange));
    t.clearRowsQuietly();
    pump();
    EXPECT_TRUE(recv.senders.empty());
    EXPECT_TRUE(cnt.writes.empty());
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(t.getSelectedIndex(), -1);
    EXPECT_EQ(t.getColumnCount(), 2);
    t.addRow(std::vector<std::string>{"4", "d"});
    pump();
    EXPECT_EQ(recv.senders.size(), 1u) << "the table notifies as before afterwards";
}

TEST_F(TableTest, WithRowsChangesCellsInPlaceAndEmitsNothing) {
    TTable t("t", "", "");
    t.addColumn("id", "0", Variant::INT32);
    t.addColumn("done", "0", Variant::BOOL);
    t.addRow(std::vector<std::string>{"1", "0"});
    t.addRow(std::vector<std::string>{"2", "0"});
    Recv recv;
    pump();
    ASSERT_TRUE(t.changed.connect(&recv, &Recv::onChange));
    int seen = 0;
    // The callback gets the table's own rows by reference, indexed by row and then column, so the
    // edit to rows[1][1] is in the table with no further call.
    t.withRows([&seen](std::vector<TTable::Row>& rows) {
        seen = static_cast<int>(rows.size());
        rows[1][1].set(true);
    });
    pump();
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(recv.senders.empty());
    EXPECT_EQ(t.getRow(0), (Texts{"1", "0"}));
    EXPECT_EQ(t.getRow(1), (Texts{"2", "1"}));
    bool done = false;
    t.getValue(1, 1, done);
    EXPECT_TRUE(done);
}

// ------------------------------------------------------------------- CSV

TEST_F(TableTest, CsvWriteIsThePlainFormUnlessQuotingIsNeeded) {
    TTable t("t", "", "");
    fill(t, {"id", "name"}, {{"1", "pump A"}, {"2", ""}});
    // Line ends stand between records, not after the last one. The final "2," is a row whose
    // second cell is empty.
    EXPECT_EQ(t.toStr(0), "id,name\n1,pump A\n2,");
    t.delAllRow();
    // Without rows the header keeps its line end, unlike the last data row.
    EXPECT_EQ(t.toStr(0), "id,name\n");

    fill(t, {"a,b", "q\""}, {{"x\ny", "\r"}});
    // A comma, a quote, a line feed or a carriage return makes a cell quoted, and inner quotes are
    // doubled: q" is written as "q""". Names follow the same rule as cells.
    EXPECT_EQ(t.toStr(0), "\"a,b\",\"q\"\"\"\n\"x\ny\",\"\r\"");

    fill(t, {"only"}, {{"1"}, {""}, {"3"}});  // the empty row must not vanish
    EXPECT_EQ(t.toStr(0), "only\n1\n\"\"\n3");
}

TEST_F(TableTest, CsvReadRules) {
    struct Case {
        const char* name;
        std::string text;
        Snapshot want;
    };
    const std::vector<Case> cases = {
        {"short line keeps its values", "a,b\n1,2\n3", {{"a", "b"}, {{"1", "2"}, {"3", ""}}}},
        {"extra fields ignored", "a\n1,2,3", {{"a"}, {{"1"}}}},
        {"trailing line end adds no row", "a,b\n1,2\n", {{"a", "b"}, {{"1", "2"}}}},
        {"empty lines skipped", "a\n\n1\n\r\n2", {{"a"}, {{"1"}, {"2"}}}},
        {"quoted commas", "a,b\n\"x, y, z\",2", {{"a", "b"}, {{"x, y, z", "2"}}}},
        {"quoted line ends and quotes", "a\n\"l1\r\nl2 \"\"q\"\"\"", {{"a"}, {{"l1\r\nl2 \"q\""}}}},
        {"CRLF", "a,b\r\n1,2\r\n3,4\r\n", {{"a", "b"}, {{"1", "2"}, {"3", "4"}}}},
        {"inner CR kept", "a\nx\ry", {{"a"}, {{"x\ry"}}}},
        {"quote inside a field", "a\n5\" pipe", {{"a"}, {{"5\" pipe"}}}},
        {"unterminated quote", "a,b\n\"open,1\n2", {{"a", "b"}, {{"open,1\n2", ""}}}},
        {"header names untrimmed", " a ,\"\"\n1", {{" a ", ""}, {{"1", ""}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTable t("t", "", "");
        t.set(c.text);
        EXPECT_EQ(snap(t), c.want);
        // Every cell read from CSV has type 0, even when it looks like a number. Reading row 0 is
        // fine here because each case yields at least one row.
        for (const std::string& n : c.want.names) EXPECT_EQ(t.getRowValues(0).at(t.hasColumn(n)).getType(), 0);
    }

    // A text without a header changes nothing.
    for (const std::string text : {"", "\n", "\r\n\n"}) {
        TTable t("t", "", "");
        fill(t, {"keep"}, {{"1"}});
        // Empty lines are skipped, so these texts hold no record at all, not even a header, and
        // the old content stays.
        t.set(text);
        EXPECT_EQ(snap(t), (Snapshot{{"keep"}, {{"1"}}}));
    }

    // setWith is set.
    TTable t("t", "", "");
    t.setWith(nullptr, "z\n1");
    EXPECT_EQ(t.getValue(0, "z"), "1");
}

TEST_F(TableTest, CsvRoundTripOfGeneratedTables) {
    // Cells chosen to hit the quoting rules: separators, quotes, each kind of line end, outer
    // spaces and multi-byte characters.
    const Texts pool = {"",     ",",    "\"",   "\n",     "\r",   "\r\n",  "a,b",  "\"q\"", "x\"y",
                        "line1\nline2", " sp ", "温度,℃", "plain", "ünï",  "\"\"", "end\r", ",,"};
    // The fixed seed makes each run build the same tables, so a failure can be repeated.
    std::mt19937 rng(12345);
    auto pick = [&]() { return pool[rng() % pool.size()]; };
    for (int iter = 0; iter < 200; ++iter) {
        const int cols = 1 + static_cast<int>(rng() % 4);
        const int rows = static_cast<int>(rng() % 6);
        TTable t("t", "", "");
        // The number at the end keeps the names of one table distinct and not empty, even if the
        // same text is picked twice.
        for (int c = 0; c < cols; ++c) t.addColumn(pick() + std::to_string(c), "", 0);
        for (int r = 0; r < rows; ++r) {
            Texts row;
            for (int c = 0; c < cols; ++c) row.push_back(pick());
            t.addRow(row);
        }
        const std::string text = t.toStr(0);
        TTable back("b", "", "");
        back.set(text);
        ASSERT_EQ(snap(back), snap(t)) << "text: " << text;
        // Writing what was read must give the same bytes, so saving and loading repeatedly does
        // not alter the text.
        EXPECT_EQ(back.toStr(0), text);
    }

    // A one-column table of empty cells, with an empty name.
    TTable t("t", "", "");
    // Without quotes the header and both rows would be empty lines, which the reader skips. They
    // survive only because a lone empty cell is written as a pair of quotes.
    fill(t, {""}, {{""}, {""}});
    TTable back("b", "", "");
    back.set(t.toStr(0));
    EXPECT_EQ(snap(back), snap(t));
}

// The records of a text the reader accepts.
std::vector<Texts> records(const std::string& text) {
    std::vector<Texts> out;
    std::string error;
    EXPECT_TRUE(parseCsv(text, out, error)) << error;
    return out;
}

TEST(TableCsvParser, Records) {
    using Records = std::vector<Texts>;
    EXPECT_EQ(records(""), Records{});
    // A pair of quotes makes a record with one empty field, whereas an empty text has no record.
    EXPECT_EQ(records("\"\""), (Records{{""}}));
    EXPECT_EQ(records(","), (Records{{"", ""}}));
    // Text after a closing quote joins the field, so "x"y reads as xy. A carriage return at the
    // very end of the text is dropped, while those inside a line are kept, as the next check
    // shows.
    EXPECT_EQ(records("\"x\"y,z\r"), (Records{{"xy", "z"}}));
    EXPECT_EQ(records("a\r\rb"), (Records{{"a\r\rb"}}));
}

TEST(TableCsvParser, WideRowsAndHugeCellsRefuseTheWholeText) {
    using zel::data::internal::kCsvMaxCellBytes;
    using zel::data::internal::kCsvMaxColumns;
    // Fields are one more than commas, so 4095 commas make the widest line allowed and one more
    // comma goes over the limit.
    const std::string widest(kCsvMaxColumns - 1, ',');  // 4096 fields
    const std::string biggest(kCsvMaxCellBytes, 'x');
    const struct {
        const char* name;
        std::string text;
        const char* error;  // empty: accepted
    } cases[] = {
        {"4096 fields", "h\n" + widest, ""},
        {"4097 fields", "h\n" + widest + ",", "CSV line 2: more than 4096 columns"},
        {"4097 fields after a quoted line break", "\"a\nb\"\nx\n" + widest + ",z", "CSV line 4: more than 4096 columns"},
        {"30 MB of commas", std::string(30000000, ','), "CSV line 1: more than 4096 columns"},
        {"a cell of 1 MiB", "h\n" + biggest, ""},
        {"a cell of 1 MiB and 1 byte", "h\n" + biggest + "x", "CSV line 2: a cell longer than 1048576 bytes"},
        {"a quoted cell of 1 MiB and 1 byte", "\"" + biggest + "x\",h", "CSV line 1: a cell longer than 1048576 bytes"},
        {"a cell of 1 MiB and 1 byte before more lines", biggest + "x\na\nb", "CSV line 1: a cell longer than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a leftover record to show that a refused text empties the output instead of
        // leaving old or partial records in it.
        std::vector<Texts> out{{"left over"}};
        std::string error;
        // An empty expected error means the text is accepted, so parseCsv must return true exactly
        // then.
        EXPECT_EQ(parseCsv(c.text, out, error), *c.error == 0);
        EXPECT_EQ(error, c.error);
        if (*c.error) {
            EXPECT_TRUE(out.empty());
        }
    }

    // A table set from a refused text keeps its content, says why and
    // leaves the reason as the last error.
    TTable t("kept", "", "");
    t.set("a,b\n1,2");
    const std::string before = t.toStr(0);
    // Level 3 lets the refusal message reach standard output, where the capture picks it up. The
    // level goes back to 0 afterwards so later tests stay quiet.
    util::DEBUG::set(3, false);
    testing::internal::CaptureStdout();
    t.set("h\n" + widest + ",");
    const std::string log = testing::internal::GetCapturedStdout();
    util::DEBUG::set(0, false);
    EXPECT_EQ(t.toStr(0), before);
    EXPECT_EQ(log, "table [kept]: text refused, table unchanged: CSV line 2: more than 4096 columns\n");
    EXPECT_EQ(util::DEBUG::getLastErrorString(), "CSV line 2: more than 4096 columns");
}
