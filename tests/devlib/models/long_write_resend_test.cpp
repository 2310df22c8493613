// "Long write in progress" on the track blocks of the CW-DRV classes whose
// runs once went to the unit only once (the NEC NR7500A's body and the
// Panasonic 7502's): the unit has not taken the run, so the same run goes
// again after a short pause on the fake clock. Within the bound the disc is
// written as planned, every block once; past it the write fails, leaves no
// closed disc and is never reported as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <tuple>

#include "engine/devlib/models/shared_bodies.h"
#include "tests/devlib/models/cue_rows.h"
#include "tests/devlib/models/model_fault_bench.h"
#include "tests/devlib/models/yamaha_rows.h"

namespace model_bench {
namespace {

const ModelRow& RowOf(std::string_view className) {
  for (std::span<const ModelRow> rows :
       {std::span<const ModelRow>(kCueRows), std::span<const ModelRow>(kYamahaRows)}) {
    for (const ModelRow& row : rows) {
      if (row.className == className)
        return row;
    }
  }
  ADD_FAILURE() << "no row of " << className;
  return kCueRows[0];
}

struct Unit {
  const char* className;
  const char* writeOpcode;
};
const Unit kUnits[] = {{"Dev_NEC_NR7500A", "AA"}, {"Dev_Panasonic7502", "2A"}};
const int kBusyAnswers[] = {1, 2, devlib::kLongWriteResends, devlib::kLongWriteResends + 1};

class LongWriteResend : public ModelDiscBench,
                        public ::testing::WithParamInterface<std::tuple<Unit, int>> {};

TEST_P(LongWriteResend, TheSameRunGoesAgainWithinTheBound) {
  const auto& [unit, busy] = GetParam();
  ModelRow row = RowOf(unit.className);
  ASSERT_EQ(std::string(row.descriptor), "CW-DRV");
  ASSERT_NO_FATAL_FAILURE(StartModel(row));
  std::string error;
  const auto rule = emu::ParseFaultRule(
      "op " + std::string(unit.writeOpcode) + " #5 long_write times " + std::to_string(busy),
      &error);
  ASSERT_TRUE(rule) << error;
  unit_->faults().Add(*rule);
  ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());

  const uint64_t before = clock_.NowMs();
  const bool written = Write(SettingsFor(Mode::TrackAtOnce));
  const bool withinBound = busy <= devlib::kLongWriteResends;
  EXPECT_EQ(written, withinBound);
  // Every resend waited its pause on the fake clock.
  EXPECT_GE(clock_.NowMs() - before,
            uint64_t{devlib::kLongWritePauseMs} * std::min(busy, devlib::kLongWriteResends));
  std::lock_guard lock(sink->mutex);
  const auto told = [&](zelk::Phase phase, int32_t code) {
    return std::count(sink->messages.begin(), sink->messages.end(),
                      write_bench::Coded{zelk::Operation::Write, phase, code});
  };
  EXPECT_EQ(told(zelk::Phase::Done, zelk::kMsgWriteNoError), withinBound ? 1 : 0);
  EXPECT_EQ(told(zelk::Phase::Failed, zelk::kMsgWriteFailed), withinBound ? 0 : 1);
  if (withinBound)
    ExpectDiscAsPlanned(Mode::TrackAtOnce, row);
  else
    EXPECT_NE(unit_->medium().status(), emu::DiscStatus::Complete);
}

INSTANTIATE_TEST_SUITE_P(CwDrvClasses, LongWriteResend,
                         ::testing::Combine(::testing::ValuesIn(kUnits),
                                            ::testing::ValuesIn(kBusyAnswers)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).className) + "_busy_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace model_bench
