/*
 * Tests for Hold, an undo/redo history in which records are collected between Begin and Accept or
 * Cancel, grouped into labelled entries, and then restored or replayed by Undo and Redo. Each test
 * shares one Journal among all of its records. The Journal logs every Restore and Redo call and
 * counts the records that are still alive. From this a test can check the order of the calls, and
 * also that the Hold deletes the records it owns when an entry is dropped or cancelled or when the
 * Hold itself is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/Hold.h"

namespace {

// calls keeps the order of the Restore and Redo calls. live goes up in the record constructor and
// down in its destructor, so it counts records not yet deleted.
struct Journal {
    std::vector<std::string> calls;
    int live = 0;
};

class JournalRecord : public RestoreObj {
public:
    JournalRecord(Journal* j, std::string name) : j_(j), name_(std::move(name)) { ++j_->live; }
    ~JournalRecord() override { --j_->live; }
    // A zero isUndo marks a restore that comes from Cancel; it is logged with "(cancel)" so that
    // tests can tell it from an undo.
    void Restore(int isUndo) override { j_->calls.push_back("restore " + name_ + (isUndo ? "" : " (cancel)")); }
    void Redo() override { j_->calls.push_back("redo " + name_); }
    MSTR Description() override { return L" Journal"; }

private:
    Journal* j_;
    std::string name_;
};

TEST(HoldTest, UndoRestoresInReverseAndRedoReplaysInOrder) {
    Journal j;
    Hold hold;
    EXPECT_FALSE(hold.Holding());
    hold.Begin();
    EXPECT_TRUE(hold.Holding());
    hold.Put(new JournalRecord(&j, "a"));
    hold.Put(new JournalRecord(&j, "b"));
    hold.Accept(L"first");
    EXPECT_FALSE(hold.Holding());
    hold.Begin();
    hold.Put(new JournalRecord(&j, "c"));
    hold.Accept(L"second");
    // Both label lists end with the entry the next call acts on: UndoLabels puts the newest last,
    // and after two undos RedoLabels puts "first" last.
    EXPECT_EQ(hold.UndoLabels(), (std::vector<std::wstring>{L"first", L"second"}));
    EXPECT_EQ(j.live, 3);

    // The first Undo restores entry "second" (c); the second restores "first", and within an entry
    // the records are restored newest first, so b comes before a.
    EXPECT_TRUE(hold.Undo());
    EXPECT_TRUE(hold.Undo());
    // With nothing left to undo, Undo returns false and logs nothing.
    EXPECT_FALSE(hold.Undo());
    EXPECT_EQ(hold.RedoLabels(), (std::vector<std::wstring>{L"second", L"first"}));
    // Redo replays the records of an entry in the order they were put, a then b.
    EXPECT_TRUE(hold.Redo());
    EXPECT_EQ(hold.UndoLabels(), (std::vector<std::wstring>{L"first"}));
    EXPECT_EQ(hold.RedoLabels(), (std::vector<std::wstring>{L"second"}));
    const std::vector<std::string> want = {"restore c", "restore b", "restore a", "redo a", "redo b"};
    EXPECT_EQ(j.calls, want);
    EXPECT_EQ(j.live, 3) << "undone entries keep their records for redo";
}

TEST(HoldTest, NewEntryClearsRedoAndDeletesItsRecords) {
    Journal j;
    Hold hold;
    for (const char* name : {"a", "b"}) {
        hold.Begin();
        hold.Put(new JournalRecord(&j, name));
        hold.Accept(L"op");
    }
    ASSERT_TRUE(hold.Undo());
    ASSERT_TRUE(hold.Undo());
    EXPECT_EQ(hold.RedoCount(), 2);
    // An accept without records adds nothing and keeps the redo list.
    hold.Begin();
    hold.Accept(L"empty");
    EXPECT_EQ(hold.UndoCount(), 0);
    EXPECT_EQ(hold.RedoCount(), 2);

    hold.Begin();
    hold.Put(new JournalRecord(&j, "c"));
    hold.Accept(L"new");
    // Accepting a non-empty entry clears the redo list, so live falls from 3 (a, b, c) to 1.
    EXPECT_EQ(hold.RedoCount(), 0);
    EXPECT_EQ(hold.UndoCount(), 1);
    EXPECT_EQ(j.live, 1) << "the dropped redo entries' records are deleted";
    EXPECT_FALSE(hold.Redo());
    hold.ClearHistory();
    EXPECT_EQ(j.live, 0);
    EXPECT_EQ(hold.UndoCount(), 0);
}

// The history keeps the newest kUndoLevels entries; older ones are dropped with their records.
TEST(HoldTest, HistoryKeepsTheNewestUndoLevels) {
    Journal j;
    Hold hold;
    // Makes 20 more entries than the limit, so entries 0 to 19 are dropped and the oldest one kept
    // is labelled "20".
    for (int i = 0; i < Hold::kUndoLevels + 20; ++i) {
        hold.Begin();
        hold.Put(new JournalRecord(&j, std::to_string(i)));
        hold.Accept(std::to_wstring(i).c_str());
    }
    EXPECT_EQ(hold.UndoCount(), Hold::kUndoLevels);
    EXPECT_EQ(j.live, Hold::kUndoLevels) << "the dropped entries' records are deleted";
    EXPECT_EQ(hold.UndoLabels().front(), std::to_wstring(20));
    int undone = 0;
    while (hold.Undo()) ++undone;
    EXPECT_EQ(undone, Hold::kUndoLevels);
    // The last Undo reaches the oldest surviving entry.
    EXPECT_EQ(j.calls.back(), "restore 20");
    hold.ClearHistory();
    EXPECT_EQ(j.live, 0);
}

TEST(HoldTest, NestedBeginMakesOneEntry) {
    Journal j;
    Hold hold;
    hold.Begin();
    hold.Put(new JournalRecord(&j, "outer"));
    hold.Begin();
    hold.Put(new JournalRecord(&j, "inner"));
    // The inner Accept only closes its own nesting level; its records join the open outer entry,
    // and no undo entry exists yet.
    hold.Accept(L"inner label");
    EXPECT_TRUE(hold.Holding());
    EXPECT_EQ(hold.UndoCount(), 0);
    hold.Accept(L"outer label");
    EXPECT_FALSE(hold.Holding());
    // Only the outermost Accept makes an entry, and it carries the outermost label.
    EXPECT_EQ(hold.UndoLabels(), (std::vector<std::wstring>{L"outer label"}));
    ASSERT_TRUE(hold.Undo());
    EXPECT_EQ(j.calls, (std::vector<std::string>{"restore inner", "restore outer"}));
}

TEST(HoldTest, CancelRestoresAndDeletesItsOwnLevel) {
    Journal j;
    Hold hold;
    hold.Begin();
    hold.Put(new JournalRecord(&j, "kept"));
    hold.Begin();
    hold.Put(new JournalRecord(&j, "x"));
    hold.Put(new JournalRecord(&j, "y"));
    // Cancel restores and deletes only the records put since the innermost Begin, newest first,
    // and leaves the outer level open with "kept".
    hold.Cancel();
    EXPECT_TRUE(hold.Holding());
    EXPECT_EQ(j.calls, (std::vector<std::string>{"restore y (cancel)", "restore x (cancel)"}));
    EXPECT_EQ(j.live, 1);
    hold.Accept(L"op");
    EXPECT_EQ(hold.UndoCount(), 1);

    j.calls.clear();
    hold.Begin();
    hold.Put(new JournalRecord(&j, "p"));
    hold.Put(new JournalRecord(&j, "q"));
    // At the outermost level, Cancel closes the hold and makes no entry.
    hold.Cancel();
    EXPECT_FALSE(hold.Holding());
    EXPECT_EQ(j.calls, (std::vector<std::string>{"restore q (cancel)", "restore p (cancel)"}));
    EXPECT_EQ(j.live, 1);
    EXPECT_EQ(hold.UndoCount(), 1);
    // With no hold open, Cancel and Accept change nothing.
    hold.Cancel();
    hold.Accept(L"nothing open");
    EXPECT_EQ(hold.UndoCount(), 1);
}

TEST(HoldTest, RecordsOutsideAHoldAndUndoDuringAHold) {
    Journal j;
    Hold hold;
    // A Put outside a hold deletes the record at once, and a null record is accepted without
    // effect.
    hold.Put(new JournalRecord(&j, "stray"));
    EXPECT_EQ(j.live, 0) << "a record put outside a hold is deleted at once";
    hold.Put(nullptr);

    hold.Begin();
    hold.Put(new JournalRecord(&j, "a"));
    hold.Accept(L"a");
    hold.Begin();
    EXPECT_FALSE(hold.Undo()) << "no undo while a hold is open";
    hold.Put(new JournalRecord(&j, "b"));
    hold.Accept(L"b");
    ASSERT_TRUE(hold.Undo());
    hold.Begin();
    EXPECT_FALSE(hold.Redo()) << "no redo while a hold is open";
    // A Cancel with no records only closes the hold, so the redo of b is allowed again.
    hold.Cancel();
    EXPECT_TRUE(hold.Redo());
    EXPECT_EQ(j.calls, (std::vector<std::string>{"restore b", "redo b"}));
}

TEST(HoldTest, DroppingTheHoldDeletesEveryRecord) {
    Journal j;
    {
        Hold hold;
        hold.Begin();
        hold.Put(new JournalRecord(&j, "a"));
        hold.Accept(L"a");
        hold.Begin();
        hold.Put(new JournalRecord(&j, "b"));
        hold.Accept(L"b");
        ASSERT_TRUE(hold.Undo());
        hold.Begin();
        hold.Put(new JournalRecord(&j, "open"));
        EXPECT_EQ(j.live, 3);
    }
    EXPECT_EQ(j.live, 0);
    EXPECT_TRUE(j.calls.size() == 1u) << "records are deleted, not restored";
}

}  // namespace
