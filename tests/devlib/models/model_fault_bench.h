#pragma once

// A family's model classes written through the whole engine to a unit that
// is given fault rules before the disc is planned: a row a model class, as
// in ModelDiscBench, and the unit's log holding only what the write sent.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/emu/fault_script.h"
#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {

class ModelFaultBench : public ModelDiscBench, public ::testing::WithParamInterface<ModelRow> {
 protected:
  // The row's unit with `faults` (rules in the fault script's words) added,
  // three tracks planned, and the log cleared of the start's commands.
  void StartWith(std::initializer_list<std::string> faults) {
    ASSERT_NO_FATAL_FAILURE(StartRowWith(GetParam(), faults));
  }

  void StartRowWith(const ModelRow& row, std::initializer_list<std::string> faults) {
    ASSERT_NO_FATAL_FAILURE(StartModel(row));
    for (const std::string& text : faults) {
      std::string error;
      const auto rule = emu::ParseFaultRule(text, &error);
      ASSERT_TRUE(rule) << text << ": " << error;
      unit_->faults().Add(*rule);
    }
    ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
    unit_->log().Clear();
  }

  // A track-at-once write on the started unit: where the class gets past
  // the unit's fault (`getsPast`) every block reaches the disc once; where
  // it does not, the write fails, and nothing counts as written that was not.
  void ExpectWrittenOnlyIf(bool getsPast) {
    const bool ok = Write(SettingsFor(Mode::TrackAtOnce));
    EXPECT_EQ(ok, getsPast);
    if (ok)
      ExpectDiscAsPlanned(Mode::TrackAtOnce, GetParam());
    else
      EXPECT_NE(unit_->medium().status(), emu::DiscStatus::Complete);
  }

  // A track-at-once write on the started unit fails within an hour, the disc
  // not complete.
  void ExpectWriteFailsWithinAnHour() {
    const uint64_t before = clock_.NowMs();
    EXPECT_FALSE(Write(SettingsFor(Mode::TrackAtOnce)));
    EXPECT_LT(clock_.NowMs() - before, uint64_t{60} * 60 * 1000);
    EXPECT_NE(unit_->medium().status(), emu::DiscStatus::Complete);
  }

  // Whether the unit was sent a command with any of `opcodes` (as the log
  // spells them, "2A").
  bool AnySent(std::initializer_list<std::string_view> opcodes) {
    for (const std::string& line : unit_->log().lines()) {
      for (std::string_view opcode : opcodes) {
        if (line.starts_with(opcode) && line.size() > opcode.size() && line[opcode.size()] == ' ')
          return true;
      }
    }
    return false;
  }
};

}  // namespace model_bench
