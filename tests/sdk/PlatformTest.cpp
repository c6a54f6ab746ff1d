/*
 * Exercises the cursor, host heap and release helpers that the SDK headers provide. The cursor
 * test follows LiveCursorCount, SetCursorCallCount and the current cursor through load, set and
 * destroy calls. The heap test checks that new and new[] of an InterfaceServer subclass each add
 * one counted block. The release test checks MAX_RELEASE and MAX_API_NUM against a fixed table of
 * pairs.
 */
#include <gtest/gtest.h>

#include "sdk/Cursors.h"
#include "sdk/HostHeap.h"
#include "sdk/HostRelease.h"
#include "sdk/InterfaceServer.h"

namespace {

TEST(CursorTest, LoadSetAndDestroy) {
    const int live = LiveCursorCount();
    // Each load makes a new live cursor, even for a number loaded before.
    HCURSOR point = MaxSDK::LoadMouseCursor(155);
    HCURSOR drag = MaxSDK::LoadMouseCursor(153);
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND_ID);
    ASSERT_NE(point, nullptr);
    EXPECT_NE(point, drag);
    EXPECT_NE(MaxSDK::LoadMouseCursor(155), nullptr);
    // The second load of 155 counts as a cursor of its own; it is never destroyed, which is why
    // the count ends one above the start.
    EXPECT_EQ(LiveCursorCount(), live + 4);
    EXPECT_EQ(CursorNumber(point), 155);
    EXPECT_EQ(CursorNumber(drag), 153);
    EXPECT_EQ(CursorNumber(hand), IDC_HAND_ID);
    // Cursors loaded by number through MaxSDK are not system cursors; one from LoadCursor with a
    // null module is.
    EXPECT_FALSE(CursorIsSystem(point));
    EXPECT_TRUE(CursorIsSystem(hand));

    const int sets = SetCursorCallCount();
    // SetCursor returns whatever cursor was current before, including one left by earlier tests.
    const HCURSOR before = GetCursor();
    EXPECT_EQ(SetCursor(point), before);
    EXPECT_EQ(GetCursor(), point);
    EXPECT_EQ(SetCursor(drag), point);
    EXPECT_EQ(SetCursorCallCount(), sets + 2);

    // Destroying the current cursor leaves no dangling current cursor.
    EXPECT_TRUE(DestroyCursor(drag));
    EXPECT_EQ(GetCursor(), nullptr);
    // A second destroy of the same handle fails, and a destroyed handle reports number 0 and no
    // system flag.
    EXPECT_FALSE(DestroyCursor(drag));
    EXPECT_EQ(CursorNumber(drag), 0);
    EXPECT_FALSE(CursorIsSystem(drag));
    EXPECT_FALSE(DestroyCursor(nullptr));
    EXPECT_TRUE(DestroyCursor(point));
    EXPECT_TRUE(DestroyCursor(hand));
    // Only the unnamed second load of 155 is still alive.
    EXPECT_EQ(LiveCursorCount(), live + 1);
}

class HeapObject : public InterfaceServer {
public:
    int payload[4] = {1, 2, 3, 4};
};

TEST(HostHeapTest, CountsLiveBlocks) {
    const auto live = HostHeapLiveBlocks();
    auto* a = new HeapObject;
    // The array allocation counts as one block, not three.
    auto* b = new HeapObject[3];
    EXPECT_EQ(HostHeapLiveBlocks(), live + 2);
    delete a;
    delete[] b;
    EXPECT_EQ(HostHeapLiveBlocks(), live);
}

TEST(HostReleaseTest, ReleaseAndApiNumberMatch) {
    struct Pair {
        int release, api;
    };
    // MAX_RELEASE must match one of these pairs, and its API number must be the one paired with
    // it.
    const Pair table[] = {{18000, 46}, {19000, 48}, {20000, 50}, {21000, 52}, {22000, 55}, {24000, 60}, {25000, 62}};
    bool found = false;
    for (const Pair& p : table) {
        if (p.release == MAX_RELEASE) {
            EXPECT_EQ(MAX_API_NUM, p.api);
            found = true;
        }
    }
    // A release missing from the table fails here instead of passing without any check.
    EXPECT_TRUE(found);
}

}  // namespace
