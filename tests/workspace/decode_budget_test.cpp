/*
 * Checks that decode reservations never add up to more than the budget's limit: one that does not
 * fit yet waits, one that can never fit comes back not held, and destroying or overwriting a
 * reservation frees its bytes.
 */
#include "workspace/decode_budget.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

TEST(DecodeBudget, AReservationWaitsForRoomAndOneBeyondTheLimitIsRefusedAtOnce)
{
    DecodeBudget budget(100);
    DecodeBudget::Reservation first = budget.reserve(60);
    ASSERT_TRUE(first.held());
    EXPECT_EQ(budget.reserved(), 60);

    // Never fits: refused without waiting, holding nothing.
    const DecodeBudget::Reservation tooLarge = budget.reserve(101);
    EXPECT_FALSE(tooLarge.held());
    EXPECT_EQ(budget.reserved(), 60);

    // Fits only once the first is given back.
    QFuture<qint64> second = QtConcurrent::run([&budget] {
        const DecodeBudget::Reservation held = budget.reserve(60);
        return budget.reserved();
    });
    // Cannot have finished: 60 more bytes beside the 60 still held would pass the limit of 100.
    EXPECT_FALSE(second.isFinished());
    DecodeBudget::Reservation moved = std::move(first);
    EXPECT_FALSE(first.held());
    EXPECT_EQ(budget.reserved(), 60) << "a move hands the bytes on";
    moved = DecodeBudget::Reservation();
    EXPECT_EQ(second.result(), 60);
    // The task's own reservation is destroyed before its future delivers the result, so nothing is
    // left here.
    EXPECT_EQ(budget.reserved(), 0);
    EXPECT_EQ(budget.peak(), 60) << "never both at once";

    budget.resetPeak();
    EXPECT_EQ(budget.peak(), 0);
}

TEST(DecodeBudget, ManyDecodesOnManyThreadsNeverHoldMoreThanTheLimit)
{
    DecodeBudget budget(1000);
    QList<int> sizes;
    for (int i = 0; i < 400; ++i)
        sizes.append(100 + (i * 37) % 700);
    QtConcurrent::blockingMap(sizes, [&budget](int bytes) {
        const DecodeBudget::Reservation held = budget.reserve(bytes);
        EXPECT_TRUE(held.held());
        EXPECT_LE(budget.reserved(), 1000);
    });
    EXPECT_EQ(budget.reserved(), 0);
    EXPECT_LE(budget.peak(), 1000);
    // The sizes run up to 799, reached at i = 227 (8399 % 700 is 699), and that reservation alone
    // lifts the peak this far.
    EXPECT_GE(budget.peak(), 799);
}

} // namespace
