#include "platform/IsolatedCall.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <new>

namespace vintrel {
namespace {

using namespace std::chrono_literals;

IsolationLimits Quick()
{
    IsolationLimits limits;
    limits.Timeout = 1500ms;
    limits.MaxAnswerBytes = 1 << 20;
    limits.ExtraMemoryBytes = std::uint64_t{64} << 20;
    return limits;
}

TEST(IsolatedCall, BringsBackCodeAndBytes)
{
    const IsolatedResult r = RunIsolated(
        [](std::vector<std::uint8_t>& out) {
            out = {1, 2, 3, 0, 255};
            return std::uint8_t{7};
        },
        Quick());
    EXPECT_EQ(r.Outcome, IsolatedOutcome::Answered);
    EXPECT_EQ(r.Code, 7);
    EXPECT_EQ(r.Bytes, (std::vector<std::uint8_t>{1, 2, 3, 0, 255}));
}

TEST(IsolatedCall, AnswerLargerThanThePipeArrivesWhole)
{
    const IsolatedResult r = RunIsolated(
        [](std::vector<std::uint8_t>& out) {
            out.resize(900000);
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] = static_cast<std::uint8_t>(i * 31);
            return std::uint8_t{0};
        },
        Quick());
    ASSERT_EQ(r.Outcome, IsolatedOutcome::Answered);
    ASSERT_EQ(r.Bytes.size(), 900000u);
    EXPECT_EQ(r.Bytes[123457], static_cast<std::uint8_t>(123457 * 31));
}

// What goes wrong in the child stays there: the caller gets an outcome.
struct Misbehaviour {
    const char* Name;
    IsolatedWork Work;
    IsolatedOutcome Expected;
};

class IsolatedCallFailure : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(IsolatedCallFailure, EndsInTimeWithTheRightOutcome)
{
    const auto start = std::chrono::steady_clock::now();
    const IsolatedResult r = RunIsolated(GetParam().Work, Quick());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.Outcome, GetParam().Expected);
    EXPECT_TRUE(r.Bytes.empty());
    EXPECT_LT(took, 4s);
}

INSTANTIATE_TEST_SUITE_P(
    Child, IsolatedCallFailure,
    ::testing::Values(
        Misbehaviour{"Crash",
                     [](std::vector<std::uint8_t>&) -> std::uint8_t {
                         std::raise(SIGSEGV);
                         return 0;
                     },
                     IsolatedOutcome::Crashed},
        Misbehaviour{"EndlessLoop",
                     [](std::vector<std::uint8_t>&) -> std::uint8_t {
                         volatile bool forever = true;
                         while (forever) {
                         }
                         return 0;
                     },
                     IsolatedOutcome::TimedOut},
        Misbehaviour{"Sleeps",
                     [](std::vector<std::uint8_t>&) -> std::uint8_t {
                         std::raise(SIGSTOP);
                         return 0;
                     },
                     IsolatedOutcome::TimedOut},
        Misbehaviour{"RunawayAllocation",
                     [](std::vector<std::uint8_t>& out) -> std::uint8_t {
                         out.resize(std::size_t{1} << 31);
                         return 0;
                     },
                     IsolatedOutcome::Crashed},
        Misbehaviour{"AnswerTooLarge",
                     [](std::vector<std::uint8_t>& out) -> std::uint8_t {
                         out.resize(2 << 20);
                         return 0;
                     },
                     IsolatedOutcome::TooLarge}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace vintrel
