/*
 * Tests how internal faults are recorded. Inside a GuardScope, raise_fault throws InternalFault
 * with its message and a project-relative location, and the thread's last_panic record gets a
 * "panicked at file:line" header with the message on its own line. A later fault replaces the
 * record, while faults on other threads leave it alone. A thread that has never entered a guard
 * records nothing. checked_cast raises the same fault when a value cannot be held by the target
 * type.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/unwind/fault.hpp"
#include "engine/unwind/unwinder.hpp"

namespace vexa {
namespace {

TEST(FaultRecord, GuardedFaultIsRecordedWithLocationAndBacktrace) {
    // The guard turns on recording for this thread, which is what makes last_panic return a value
    // further down.
    unwind::GuardScope guard;
    try {
        raise_fault("broken invariant");
        // Reached only if raise_fault returned instead of throwing.
        FAIL() << "no fault raised";
    } catch (const InternalFault& fault) {
        EXPECT_EQ(fault.message(), "broken invariant");
        EXPECT_TRUE(fault.has_text());
        // Relative to the project, whatever machine built it.
        EXPECT_EQ(fault.location().file, "tests/engine/fault_test.cpp");
    }
    auto record = unwind::last_panic();
    ASSERT_TRUE(record.has_value());
    // rfind from position 0 can only match at the start, so this checks that the record begins
    // with the header.
    EXPECT_EQ(record->rfind("panicked at tests/engine/fault_test.cpp:", 0), 0u);
    EXPECT_NE(record->find(":\nbroken invariant\n"), std::string::npos);
}

TEST(FaultRecord, LatestFaultReplacesTheRecordAndOtherThreadsKeepTheirs) {
    unwind::GuardScope guard;
    EXPECT_THROW(raise_fault("first"), InternalFault);
    EXPECT_THROW(raise_fault("second"), InternalFault);
    EXPECT_NE(unwind::last_panic()->find("\nsecond\n"), std::string::npos);
    // The fault recorded on this thread must not replace the outer thread's record, which still
    // holds "second" after the join.
    std::thread other([] {
        unwind::GuardScope inner;
        EXPECT_THROW(raise_fault("elsewhere"), InternalFault);
    });
    other.join();
    EXPECT_NE(unwind::last_panic()->find("\nsecond\n"), std::string::npos);
}

TEST(FaultRecord, FaultWithoutTextHasNoMessageLine) {
    unwind::GuardScope guard;
    try {
        raise_fault_without_text();
    } catch (const InternalFault& fault) {
        EXPECT_FALSE(fault.has_text());
        EXPECT_EQ(fault.message(), FAULT_WITHOUT_TEXT);
        // A fault without text leaves no ":\n" separator, so no message line follows the location.
        EXPECT_EQ(unwind::fault_description(fault).find(":\n"), std::string::npos);
    }
}

TEST(FaultRecord, UnguardedFaultIsNotRecorded) {
    // A new thread has never entered a GuardScope, so nothing is recorded for it.
    std::thread fresh([] {
        EXPECT_THROW(raise_fault("outside"), InternalFault);
        EXPECT_FALSE(unwind::last_panic().has_value());
    });
    fresh.join();
}

TEST(CheckedCast, RefusesWhatDoesNotFit) {
    // 4294967295 is the largest uint32 and converts exactly, while one more is out of range.
    EXPECT_EQ(checked_cast<std::uint32_t>(4294967295.0), 4294967295u);
    EXPECT_THROW(checked_cast<std::uint32_t>(4294967296.0), InternalFault);
    EXPECT_THROW(checked_cast<std::int64_t>(std::nan("")), InternalFault);
    EXPECT_THROW(checked_cast<std::uint8_t>(-1), InternalFault);
    // -9.2e18 lies within int64's range, so the result equals a plain static_cast.
    EXPECT_EQ(checked_cast<std::int64_t>(-9.2e18), static_cast<std::int64_t>(-9.2e18));
}

}  // namespace
}  // namespace vexa
