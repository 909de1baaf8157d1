#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "platform/TerminationSignals.h"
#include "tests/RowName.h"

using vintrel::TerminationSignals;

namespace {

void (*CurrentHandler(int signalNumber))(int)
{
    struct sigaction now = {};
    ::sigaction(signalNumber, nullptr, &now);
    return now.sa_handler;
}

struct SignalCase {
    const char* name;
    int number;
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class TerminationSignalsTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminationSignalsTest, ArriveThroughTheEventLoop)
{
    const int signalNumber = GetParam().number;
    const auto before = CurrentHandler(signalNumber);
    {
        TerminationSignals termination;
        ASSERT_TRUE(termination.IsListening());
        QSignalSpy requested(&termination, &TerminationSignals::Requested);
        ASSERT_EQ(::raise(signalNumber), 0);
        // Nothing happens inside the handler itself.
        EXPECT_EQ(requested.count(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return requested.count() == 1; }, 5000));
        EXPECT_EQ(requested[0][0].toInt(), signalNumber);
    }
    EXPECT_EQ(CurrentHandler(signalNumber), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         vintrel::test::RowName());

TEST(TerminationSignalsOnceTest, ASecondWatcherStaysIdle)
{
    TerminationSignals first;
    TerminationSignals second;
    EXPECT_TRUE(first.IsListening());
    EXPECT_FALSE(second.IsListening());
}

}  // namespace
