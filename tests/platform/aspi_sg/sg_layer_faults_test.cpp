// How the SG_IO layer copes with a node that goes away or that another
// program takes while a command runs, keeps a failed request's reason for
// the one who polls it, and holds the unit for every command that changes
// the disc.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <scsi/sg.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "platform/aspi.h"
#include "platform/aspi_sg/sg_layer.h"
#include "tests/platform/aspi_sg/sg_fake_system.h"

namespace aspi_sg {
namespace {

using SgLayerFaults = SgLayerFixture;

constexpr const char* kReadGivenUp =
    "the command did not end within its time-out of 60 s: the adapter never ended it, and the "
    "layer gave up waiting after 75 s";
constexpr const char* kWriteGivenUp =
    "the command did not end within its time-out of 120 s: the adapter never ended it, and the "
    "layer gave up waiting after 135 s";

uint32_t Send(SgLayer& layer, uint8_t opcode) {
  SRB_ExecSCSICmd block = ExecBlock(0, SRB_EVENT_NOTIFY, opcode);
  return layer.SendCommand(&block);
}

// A node that hangs up without an answer will never give one: the command
// is given up at once and answered as a unit that is gone, not after a
// busy wait for its deadline.
TEST_F(SgLayerFaults, ANodeThatHangsUpIsGivenUpAtOnceAsGone) {
  AddOneUnit();
  SgLayer layer(fake_.System());
  ASSERT_EQ(layer.GetSupportInfo() & 0xFF, 1u);
  struct Case {
    const char* name;
    int revents;
  };
  const Case cases[] = {
      {"hang-up", POLLHUP},
      {"error", POLLERR},
      {"descriptor gone", POLLNVAL},
      {"readable hang-up with nothing to read", POLLIN | POLLHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.sgIo = [](sg_io_hdr_t&) { return kNoAnswer; };
    fake_.hangUp = c.revents;
    fake_.polls = 0;
    const uint64_t start = clock_.NowMs();
    uint8_t buffer[2048];
    SRB_ExecSCSICmd block =
        ExecBlock(0, SRB_EVENT_NOTIFY | SRB_DIR_IN, 0x28, buffer, sizeof buffer);
    EXPECT_EQ(layer.SendCommand(&block), SS_NO_DEVICE);
    EXPECT_EQ(clock_.NowMs(), start) << "no wait for the deadline";
    EXPECT_EQ(fake_.polls, 1);
    const int held = fake_.LastSgIoFd();
    EXPECT_NE(std::find(fake_.closed.begin(), fake_.closed.end(), held), fake_.closed.end());

    fake_.hangUp = 0;
    fake_.sgIo = [](sg_io_hdr_t&) { return 0; };
    SRB_ExecSCSICmd next = ExecBlock(0, SRB_EVENT_NOTIFY, 0x00);
    EXPECT_EQ(layer.SendCommand(&next), SS_COMP);
    EXPECT_NE(fake_.LastSgIoFd(), held);
  }
}

// When another program takes the node, or the node goes, in the moment the
// layer has let go of it, the unit has no descriptor. Every later command
// tries to open it again and, while that fails, is refused with the reason
// without reaching the kernel; once the node is free the unit works again.
TEST_F(SgLayerFaults, AUnitThatCouldNotBeOpenedAgainIsTriedAgainByEachCommand) {
  struct Case {
    const char* name;
    // Leaves the unit without a descriptor, the node failing opens so.
    std::function<void(SgLayer&, FakeSystem&)> loseTheNode;
    int openError;
    uint8_t status;
    std::string reason;
  };
  const auto giveUpWhileTaken = [](int error) {
    return [error](SgLayer& layer, FakeSystem& fake) {
      fake.sgIo = [&fake, error](sg_io_hdr_t&) {
        fake.SetOpenErrors("sg0", error, error);
        return kNoAnswer;
      };
      EXPECT_EQ(Send(layer, 0x28), SS_ABORTED);
      EXPECT_EQ(layer.GetFailureReason(0, 0), kReadGivenUp);
    };
  };
  const Case cases[] = {
      {"a read given up while another program took the node", giveUpWhileTaken(EBUSY), EBUSY,
       SS_ASPI_IS_BUSY, "/fake-dev/sg0 is in use by another program"},
      {"a read given up while the unit was unplugged", giveUpWhileTaken(ENODEV), ENODEV,
       SS_NO_DEVICE, "/fake-dev/sg0 cannot be opened: No such device"},
      {"a read given up, the node gone from /dev", giveUpWhileTaken(ENOENT), ENOENT, SS_NO_DEVICE,
       "/fake-dev/sg0 cannot be opened: No such file or directory"},
      {"a writer's command given up while another program took the node",
       [](SgLayer& layer, FakeSystem& fake) {
         ASSERT_EQ(Send(layer, 0x2A), SS_COMP);
         fake.sgIo = [&fake](sg_io_hdr_t&) {
           fake.SetOpenErrors("sg0", EBUSY, EBUSY);
           return kNoAnswer;
         };
         EXPECT_EQ(Send(layer, 0x2A), SS_ABORTED);
         EXPECT_EQ(layer.GetFailureReason(0, 0),
                   std::string(kWriteGivenUp) +
                       "; /fake-dev/sg0 is no longer held for writing: it is in use by another "
                       "program");
       },
       EBUSY, SS_ASPI_IS_BUSY, "/fake-dev/sg0 is in use by another program"},
      {"a write refused while another program took the node",
       [](SgLayer& layer, FakeSystem& fake) {
         fake.SetOpenErrors("sg0", EBUSY, EBUSY);
         EXPECT_EQ(Send(layer, 0x2A), SS_ASPI_IS_BUSY);
       },
       EBUSY, SS_ASPI_IS_BUSY, "/fake-dev/sg0 is in use by another program"},
      {"the disc let go while another program took the node",
       [](SgLayer& layer, FakeSystem& fake) {
         ASSERT_EQ(Send(layer, 0x2A), SS_COMP);
         fake.SetOpenErrors("sg0", EBUSY, EBUSY);
         EXPECT_EQ(Send(layer, 0x1E), SS_COMP);
       },
       EBUSY, SS_ASPI_IS_BUSY, "/fake-dev/sg0 is in use by another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    fake.AddHost(0, "ata_piix");
    fake.AddNode("sg0", {5, 0, 0, 0, 0});
    SgLayer layer(fake.System());
    ASSERT_EQ(layer.GetSupportInfo() & 0xFF, 1u);
    c.loseTheNode(layer, fake);

    fake.sgIo = [](sg_io_hdr_t&) { return 0; };
    const int reached = fake.sgIoCalls;
    for (const uint8_t opcode : {uint8_t{0x00}, uint8_t{0x12}, uint8_t{0x2A}}) {
      SCOPED_TRACE(opcode);
      const size_t opened = fake.opened.size();
      EXPECT_EQ(Send(layer, opcode), c.status);
      EXPECT_EQ(layer.GetFailureReason(0, 0), c.reason);
      EXPECT_EQ(fake.opened.size(), opened + 1) << "the node is tried once per command";
    }
    EXPECT_EQ(fake.sgIoCalls, reached) << "nothing reached the kernel";
    EXPECT_EQ(fake.badFdWrites, 0);

    fake.SetOpenErrors("sg0", 0, 0);
    EXPECT_EQ(Send(layer, 0x00), SS_COMP);
    EXPECT_EQ(Send(layer, 0x2A), SS_COMP);
    ASSERT_FALSE(fake.openFlagHistory.empty());
    EXPECT_TRUE(fake.openFlagHistory.back() & O_EXCL) << "the writer holds the unit again";
  }
}

// The reason of a request that timed out is the unit's until another request
// fails on the layer's account: the next queued command running, or going
// well, neither hides nor replaces it, and asking never waits for the
// running command.
TEST_F(SgLayerFaults, ATimedOutRequestKeepsItsReasonWhileTheNextOneRuns) {
  AddOneUnit();
  SgLayer layer(fake_.System());
  ASSERT_EQ(layer.GetSupportInfo() & 0xFF, 1u);
  fake_.sgIo = [](sg_io_hdr_t&) { return kNoAnswer; };
  uint8_t first[2048];
  SRB_ExecSCSICmd timedOut = ExecBlock(0, SRB_DIR_IN, 0x28, first, sizeof first);
  ASSERT_EQ(layer.SendCommand(&timedOut), SS_PENDING);
  ASSERT_TRUE(WaitSettled(timedOut));
  EXPECT_EQ(StatusOf(timedOut), SS_ABORTED);
  EXPECT_EQ(timedOut.hostAdapterStatus, HASTAT_COMMAND_TIMEOUT);

  Gate gate;
  fake_.sgIo = [&gate](sg_io_hdr_t&) {
    gate.Pass();
    return 0;
  };
  uint8_t second[2048];
  SRB_ExecSCSICmd running = ExecBlock(0, SRB_DIR_IN, 0x28, second, sizeof second);
  ASSERT_EQ(layer.SendCommand(&running), SS_PENDING);
  ASSERT_TRUE(gate.WaitForArrival());
  auto asked = std::async(std::launch::async, [&layer] { return layer.GetFailureReason(0, 0); });
  const bool answered = asked.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  gate.Open();
  ASSERT_TRUE(answered) << "the reason waited for the running command";
  EXPECT_EQ(asked.get(), kReadGivenUp);

  ASSERT_TRUE(WaitSettled(running));
  EXPECT_EQ(StatusOf(running), SS_COMP);
  EXPECT_EQ(layer.GetFailureReason(0, 0), kReadGivenUp);
}

// Every command that changes the disc takes the unit for one writer, vendor
// commands included but for those that read data in; reading, asking and
// flushing the cache leave it shared.
TEST_F(SgLayerFaults, EveryCommandThatChangesTheDiscHoldsTheUnit) {
  AddOneUnit();
  struct Case {
    const char* name;
    uint8_t opcode;
    bool exclusive;
    bool readsDataIn = false;
  };
  const Case cases[] = {
      {"WRITE(6)", 0x0A, true},
      {"WRITE(10)", 0x2A, true},
      {"WRITE(12)", 0xAA, true},
      {"BLANK", 0xA1, true},
      {"RESERVE TRACK", 0x53, true},
      {"SEND CUE SHEET", 0x5D, true},
      {"CLOSE TRACK/SESSION", 0x5B, true},
      {"FORMAT UNIT", 0x04, true},
      {"WRITE FILEMARKS", 0x10, true},
      {"a vendor write", 0xE6, true},
      {"a vendor fixation", 0xE9, true},
      {"a vendor read of CD audio", 0xD8, false, true},
      {"a vendor status read", 0xE9, false, true},
      {"READ(10)", 0x28, false},
      {"INQUIRY", 0x12, false},
      {"SYNCHRONIZE CACHE", 0x35, false},
      {"START STOP UNIT", 0x1B, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SgLayer layer(fake_.System());
    ASSERT_EQ(layer.GetSupportInfo() & 0xFF, 1u);
    const size_t opens = fake_.openFlagHistory.size();
    uint8_t data[16] = {};
    SRB_ExecSCSICmd block =
        c.readsDataIn ? ExecBlock(0, SRB_EVENT_NOTIFY | SRB_DIR_IN, c.opcode, data, sizeof data)
                      : ExecBlock(0, SRB_EVENT_NOTIFY, c.opcode);
    EXPECT_EQ(layer.SendCommand(&block), SS_COMP);
    EXPECT_EQ(fake_.openFlagHistory.size(), opens + (c.exclusive ? 1 : 0));
    EXPECT_EQ((fake_.openFlagHistory.back() & O_EXCL) != 0, c.exclusive);
  }
}

}  // namespace
}  // namespace aspi_sg
