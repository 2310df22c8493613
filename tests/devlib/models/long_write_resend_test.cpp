// "Long write in progress" on the audio blocks of one class of each family
// whose write body resends a run: the unit has not taken the run, so the
// same run goes again after a short pause on the fake clock, also where the
// block writer asked for an asynchronous start. Within the bound the disc is
// written as planned, every block once; past it the write fails, leaves no
// closed disc and is never reported as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <tuple>

#include "engine/devlib/models/shared_bodies.h"
#include "tests/devlib/models/every_family_rows.h"
#include "tests/devlib/models/model_fault_bench.h"

namespace model_bench {
namespace {

const ModelRow& RowOf(std::string_view className) {
  for (std::span<const ModelRow> rows :
       {CueFamilyRows(), RawFamilyRows(), YamahaFamilyRows(), ECommandFamilyRows(),
        SonyCduFamilyRows(), JvcTeacFamilyRows()}) {
    for (const ModelRow& row : rows) {
      if (row.className == className)
        return row;
    }
  }
  ADD_FAILURE() << "no row of " << className;
  return CueFamilyRows()[0];
}

// The run that is answered busy: the fifth write where the command carries
// no address of its own, else the one that holds block 100 of the first
// track (behind any lead-in and pregap the class writes itself).
struct Unit {
  const char* className;
  Mode mode;
  const char* trigger;
  const char* busyAnswer;
};
const Unit kUnits[] = {
    {"Dev_NEC_NR7500A", Mode::TrackAtOnce, "op AA #5", "long_write"},
    {"Dev_Panasonic7502", Mode::TrackAtOnce, "op 2A #5", "long_write"},
    {"Dev_Phi_PRW1208", Mode::TrackAtOnce, "lba 100", "long_write"},
    {"Dev_Phi_PRW1208", Mode::DiscAtOnce, "lba 100", "long_write"},
    {"Dev_RicohMP6200A", Mode::TrackAtOnce, "op 2A #5", "long_write"},
    {"Dev_Yamaha100", Mode::TrackAtOnce, "lba 100", "long_write"},
    // The CDR100's own way of saying that it cannot take blocks yet.
    {"Dev_Yamaha100", Mode::TrackAtOnce, "lba 100", "check 9/00/00"},
    {"Dev_SonyCDU920", Mode::TrackAtOnce, "op E1 #5", "long_write"},
    {"Dev_JVC2010", Mode::TrackAtOnce, "lba 100", "long_write"},
    {"Dev_TEAC56S", Mode::TrackAtOnce, "lba 100", "long_write"},
    {"Dev_Plasmon", Mode::TrackAtOnce, "lba 100", "long_write"},
    {"Dev_IMS522", Mode::TrackAtOnce, "op 2A #5", "long_write"},
    {"Dev_IMS522", Mode::DiscAtOnce, "op 2A #5", "long_write"},
    {"Dev_RicohRO1420", Mode::TrackAtOnce, "op 0A #5", "long_write"},
    {"Dev_Panasonic", Mode::TrackAtOnce, "op 0A #5", "long_write"},
    {"Dev_Delta", Mode::TrackAtOnce, "lba 100", "long_write"},
    {"Dev_MMP3Ver8RW", Mode::TrackAtOnce, "lba 100", "long_write"},
};
const int kBusyAnswers[] = {1, 2, devlib::kLongWriteResends, devlib::kLongWriteResends + 1};

class LongWriteResend : public ModelDiscBench,
                        public ::testing::WithParamInterface<std::tuple<Unit, int>> {};

TEST_P(LongWriteResend, TheSameRunGoesAgainWithinTheBound) {
  const auto& [unit, busy] = GetParam();
  const ModelRow& row = RowOf(unit.className);
  ASSERT_NO_FATAL_FAILURE(StartModel(row));
  std::string error;
  const auto rule = emu::ParseFaultRule(
      std::string(unit.trigger) + " " + unit.busyAnswer + " times " + std::to_string(busy), &error);
  ASSERT_TRUE(rule) << error;
  unit_->faults().Add(*rule);
  ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());

  const uint64_t before = clock_.NowMs();
  const bool written = Write(SettingsFor(unit.mode));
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
  EXPECT_EQ(told(zelk::Phase::Done, zelk::kMsgNoError), withinBound ? 1 : 0);
  EXPECT_EQ(told(zelk::Phase::Failed, zelk::kMsgWriteFailed), withinBound ? 0 : 1);
  if (withinBound) {
    if (row.settleMs != 0)
      clock_.SleepMs(row.settleMs);
    ExpectDiscAsPlanned(unit.mode, row);
  } else {
    EXPECT_NE(unit_->medium().status(), emu::DiscStatus::Complete);
    // The track the write gave up on is short of its areas: a unit that is
    // then told to end it refuses, and says so.
    expectViolations_ = true;
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, LongWriteResend,
                         ::testing::Combine(::testing::ValuesIn(kUnits),
                                            ::testing::ValuesIn(kBusyAnswers)),
                         [](const auto& info) {
                           const Unit& unit = std::get<0>(info.param);
                           return std::string(unit.className) +
                                  (unit.mode == Mode::DiscAtOnce ? "_dao" : "_tao") +
                                  (std::string(unit.busyAnswer) == "long_write" ? "" : "_key9") +
                                  "_busy_" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace model_bench
