// The fault script: rules in their text form, and what each kind does to the
// commands it picks.
#include <gtest/gtest.h>

#include <cstring>

#include "emu_bus.h"

namespace emu_test {
namespace {

// Runs an emulated recorder with scripted faults and checks, command by command, which replies
// change and when normal service returns. Rules in text form are parsed into a UnitConfig, a Bus
// is built on that config, and check conditions are compared as sense key/ASC/ASCQ in hex. A rule
// that does not parse is reported as a test failure and left out, so the test still runs without
// it. Timed faults and the speed model follow the bus's clock, which tests advance by hand, while
// pending requests move on only when the host is polled.
emu::UnitConfig WithFaults(std::initializer_list<const char*> rules) {
  emu::UnitConfig config;
  for (const char* text : rules) {
    std::string error;
    auto rule = emu::ParseFaultRule(text, &error);
    EXPECT_TRUE(rule) << text << ": " << error;
    if (rule)
      config.faults.push_back(*rule);
  }
  return config;
}

// Six zero bytes are TEST UNIT READY, the command that "op 00" rules pick.
Reply Tur(Bus& bus) {
  return bus.None({0, 0, 0, 0, 0, 0});
}

TEST(FaultRules, TextFormAndMistakes) {
  const auto rule = emu::ParseFaultRule("op AA #3 check 3/0C/09 times 2", nullptr);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->opcode, 0xAA);
  EXPECT_EQ(rule->occurrence, 3);
  EXPECT_EQ(rule->sense, (emu::Sense{3, 0x0C, 0x09}));
  EXPECT_EQ(rule->times, 2);
  // Each entry breaks the grammar in its own way: a missing part, a zero count, an unknown disc or
  // action, or words left over.
  for (const char* bad :
       {"", "op", "op ZZ check 3/0C/09", "op AA #0 check 3/0C/09", "op AA check 3/0C",
        "op AA check 3/0C/09 times 0", "lba x slow 5", "op AA write_fail", "op 00 swap cdr99",
        "op 00 unit_attention 30", "op 00 pending", "op 00 explode", "op 00 tray_open extra",
        "after 100 vanish", "after 5 check 3/0C/00"}) {
    // Declared inside the loop so that a message left by the previous rule cannot satisfy the
    // check for this one.
    std::string error;
    EXPECT_FALSE(emu::ParseFaultRule(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(FaultScript, CheckConditionOnTheChosenOccurrencesOnly) {
  // The second rule counts commands that the first one failed as well: 1 is good, 2 and 3 give
  // 3/11/00, 4 and 5 are good, and 6 is the unit attention.
  Bus bus(WithFaults({"op 00 #2 check 3/11/00 times 2", "op any #6 unit_attention 29"}));
  EXPECT_TRUE(Tur(bus).good());
  EXPECT_EQ(Tur(bus).sense(), "3/11/00");
  EXPECT_EQ(Tur(bus).sense(), "3/11/00");
  EXPECT_TRUE(Tur(bus).good());
  EXPECT_TRUE(Tur(bus).good());
  EXPECT_EQ(Tur(bus).sense(), "6/29/00");
  EXPECT_TRUE(Tur(bus).good());
}

TEST(FaultScript, BecomingReadyForAWhileOnTheClock) {
  // The period starts with the first command the rule hits and ends by time, not by a number of
  // commands: still not ready 4999 ms later, ready at 5000.
  Bus bus(WithFaults({"op 00 becoming_ready 5000"}));
  EXPECT_EQ(Tur(bus).sense(), "2/04/01");
  bus.clock().Advance(4999);
  EXPECT_EQ(Tur(bus).sense(), "2/04/01");
  bus.clock().Advance(1);
  EXPECT_TRUE(Tur(bus).good());
}

TEST(FaultScript, AUnitWithoutItsOwnClockFollowsTheCurrentOne) {
  // The unit is built before the fake clock comes into scope, so this passes only if the clock is
  // looked up while commands run and not kept from construction.
  emu::Unit unit(WithFaults({"op 00 becoming_ready 5000"}));
  platform::FakeClock clock(1000);
  platform::ScopedClock scope(clock);
  const uint8_t tur[6] = {};
  emu::Command c;
  c.cdb = tur;
  c.cdbLength = 6;
  unit.Execute(c);
  EXPECT_EQ(c.sense, emu::sense::kBecomingReady);
  clock.Advance(5000);
  // The same Command object is used again, so Execute has to leave check false on success whatever
  // the first run put there.
  unit.Execute(c);
  EXPECT_FALSE(c.check);
}

TEST(FaultScript, LongWriteInProgressLeavesTheDiscAlone) {
  Bus bus(WithFaults({"op AA long_write times 3"}));
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(bus.WriteAudio(0, 10).sense(), "2/04/08");
  // The same address is accepted once the three refusals are used up, so the refused writes
  // recorded nothing and did not move the next writable address.
  EXPECT_TRUE(bus.WriteAudio(0, 10).good());
  EXPECT_TRUE(bus.unit().violations().empty());
}

TEST(FaultScript, WriteFailsAfterNBlocksWithTheFirstLostAddress) {
  Bus bus(WithFaults({"after 100 write_fail"}));
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(bus.WriteAudio(0, 80).good());
  // 80 blocks are already down, so only 20 of these 40 are recorded: blocks 80 to 99 survive and
  // 100 is the first one lost.
  const Reply r = bus.WriteAudio(80, 40);
  EXPECT_EQ(r.sense(), "3/0C/09");
  // REQUEST SENSE gives the same sense data, the lost address included.
  const Reply sense = bus.In({0x03, 0, 0, 0, 18, 0}, 18);
  // 0xF0 is response code 70h with the valid bit, which says that bytes 3 to 6 hold an address.
  EXPECT_EQ(sense.data[0], 0xF0);
  EXPECT_EQ(sense.data[2], 0x03);
  EXPECT_EQ(emu::Get32(&sense.data[3]), 100u);
  const emu::Track& t = bus.unit().medium().tracks.front();
  // The track keeps what was recorded before the failure and is marked damaged; block 99, the last
  // good one, must still read back intact.
  EXPECT_EQ(t.length, 100);
  EXPECT_TRUE(t.damaged);
  EXPECT_TRUE(BlockMatches(bus.unit().ReadBlock(99), 99, 1));
}

TEST(FaultScript, FaultByAddressHitsTheReadThatCoversIt) {
  Bus bus(WithFaults({"lba 50 check 3/11/00"}));
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(bus.WriteAudio(0, 40).good());
  // The command spans blocks 40 to 59, so the rule for 50 fires although 50 is not its start
  // address. The repeat from 40 succeeds because the rule is spent and none of the refused blocks
  // were recorded.
  EXPECT_EQ(bus.WriteAudio(40, 20).sense(), "3/11/00");
  EXPECT_TRUE(bus.WriteAudio(40, 20).good());
}

TEST(FaultScript, DiscSwappedAndTrayPulledOpenBetweenCommands) {
  // Both rules count only opcode 00, so the READ DISC INFORMATION between the second and third
  // TEST UNIT READY does not shift the tray fault.
  Bus bus(WithFaults({"op 00 #2 swap cdr80", "op 00 #3 tray_open"}));
  EXPECT_TRUE(Tur(bus).good());
  EXPECT_EQ(Tur(bus).sense(), "6/28/00");
  const Reply di = bus.In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
  // Byte 21 holds the minute of the last possible lead-out start; 79 shows that the 80-minute disc
  // is really in.
  EXPECT_EQ(di.data[21], 79);
  EXPECT_EQ(Tur(bus).sense(), "2/3A/02");
  // Start and LoEj together pull the tray in. The reload raises a medium-change unit attention,
  // reported once before the unit is ready.
  EXPECT_TRUE(bus.None({0x1B, 0, 0, 0, 0x03, 0}).good());
  EXPECT_EQ(Tur(bus).sense(), "6/28/00");
  EXPECT_TRUE(Tur(bus).good());
}

// A unit pulled off the bus answers nothing from then on, as an address with
// no device; the commands it never got are not in its log.
TEST(FaultScript, AVanishedUnitIsNoDeviceFromThatCommandOn) {
  Bus bus(WithFaults({"op any #3 vanish"}));
  EXPECT_TRUE(Tur(bus).good());
  EXPECT_TRUE(bus.In({0x12, 0, 0, 0, 36, 0}, 36).good());
  // Two rounds, because the rule matches only the third command while the unit has to stay gone
  // after it.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Tur(bus).aspi, SS_NO_DEVICE);
    EXPECT_EQ(bus.In({0x12, 0, 0, 0, 36, 0}, 36).aspi, SS_NO_DEVICE);
  }
  EXPECT_EQ(bus.unit().log().lines().size(), 2u);
  // This request carries no CDB, so the absence must show at the ASPI level too and not only when
  // a command is executed.
  SRB_GDEVBlock type{};
  type.command = SC_GET_DEV_TYPE;
  EXPECT_EQ(bus.host().Send(&type), SS_NO_DEVICE);
  EXPECT_TRUE(bus.unit().violations().empty());
}

TEST(FaultScript, SlowCommandTakesItsTimeOnTheClock) {
  Bus bus(WithFaults({"op 35 slow 3000"}));
  const uint64_t before = bus.clock().NowMs();
  EXPECT_TRUE(bus.Sync().good());
  // Nothing here advances the clock, so the 3000 ms come from the command itself.
  EXPECT_EQ(bus.clock().NowMs() - before, 3000u);
}

// Counts completion callbacks. Called gets a pointer to completion and casts it back to the
// Notice, which works only while completion stays the first member.
struct Notice {
  AspiCompletion completion{&Notice::Called};
  int calls = 0;
  static void Called(AspiCompletion* self) { reinterpret_cast<Notice*>(self)->calls++; }
};

// Builds a TEST UNIT READY request; value initialization leaves the CDB, adapter and target at
// zero. The notify flag and the completion pointer are set together or not at all. The caller's
// block must outlive the request, since its status is written when a later poll ends it.
SRB_ExecSCSICmd TurBlock(Notice* notice) {
  SRB_ExecSCSICmd srb{};
  srb.command = SC_EXEC_SCSI_CMD;
  srb.flags = static_cast<uint8_t>(notice ? SRB_EVENT_NOTIFY : 0);
  srb.senseLength = 32;
  srb.cdbLength = 6;
  srb.completion = notice ? &notice->completion : nullptr;
  return srb;
}

TEST(FaultScript, PendingRequestEndsAfterItsPollsAndNotifiesOnce) {
  // "times 2" covers the two requests sent below, and each of them needs three polls of its own.
  // Send does not count as one: the status is still pending after two calls to Poll.
  Bus bus(WithFaults({"op 00 pending 3 times 2"}));
  Notice notice;
  SRB_ExecSCSICmd srb = TurBlock(&notice);
  EXPECT_EQ(bus.host().Send(&srb), SS_PENDING);
  bus.host().Poll();
  bus.host().Poll();
  EXPECT_EQ(srb.status, SS_PENDING);
  EXPECT_EQ(notice.calls, 0);
  bus.host().Poll();
  EXPECT_EQ(srb.status, SS_COMP);
  EXPECT_EQ(notice.calls, 1);

  SRB_ExecSCSICmd polled = TurBlock(nullptr);
  EXPECT_EQ(bus.host().Send(&polled), SS_PENDING);
  for (int i = 0; i < 3; ++i)
    bus.host().SupportInfo();  // every entry into the layer is a poll
  EXPECT_EQ(polled.status, SS_COMP);
  // The second block asked for no notification, so the count stays at the first request's single
  // call.
  EXPECT_EQ(notice.calls, 1);
}

TEST(FaultScript, RequestThatNeverEndsIsAborted) {
  Bus bus(WithFaults({"op 00 pending never"}));
  Notice notice;
  SRB_ExecSCSICmd srb = TurBlock(&notice);
  EXPECT_EQ(bus.host().Send(&srb), SS_PENDING);
  for (int i = 0; i < 100; ++i)
    bus.host().Poll();
  EXPECT_EQ(srb.status, SS_PENDING);
  // The abort request completes with SS_COMP itself, while the aborted block gets SS_ABORTED and
  // its one notification. Nothing may stay pending, because srb is a local of this test.
  SRB_Abort abort{};
  abort.command = SC_ABORT_SRB;
  abort.toAbort = &srb;
  EXPECT_EQ(bus.host().Send(&abort), SS_COMP);
  EXPECT_EQ(srb.status, SS_ABORTED);
  EXPECT_EQ(notice.calls, 1);
  EXPECT_EQ(bus.host().pendingCount(), 0u);
}

TEST(SpeedModel, BufferFillsDrainsOnTheClockAndRunsDry) {
  emu::UnitConfig config;
  config.speedModel = true;
  config.bufferKb = 1024;
  Bus bus(config);
  ASSERT_TRUE(bus.None({0xBB, 0, 0xFF, 0xFF, 0x02, 0xC4, 0, 0, 0, 0, 0, 0}).good());  // 4x
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(bus.WriteAudio(0, 300).good());  // 705600 bytes
  const Reply cap = bus.In({0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12);
  EXPECT_EQ(emu::Get32(&cap.data[4]), 1024u * 1024u);
  // The free space is reported right after the write, with the clock not moved in between, so all
  // 705600 bytes still count as buffered.
  EXPECT_EQ(emu::Get32(&cap.data[8]), 1024u * 1024u - 300u * 2352u);
  // More than the buffer holds: the write waits on the clock for room.
  const uint64_t before = bus.clock().NowMs();
  // 342976 bytes are free and 705600 are needed, so 362624 must drain first, about half a second
  // at 4x.
  ASSERT_TRUE(bus.WriteAudio(300, 300).good());
  EXPECT_GT(bus.clock().NowMs(), before);
  // Four seconds without data at 4x empty the buffer: an underrun.
  bus.clock().Advance(4000);
  EXPECT_EQ(bus.WriteAudio(600, 10).sense(), "3/0C/09");
  EXPECT_EQ(bus.unit().underruns(), 1u);
  EXPECT_EQ(bus.unit().violations().size(), 1u);
}

TEST(SpeedModel, UnderrunFreeRecordingCarriesOnAndImmediateFlushIsLongWrite) {
  emu::UnitConfig config;
  config.speedModel = true;
  Bus bus(config);
  ASSERT_TRUE(bus.EditPage05([](uint8_t* p) {
                   p[2] = 0x41;  // underrun-free, track-at-once
                   p[3] = 0;
                   p[4] = 0;
                 })
                  .good());
  // With the underrun-free bit set, the minute of silence that follows still counts as an
  // underrun, but the next write at block 100 is taken.
  ASSERT_TRUE(bus.WriteAudio(0, 100).good());
  bus.clock().Advance(60000);
  EXPECT_TRUE(bus.WriteAudio(100, 100).good());
  EXPECT_EQ(bus.unit().underruns(), 1u);
  // Byte 1 value 0x02 is the Immed bit: the flush returns at once and the unit reports a long
  // write until the buffer has drained, well within the 2000 ms below.
  EXPECT_TRUE(bus.None({0x35, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}).good());
  EXPECT_EQ(Tur(bus).sense(), "2/04/08");
  bus.clock().Advance(2000);
  EXPECT_TRUE(Tur(bus).good());
  EXPECT_TRUE(bus.unit().violations().empty());
}

TEST(SpeedModel, ImmediateCloseIsNotReadyWhileTheLeadInAndLeadOutAreWritten) {
  emu::UnitConfig config;
  config.speedModel = true;
  Bus bus(config);
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(bus.WriteAudio(0, 75).good());
  ASSERT_TRUE(bus.Sync().good());
  ASSERT_TRUE(bus.None({0x5B, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0}).good());
  // 4500 + 6750 blocks at 8x: 18.75 seconds.
  EXPECT_EQ(Tur(bus).sense(), "2/04/07");
  // 18700 ms is just short of the 18750 needed, and another 100 ms passes it.
  bus.clock().Advance(18700);
  EXPECT_EQ(Tur(bus).sense(), "2/04/07");
  bus.clock().Advance(100);
  EXPECT_TRUE(Tur(bus).good());
  // Without Immed the command itself takes that long on the clock.
  Bus waiting(config);
  ASSERT_TRUE(waiting.SetWrite(1, 0, 0, 3).good());
  ASSERT_TRUE(waiting.WriteAudio(0, 75).good());
  const uint64_t before = waiting.clock().NowMs();
  ASSERT_TRUE(waiting.CloseSession().good());
  EXPECT_GE(waiting.clock().NowMs() - before, 18750u);
  EXPECT_TRUE(Tur(waiting).good());
}

}  // namespace
}  // namespace emu_test
