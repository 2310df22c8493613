/*
 * Runs the SCSI transport against a layer made of test handlers instead of hardware. The installed
 * entry points pass request blocks to FakeSend, which finds the current FakeLayer through g_layer,
 * and a handler's status comes back as the transport's result and error text. Most of these tests
 * use a fake clock, so time-outs pass without real waiting; the threaded tests install the layer
 * themselves and run in real time. The last group loads a real layer file chosen through an
 * environment variable. The entry points and g_layer are global, so a layer must be unloaded
 * before its FakeLayer goes away.
 */
#include "engine/devlib/aspi_transport.h"
#include "engine/devlib/devlib_files.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/dynamic_library.h"

namespace zelk {
namespace {

// A layer in the test's hands: each request kind has a handler, and every
// request block that arrives is kept by value and by address.
struct FakeLayer {
  // The low byte is the number of host adapters and the byte above it the status, so this default
  // means success with one adapter.
  uint32_t supportInfo = (SS_COMP << 8) | 1;
  // Completes at once, in the block as well as in the return value, and never calls the block's
  // completion.
  std::function<uint32_t(SRB_ExecSCSICmd&)> exec = [](SRB_ExecSCSICmd& block) {
    block.status = SS_COMP;
    return uint32_t{SS_COMP};
  };
  // Has no default: calling an empty std::function throws, so a test that reaches the adapter
  // inquiry must set this first.
  std::function<uint32_t(SRB_HAInquiry&)> inquiry;
  // Device type by target; absent targets answer "no device".
  std::map<int, uint8_t> deviceTypes;
  // Ends the aborted command by storing its status atomically, as the transport may be watching
  // that byte. toAbort must point to an SRB_ExecSCSICmd that still exists.
  std::function<uint32_t(SRB_Abort&)> abort = [](SRB_Abort& block) {
    auto* target = static_cast<SRB_ExecSCSICmd*>(block.toAbort);
    std::atomic_ref<uint8_t>(target->status).store(SS_ABORTED);
    return uint32_t{SS_COMP};
  };

  // Guards the lists below while requests arrive. Tests read them without the lock, once no
  // command is being sent.
  std::mutex mutex;
  // The copy keeps a block as it was on arrival, since the original may be changed or released
  // later. The address identifies the block, so that an abort can be matched to the command it
  // names.
  std::vector<SRB_ExecSCSICmd> execs;
  std::vector<SRB_ExecSCSICmd*> execAddresses;
  std::vector<int> deviceTypeTargets;
  std::vector<void*> aborted;
};

// The entry points are plain functions with no object of their own, so they reach the layer
// through this pointer. It must be set whenever one of them can be called.
FakeLayer* g_layer = nullptr;

uint32_t FakeSupportInfo() {
  return g_layer->supportInfo;
}

uint32_t FakeSend(void* srb) {
  FakeLayer& layer = *g_layer;
  // The first byte of a request block is its command code, so it can be read before the block's
  // type is known. An unlisted code drops out of the switch to SS_INVALID_SRB.
  switch (static_cast<uint8_t*>(srb)[0]) {
    case SC_HA_INQUIRY:
      return layer.inquiry(*static_cast<SRB_HAInquiry*>(srb));
    case SC_GET_DEV_TYPE: {
      auto& block = *static_cast<SRB_GDEVBlock*>(srb);
      std::lock_guard<std::mutex> lock(layer.mutex);
      // Recorded before the lookup, so probes of absent targets are listed too.
      layer.deviceTypeTargets.push_back(block.target);
      const auto found = layer.deviceTypes.find(block.target);
      if (found == layer.deviceTypes.end())
        return block.status = SS_NO_DEVICE;
      block.deviceType = found->second;
      return block.status = SS_COMP;
    }
    case SC_EXEC_SCSI_CMD: {
      auto& block = *static_cast<SRB_ExecSCSICmd*>(srb);
      {
        // The lock ends before the handler runs. Held any longer, it would serialize the commands
        // itself, and the test for overlapping commands would prove nothing.
        std::lock_guard<std::mutex> lock(layer.mutex);
        layer.execs.push_back(block);
        layer.execAddresses.push_back(&block);
      }
      return layer.exec(block);
    }
    case SC_ABORT_SRB: {
      auto& block = *static_cast<SRB_Abort*>(srb);
      {
        std::lock_guard<std::mutex> lock(layer.mutex);
        layer.aborted.push_back(block.toAbort);
      }
      return layer.abort(block);
    }
  }
  return SS_INVALID_SRB;
}

const char* FakeDescription() {
  return "fake layer";
}

// Has a reason for unit 0:3 only; any other unit gets an empty text.
uint32_t FakeBusyReason(uint8_t hostAdapter, uint8_t target, char* text, uint32_t size) {
  return aspi::CopyReason(
      hostAdapter == 0 && target == 3 ? "unit 0:3 is in use by another program" : "", text, size);
}

class TransportTest : public ::testing::Test {
 protected:
  // The pointer is set before the entry points are installed, and TearDown goes the other way, so
  // no installed entry point is left with a null layer.
  void SetUp() override {
    g_layer = &layer_;
    InstallAspiEntryPoints({FakeSupportInfo, FakeSend, FakeDescription});
  }
  void TearDown() override {
    UnloadAspiLibrary();
    g_layer = nullptr;
  }

  FakeLayer layer_;
  platform::FakeClock clock_;
  // Declared after clock_ and so destroyed before it: the replacement is undone while the clock
  // still exists.
  platform::ScopedClock scopedClock_{clock_};
};

// Texts and results of the support check, as the manager sees them.
TEST_F(TransportTest, SupportCheckClassifiesTheLayersAnswer) {
  struct Case {
    uint32_t info;
    bool ok;
    uint16_t adapters;
    const char* managerText;
  };
  const Case cases[] = {
      {(SS_COMP << 8) | 3, true, 3, ""},
      // An old manager still counts its adapters and lets the scan go on.
      {(SS_OLD_MANAGER << 8) | 2, true, 2, ""},
      {(SS_COMP << 8) | 0, false, 0, "No Host Adapter found"},
      {(SS_ILLEGAL_MODE << 8) | 1, false, 0, "ASPI for Windows does not support this mode!\n"},
      {(SS_NO_ASPI << 8) | 1, false, 0, "No ASPI managers were found!\n"},
      {(0x55 << 8) | 1, false, 0, "Aspi for Windows not Installed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    layer_.supportInfo = c.info;
    // Installed anew for each case because the previous round's manager took the layer down with
    // it.
    InstallAspiEntryPoints({FakeSupportInfo, FakeSend, FakeDescription});
    AspiManager manager;  // unloads the layer when it ends
    EXPECT_EQ(manager.Init(false), c.ok);
    EXPECT_EQ(manager.GetErrorText(), c.managerText);
    // A refused layer counts no adapters even if its low byte said 1.
    EXPECT_EQ(manager.GetHostAdapterCount(), c.ok ? c.adapters : 0);
    // The status byte is kept as the layer gave it. With no adapters, Init fails although this
    // status is SS_COMP.
    EXPECT_EQ(GetAspiLastStatus(), c.info >> 8);
  }
}

TEST_F(TransportTest, MissingLayerFailsTheSupportCheckAndEveryCommand) {
  UnloadAspiLibrary();
  EXPECT_FALSE(CheckAspiSupport());
  EXPECT_EQ(GetAspiLastStatus(), SS_NO_ASPI);

  // An empty set of entry points is a second way to have no layer; it must fail as cleanly as none
  // installed at all.
  InstallAspiEntryPoints({});
  AspiManager manager;
  EXPECT_FALSE(manager.Init(false));
  EXPECT_EQ(manager.GetErrorText(), "WNASPI32.DLL not found");

  AspiTransport transport(0, 1, 0);
  uint8_t cdb[6] = {};
  uint16_t maxTargets = 0;
  EXPECT_FALSE(transport.ExecSrbSync(kCdb6, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_FALSE(transport.StartSrbAsync(kCdb6, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_FALSE(transport.HostAdapterInquiry(maxTargets));
  EXPECT_EQ(transport.GetDeviceType(), 0xFFFF);
  // This is the text of the device type request just before, which names the target, 1.
  EXPECT_EQ(transport.GetAspiErrorText(), "No Device at 1\n");
  EXPECT_EQ(transport.AbortSrb(nullptr), uint32_t{SS_ERR});
}

// The identifier has room for 16 characters and a terminating zero. Shorter ones are filled up
// with zeros, so copying 16 bytes from it stays inside the array.
struct InquiryCase {
  const char* name;
  char id[17];
  uint8_t reportedTargets;
  std::map<int, uint8_t> deviceTypes;
  uint16_t maxTargets;
  bool probes;
};

// A reported count is taken as it is: 16 gives 16 without a probe. With none reported, "atapi" and
// "ESDI_506" give 2 unprobed, while the padded identifier is probed and gives 8 if a target
// answers type 5, otherwise 2. A lone type 0 at target 3 therefore still gives 2.
TEST_F(TransportTest, HostAdapterInquiryWorksOutTheTargetCount) {
  const InquiryCase cases[] = {
      // The whole 16-character identifier is compared, so a blank-padded
      // "ATAPI" is not the two-target case and its bus is probed.
      {"padded ATAPI, unit at 5", "ATAPI           ", 0, {{5, 5}}, 8, true},
      {"padded ATAPI, nothing", "ATAPI           ", 0, {}, 2, true},
      {"padded ATAPI, disk only", "ATAPI           ", 0, {{3, 0}}, 2, true},
      {"exactly atapi", "atapi", 0, {{5, 5}}, 2, false},
      {"ESDI", "ESDI_506", 0, {{5, 5}}, 2, false},
      {"reported count", "aic7xxx", 16, {{5, 5}}, 16, false},
  };
  for (const InquiryCase& c : cases) {
    SCOPED_TRACE(c.name);
    layer_.deviceTypeTargets.clear();
    layer_.deviceTypes = c.deviceTypes;
    layer_.inquiry = [&c](SRB_HAInquiry& block) {
      EXPECT_EQ(block.hostAdapter, 1);
      std::memcpy(block.adapterId, c.id, 16);
      // This byte carries the adapter's own target count; zero means it reported none.
      block.adapterUnique[3] = c.reportedTargets;
      return block.status = SS_COMP;
    };
    AspiTransport transport(1, 0, 0);
    uint16_t maxTargets = 0;
    const std::optional<std::string> id = transport.HostAdapterInquiry(maxTargets);
    ASSERT_TRUE(id);
    // The padded identifier fills all 16 bytes without a zero, hence the bounded length. Its
    // trailing blanks are expected in the result.
    EXPECT_EQ(*id, std::string(c.id, strnlen(c.id, 16)));
    EXPECT_EQ(maxTargets, c.maxTargets);
    // Probing starts at target 2 and goes on to 7 even after target 5 has answered; targets 0 and
    // 1 are not asked.
    const std::vector<int> probed =
        c.probes ? std::vector<int>{2, 3, 4, 5, 6, 7} : std::vector<int>{};
    EXPECT_EQ(layer_.deviceTypeTargets, probed);
  }
}

TEST_F(TransportTest, HostAdapterInquiryFailureAndLargeTransferAdapters) {
  layer_.inquiry = [](SRB_HAInquiry& block) { return block.status = SS_INVALID_HA; };
  AspiTransport transport(0, 0, 0);
  // An arbitrary value that no inquiry here produces, to show that a failed one leaves the
  // caller's count alone.
  uint16_t maxTargets = 77;
  EXPECT_FALSE(transport.HostAdapterInquiry(maxTargets));
  EXPECT_EQ(maxTargets, 77);

  // The setting is global, so it is put into a known state first and switched off again at the end
  // for the tests that follow.
  devlib::SetLargeTransfers(false);
  EXPECT_FALSE(devlib::GetLargeTransfers());
  layer_.inquiry = [](SRB_HAInquiry& block) {
    std::memcpy(block.adapterId, "epst_scsi", 9);
    block.adapterUnique[3] = 8;
    return block.status = SS_COMP;
  };
  EXPECT_TRUE(transport.HostAdapterInquiry(maxTargets));
  EXPECT_TRUE(devlib::GetLargeTransfers());
  devlib::SetLargeTransfers(false);
}

TEST_F(TransportTest, DeviceTypeAnswersOrNamesTheMissingTarget) {
  layer_.deviceTypes = {{3, 5}};
  AspiTransport missing(0, 4, 0);
  EXPECT_EQ(missing.GetDeviceType(), 0xFFFF);
  EXPECT_EQ(missing.GetAspiErrorText(), "No Device at 4\n");
  AspiTransport present(0, 3, 0);
  EXPECT_EQ(present.GetDeviceType(), 5);
  EXPECT_EQ(present.GetAspiErrorText(), "");
}

TEST_F(TransportTest, SyncCommandFillsTheRequestBlock) {
  // The bytes from 1 on are all non-zero, so copying too much would show. For the 6-byte command,
  // sent.cdb[6] would be 6 instead of 0.
  const uint8_t cdb[12] = {0xBE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  uint8_t buffer[64] = {};
  struct Case {
    int index;
    uint8_t direction;
    uint8_t cdbLength;
  };
  const Case cases[] = {
      {kCdb6, SRB_DIR_IN, 6}, {kCdb10, SRB_DIR_OUT, 10}, {kCdb12, SRB_DIR_NONE, 12}};
  AspiTransport transport(2, 3, 0);
  for (const Case& c : cases) {
    layer_.execs.clear();
    ASSERT_TRUE(transport.ExecSrbSync(c.index, c.direction, sizeof buffer, buffer, cdb));
    ASSERT_EQ(layer_.execs.size(), 1u);
    const SRB_ExecSCSICmd& sent = layer_.execs[0];
    EXPECT_EQ(sent.command, SC_EXEC_SCSI_CMD);
    EXPECT_EQ(sent.hostAdapter, 2);
    EXPECT_EQ(sent.target, 3);
    EXPECT_EQ(sent.lun, 0);
    // A waiting command adds the event flag to its direction and supplies a completion, which is
    // how the layer can wake it. A polled command has neither.
    EXPECT_EQ(sent.flags, c.direction | SRB_EVENT_NOTIFY);
    EXPECT_EQ(sent.bufferLength, sizeof buffer);
    EXPECT_EQ(sent.buffer, buffer);
    EXPECT_EQ(sent.senseLength, 32);
    EXPECT_EQ(sent.cdbLength, c.cdbLength);
    EXPECT_NE(sent.completion, nullptr);
    EXPECT_EQ(std::memcmp(sent.cdb, cdb, c.cdbLength), 0);
    EXPECT_EQ(sent.cdb[c.cdbLength], 0) << "only the command block's own bytes are copied";
  }
}

TEST_F(TransportTest, SyncCommandThatCompletesAtOnceNeverWaits) {
  // Each look at the clock moves it on by 1000 ms. The check's own reading must therefore be the
  // first and give 1000; an earlier look would have made it 2000.
  clock_.SetAutoAdvance(1000);
  AspiTransport transport(0, 0, 0);
  const uint8_t cdb[6] = {};
  EXPECT_TRUE(transport.ExecSrbSync(kCdb6, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_EQ(clock_.NowMs(), 1000u) << "nobody looked at the clock";
  EXPECT_EQ(clock_.sleep_count(), 0u);
  EXPECT_EQ(transport.GetAspiErrorText(), "");
}

TEST_F(TransportTest, WrongLengthIndexFailsBeforeAnythingIsSent) {
  AspiTransport transport(0, 0, 0);
  const uint8_t cdb[16] = {};
  // The index selects the command length and is checked before a block is sent. The values 3 and
  // -1 lie on either side of the accepted ones, and the text repeats the rejected index.
  EXPECT_FALSE(transport.ExecSrbSync(3, SRB_DIR_IN, 0, nullptr, cdb));
  EXPECT_EQ(transport.GetAspiErrorText(), "SCSI I/O: Wrong GroupCode (3)\n");
  EXPECT_FALSE(transport.StartSrbAsync(-1, SRB_DIR_IN, 0, nullptr, cdb));
  EXPECT_EQ(transport.GetAspiErrorText(), "SCSI I/O: Wrong GroupCode (-1)\n");
  EXPECT_TRUE(layer_.execs.empty());
}

TEST_F(TransportTest, SyncFailuresLeaveTheirTextAndSense) {
  struct Case {
    uint8_t status;
    const char* text;
  };
  // Adapter 1 and the 4096-byte buffer come back in their texts. SS_NO_DEVICE has no text of its
  // own and shares that of SS_ERR.
  const Case cases[] = {
      {SS_ABORTED, "SCSI I/O: Aborted Command\n"},
      {SS_INVALID_HA, "SCSI I/O: Invalid HostAdapter (1)\n"},
      {SS_INVALID_SRB, "SCSI I/O: Invalid SRB\n"},
      {SS_BUFFER_TO_BIG, "SCSI I/O: Buffer to big (4096)\n"},
      {SS_ERR, "SCSI I/O: Error\n"},
      {SS_NO_DEVICE, "SCSI I/O: Error\n"},
  };
  AspiTransport transport(1, 0, 0);
  uint8_t buffer[4096];
  const uint8_t cdb[10] = {0x2A};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The sense bytes arrive together with the failure. They must be kept after the call, because
    // callers fetch them separately through CopySenseData.
    layer_.exec = [&c](SRB_ExecSCSICmd& block) {
      block.sense[0] = 0x70;
      block.sense[2] = 0x05;
      block.sense[12] = 0x21;
      block.status = c.status;
      return uint32_t{c.status};
    };
    EXPECT_FALSE(transport.ExecSrbSync(kCdb10, SRB_DIR_OUT, sizeof buffer, buffer, cdb));
    EXPECT_EQ(transport.GetAspiErrorText(), c.text);
    uint8_t sense[32] = {};
    transport.CopySenseData(sense);
    EXPECT_EQ(sense[2], 0x05);
    EXPECT_EQ(sense[12], 0x21);
  }
}

TEST_F(TransportTest, BusyLayerIsAskedAgainButNotForever) {
  // Two busy answers and then success make three sends. The busy answer is in the return value
  // alone; the block's status is left unwritten.
  int busyLeft = 2;
  layer_.exec = [&busyLeft](SRB_ExecSCSICmd& block) {
    if (busyLeft-- > 0)
      return uint32_t{SS_ASPI_IS_BUSY};
    block.status = SS_COMP;
    return uint32_t{SS_COMP};
  };
  AspiTransport transport(0, 0, 0);
  const uint8_t cdb[6] = {};
  EXPECT_TRUE(transport.ExecSrbSync(kCdb6, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_EQ(layer_.execs.size(), 3u);

  layer_.execs.clear();
  layer_.exec = [](SRB_ExecSCSICmd&) { return uint32_t{SS_ASPI_IS_BUSY}; };
  EXPECT_FALSE(transport.ExecSrbSync(kCdb6, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_EQ(transport.GetAspiErrorText(), "SCSI I/O: Aspi is busy\n");
  // The exact number of attempts is left open: it must exceed the three above and stay below 1000.
  EXPECT_GT(layer_.execs.size(), 3u);
  EXPECT_LT(layer_.execs.size(), 1000u);
}

// A layer that refuses a unit because another program holds it says so, and
// the reason follows the busy text, for waiting and for polled commands.
TEST_F(TransportTest, BusyUnitCarriesTheLayersReason) {
  InstallAspiEntryPoints({FakeSupportInfo, FakeSend, FakeDescription, FakeBusyReason});
  layer_.exec = [](SRB_ExecSCSICmd& block) { return uint32_t{block.status = SS_ASPI_IS_BUSY}; };
  const uint8_t cdb[10] = {0x2A};
  AspiTransport held(0, 3, 0);
  EXPECT_FALSE(held.ExecSrbSync(kCdb10, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_EQ(held.GetAspiErrorText(),
            "SCSI I/O: Aspi is busy\nunit 0:3 is in use by another program\n");
  // Starting succeeds although the layer refuses at once; the refusal is reported by the first
  // poll.
  ASSERT_TRUE(held.StartSrbAsync(kCdb10, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_EQ(held.PollSrbAsync(), -1);
  EXPECT_EQ(held.GetAspiErrorText(),
            "SCSI I/O: Aspi is busy\nunit 0:3 is in use by another program\n");
  // A layer with no reason for this unit leaves the busy text as it is.
  AspiTransport other(0, 2, 0);
  EXPECT_FALSE(other.ExecSrbSync(kCdb10, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_EQ(other.GetAspiErrorText(), "SCSI I/O: Aspi is busy\n");
}

uint32_t FakeTimeOutReason(uint8_t hostAdapter, uint8_t target, char* text, uint32_t size) {
  return aspi::CopyReason(hostAdapter == 0 && target == 3
                              ? "the command did not end within its time-out of 60 s: the "
                                "adapter never ended it, and the layer gave up waiting after 75 s"
                              : "",
                          text, size);
}

// A command the layer timed out reads as a time-out followed by the layer's
// account of what ended it, for waiting and for polled commands; an abort
// without that host adapter status stays a plain abort.
TEST_F(TransportTest, CommandTheLayerTimedOutSaysSoWithTheLayersReason) {
  // The same slot that explained a busy unit now explains a time-out.
  InstallAspiEntryPoints({FakeSupportInfo, FakeSend, FakeDescription, FakeTimeOutReason});
  // Captured by reference, so the change further down alters what the handler reports without
  // installing a new one.
  uint8_t hostAdapterStatus = HASTAT_COMMAND_TIMEOUT;
  layer_.exec = [&hostAdapterStatus](SRB_ExecSCSICmd& block) {
    block.hostAdapterStatus = hostAdapterStatus;
    return uint32_t{block.status = SS_ABORTED};
  };
  const std::string reason =
      "the command did not end within its time-out of 60 s: the adapter never ended it, and the "
      "layer gave up waiting after 75 s";
  const uint8_t cdb[10] = {0x28};
  AspiTransport unit(0, 3, 0);
  EXPECT_FALSE(unit.ExecSrbSync(kCdb10, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_EQ(unit.GetAspiErrorText(), "SCSI I/O: Timeout\n" + reason + "\n");
  // The reason alone, without the status text in front or the line break that the error text adds.
  EXPECT_EQ(unit.GetRefusalReason(), reason);
  ASSERT_TRUE(unit.StartSrbAsync(kCdb10, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_EQ(unit.PollSrbAsync(), -1);
  EXPECT_EQ(unit.GetAspiErrorText(), "SCSI I/O: Timeout\n" + reason + "\n");
  EXPECT_EQ(unit.GetRefusalReason(), reason);

  // The layer would still give a reason for unit 0:3, so the plain text shows that an ordinary
  // abort does not use it. The earlier reason must not linger either.
  hostAdapterStatus = 0;
  EXPECT_FALSE(unit.ExecSrbSync(kCdb10, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_EQ(unit.GetAspiErrorText(), "SCSI I/O: Aborted Command\n");
  EXPECT_EQ(unit.GetRefusalReason(), "");
}

TEST_F(TransportTest, SyncCommandThatNeverCompletesIsAbortedAfterTheLimit) {
  // One step of the clock is as long as the whole limit, so the wait runs out after a look or two
  // instead of in real time.
  clock_.SetAutoAdvance(kAspiSyncWaitMs);
  layer_.exec = [](SRB_ExecSCSICmd&) { return uint32_t{SS_PENDING}; };
  AspiTransport transport(0, 0, 0);
  const uint8_t cdb[10] = {0x5B};
  EXPECT_FALSE(transport.ExecSrbSync(kCdb10, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_EQ(transport.GetAspiErrorText(), "SCSI I/O: Timeout\n");
  ASSERT_EQ(layer_.aborted.size(), 1u);
  // The abort must name the very block that was sent. The layer then marks that block aborted, yet
  // the caller is told of a time-out, since the limit is what ended the command.
  EXPECT_EQ(layer_.aborted[0], layer_.execAddresses[0]);
  EXPECT_GE(clock_.NowMs(), kAspiSyncWaitMs);
}

TEST_F(TransportTest, BlockTheLayerKeepsIsNotReusedByTheNextCommand) {
  clock_.SetAutoAdvance(kAspiSyncWaitMs);
  layer_.exec = [](SRB_ExecSCSICmd&) { return uint32_t{SS_PENDING}; };
  // The abort reports success but the command's status stays pending, so the layer may still write
  // to the block. Releasing or reusing it would let a late write land in another command.
  layer_.abort = [](SRB_Abort&) { return uint32_t{SS_COMP}; };  // ignored
  AspiTransport transport(0, 0, 0);
  const uint8_t cdb[6] = {};
  EXPECT_FALSE(transport.ExecSrbSync(kCdb6, SRB_DIR_NONE, 0, nullptr, cdb));
  EXPECT_FALSE(transport.ExecSrbSync(kCdb6, SRB_DIR_NONE, 0, nullptr, cdb));
  ASSERT_EQ(layer_.execAddresses.size(), 2u);
  EXPECT_NE(layer_.execAddresses[0], layer_.execAddresses[1]);
}

TEST_F(TransportTest, AsyncCommandIsPolledToItsEnd) {
  layer_.exec = [](SRB_ExecSCSICmd&) { return uint32_t{SS_PENDING}; };
  AspiTransport transport(0, 1, 0);
  uint8_t buffer[16];
  const uint8_t cdb[10] = {0x35};
  EXPECT_EQ(transport.PollSrbAsync(), 0) << "nothing pending";
  ASSERT_TRUE(transport.StartSrbAsync(kCdb10, SRB_DIR_IN, sizeof buffer, buffer, cdb));
  ASSERT_EQ(layer_.execs.size(), 1u);
  // Without the event flag or a completion, the block's status is the only sign that a polled
  // command has ended.
  EXPECT_EQ(layer_.execs[0].flags, SRB_DIR_IN);
  EXPECT_EQ(layer_.execs[0].completion, nullptr);
  EXPECT_EQ(transport.PollSrbAsync(), 1);
  EXPECT_EQ(transport.PollSrbAsync(), 1);

  // Writing through the recorded address plays the layer finishing the command later. The sense
  // goes in before the status, because a finished status tells the reader that the rest of the
  // block is ready.
  SRB_ExecSCSICmd& held = *layer_.execAddresses[0];
  held.sense[2] = 0x06;
  std::atomic_ref<uint8_t>(held.status).store(SS_COMP);
  EXPECT_EQ(transport.PollSrbAsync(), 0);
  EXPECT_EQ(transport.GetAspiErrorText(), "");
  uint8_t sense[32];
  transport.CopySenseData(sense);
  EXPECT_EQ(sense[2], 0x06);
  // Zero means finished as well as nothing pending, so polling again after the end does no harm.
  EXPECT_EQ(transport.PollSrbAsync(), 0) << "the block is gone";
}

TEST_F(TransportTest, AsyncFailuresGiveMinusOneAndTheirText) {
  struct Case {
    uint8_t status;
    const char* text;
  };
  // The texts match those of waiting commands, except that the buffer text leaves out the size.
  const Case cases[] = {
      {SS_ABORTED, "SCSI I/O: Aborted Command\n"},
      {SS_INVALID_HA, "SCSI I/O: Invalid HostAdapter (0)\n"},
      {SS_INVALID_SRB, "SCSI I/O: Invalid SRB\n"},
      {SS_BUFFER_TO_BIG, "SCSI I/O: Buffer to big\n"},
      {SS_ERR, "SCSI I/O: Error\n"},
  };
  AspiTransport transport(0, 0, 0);
  const uint8_t cdb[6] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Refused at once, without the layer writing the block's status.
    layer_.exec = [&c](SRB_ExecSCSICmd&) { return uint32_t{c.status}; };
    // The poll of the round before released its block, so each start finds nothing pending and has
    // no old command to abort.
    ASSERT_TRUE(transport.StartSrbAsync(kCdb6, SRB_DIR_NONE, 0, nullptr, cdb));
    EXPECT_EQ(transport.PollSrbAsync(), -1);
    EXPECT_EQ(transport.GetAspiErrorText(), c.text);
  }
}

TEST_F(TransportTest, StartingWhilePendingAbortsTheOldCommandFirst) {
  layer_.exec = [](SRB_ExecSCSICmd&) { return uint32_t{SS_PENDING}; };
  AspiTransport transport(0, 0, 0);
  uint8_t buffer[8];
  const uint8_t first[6] = {0x00};
  const uint8_t second[6] = {0x1B};
  ASSERT_TRUE(transport.StartSrbAsync(kCdb6, SRB_DIR_IN, sizeof buffer, buffer, first));
  ASSERT_TRUE(transport.StartSrbAsync(kCdb6, SRB_DIR_IN, sizeof buffer, buffer, second));
  // A successful start leaves this text in place until the command ends, so here it does not mean
  // a refusal.
  EXPECT_EQ(transport.GetAspiErrorText(), "Command pending...");
  ASSERT_EQ(layer_.execs.size(), 2u);
  EXPECT_EQ(layer_.execs[1].cdb[0], 0x1B);
  ASSERT_EQ(layer_.aborted.size(), 1u);
  EXPECT_EQ(layer_.aborted[0], layer_.execAddresses[0]);
  // Had the abort of the first command been taken for the end of the second, this would not be 1.
  EXPECT_EQ(transport.PollSrbAsync(), 1) << "the new command is the pending one";

  // A synchronous command on the same buffer settles the pending one too.
  layer_.exec = [](SRB_ExecSCSICmd& block) {
    block.status = SS_COMP;
    return uint32_t{SS_COMP};
  };
  // The buffer may have only one user, so the pending command is aborted before this one is sent.
  // Its block is the second recorded one, and a poll afterwards finds nothing left.
  EXPECT_TRUE(transport.ExecSrbSync(kCdb6, SRB_DIR_IN, sizeof buffer, buffer, first));
  ASSERT_EQ(layer_.aborted.size(), 2u);
  EXPECT_EQ(layer_.aborted[1], layer_.execAddresses[1]);
  EXPECT_EQ(transport.PollSrbAsync(), 0);
}

TEST_F(TransportTest, PendingCommandThatCannotBeAbortedBlocksTheBuffer) {
  clock_.SetAutoAdvance(kAspiSyncWaitMs);
  layer_.exec = [](SRB_ExecSCSICmd&) { return uint32_t{SS_PENDING}; };
  layer_.abort = [](SRB_Abort&) { return uint32_t{SS_COMP}; };  // ignored
  uint8_t buffer[8];
  const uint8_t cdb[6] = {};
  {
    AspiTransport transport(0, 0, 0);
    ASSERT_TRUE(transport.StartSrbAsync(kCdb6, SRB_DIR_IN, sizeof buffer, buffer, cdb));
    // The abort has no effect and the fake clock uses up the wait, so the command is refused: two
    // commands must not fill one buffer at once.
    EXPECT_FALSE(transport.ExecSrbSync(kCdb6, SRB_DIR_IN, sizeof buffer, buffer, cdb));
    EXPECT_EQ(transport.GetAspiErrorText(), "Command pending...");
    EXPECT_EQ(layer_.execs.size(), 1u) << "nothing else was sent into the buffer";
    // A polled start does go through here, which adds a second block. The transport then leaves
    // its scope while the layer still holds that block.
    ASSERT_TRUE(transport.StartSrbAsync(kCdb6, SRB_DIR_IN, sizeof buffer, buffer, cdb));
  }
  // The block the layer still holds outlives the transport.
  EXPECT_EQ(layer_.execAddresses[1]->command, SC_EXEC_SCSI_CMD);
}

// A layer that finishes synchronous requests on its own thread, the way a
// real one signals completion.
TEST(TransportThreads, SyncCommandWaitsForTheCompletionNotice) {
  FakeLayer layer;
  g_layer = &layer;
  InstallAspiEntryPoints({FakeSupportInfo, FakeSend, FakeDescription});
  std::thread finisher;
  // The thread is started inside the send call, so the command may finish before or after the
  // transport begins to wait. Both orders must work.
  layer.exec = [&finisher](SRB_ExecSCSICmd& block) {
    finisher = std::thread([&block] {
      // The order matters: results first, then the status, then the notice. A waiter woken before
      // the status is stored would still read a pending command.
      block.sense[2] = 0x02;
      block.targetStatus = STATUS_CHKCOND;
      std::atomic_ref<uint8_t>(block.status).store(SS_ERR);
      block.completion->notify(block.completion);
    });
    return uint32_t{SS_PENDING};
  };
  {
    AspiTransport transport(0, 0, 0);
    const uint8_t cdb[6] = {};
    EXPECT_FALSE(transport.ExecSrbSync(kCdb6, SRB_DIR_NONE, 0, nullptr, cdb));
    EXPECT_EQ(transport.GetAspiErrorText(), "SCSI I/O: Error\n");
    uint8_t sense[32];
    transport.CopySenseData(sense);
    EXPECT_EQ(sense[2], 0x02);
    // The notice ended the wait, so there was nothing to abort.
    EXPECT_TRUE(layer.aborted.empty());
  }
  // The thread must be joined before its object is destroyed, since destroying a joinable
  // std::thread ends the program, and before the layer it serves is gone.
  finisher.join();
  UnloadAspiLibrary();
  g_layer = nullptr;
}

TEST(TransportThreads, CommandsToOneUnitNeverInterleave) {
  FakeLayer layer;
  g_layer = &layer;
  InstallAspiEntryPoints({FakeSupportInfo, FakeSend, FakeDescription});
  std::atomic<int> inFlight{0};
  std::atomic<int> overlaps{0};
  layer.exec = [&](SRB_ExecSCSICmd& block) {
    // fetch_add returns the count from before, so anything but zero means another command is still
    // inside the handler.
    if (inFlight.fetch_add(1) != 0)
      overlaps.fetch_add(1);
    // Giving up the processor repeatedly keeps the command in flight longer, so that a missing
    // lock would very likely show as an overlap.
    for (int spin = 0; spin < 50; ++spin)
      std::this_thread::yield();
    // The count drops before the status says done; the other way round, a prompt next command
    // could be counted as an overlap.
    inFlight.fetch_sub(1);
    std::atomic_ref<uint8_t>(block.status).store(SS_COMP);
    return uint32_t{SS_COMP};
  };
  constexpr int kCommands = 300;
  // Each thread builds its own transport, so what keeps the commands apart has to be shared by
  // address and not held in one object.
  auto sender = [](uint16_t lun) {
    AspiTransport transport(0, 2, lun);
    uint8_t buffer[4];
    const uint8_t cdb[6] = {0x12};
    for (int i = 0; i < kCommands; ++i) {
      if (!transport.ExecSrbSync(kCdb6, SRB_DIR_IN, sizeof buffer, buffer, cdb))
        ADD_FAILURE();
    }
  };
  // Two transports of the same address on two threads.
  std::thread a(sender, 0);
  std::thread b(sender, 0);
  a.join();
  b.join();
  EXPECT_EQ(overlaps.load(), 0);
  // Two senders of 300 commands give 600, so none was lost or sent twice.
  EXPECT_EQ(layer.execs.size(), 2u * kCommands);
  UnloadAspiLibrary();
  g_layer = nullptr;
}

// The real SG_IO layer, loaded by absolute path as a user would choose it.
class TransportLayerFileTest : public ::testing::Test {
 protected:
  // The value is copied because the pointer from getenv may no longer hold once the variable is
  // set again. The flag tells an unset variable from one set to an empty text.
  void SetUp() override {
    const char* previous = std::getenv("ZELK_ASPI_LAYER");
    if (previous)
      previous_ = previous;
    hadPrevious_ = previous != nullptr;
    // A layer left loaded by an earlier test would hide which file the variable selects.
    UnloadAspiLibrary();
  }
  void TearDown() override {
    UnloadAspiLibrary();
    if (hadPrevious_)
      setenv("ZELK_ASPI_LAYER", previous_.c_str(), 1);
    else
      unsetenv("ZELK_ASPI_LAYER");
  }

  std::string previous_;
  bool hadPrevious_ = false;
};

bool MachineHasCdUnit() {
  std::error_code error;
  // With an error code the iterator does not throw on a missing folder; it is simply at its end,
  // and the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/scsi_generic", error)) {
    std::ifstream type(entry.path() / "device" / "type");
    // A type file that cannot be read leaves a value that matches neither type, so the entry is
    // passed over.
    int value = -1;
    type >> value;
    if (value == 4 || value == 5)
      return true;
  }
  return false;
}

TEST_F(TransportLayerFileTest, RealSgLayerReportsNoAdapterAndWhy) {
  // The expected answer is that of a machine without such a unit; with one present the layer could
  // report an adapter.
  if (MachineHasCdUnit())
    GTEST_SKIP() << "this machine has a CD unit";
  const std::string path = std::string(VELMORIA_BIN_DIR) + "/libzelk_aspi_sg.so";
  setenv("ZELK_ASPI_LAYER", path.c_str(), 1);
  ASSERT_TRUE(LoadAspiLibrary(false));
  AspiManager manager;
  // The layer itself works, as the SS_COMP below shows. The check fails only because it counts no
  // adapters, and the description says why.
  EXPECT_FALSE(manager.Init(false));
  EXPECT_EQ(manager.GetErrorText(), "No Host Adapter found");
  EXPECT_EQ(GetAspiLastStatus(), SS_COMP);
  EXPECT_NE(GetAspiLayerDescription().find("no unit: "), std::string::npos)
      << GetAspiLayerDescription();
  AspiTransport transport(0, 0, 0);
  EXPECT_EQ(transport.GetDeviceType(), 0xFFFF);
}

// The engine's own folder is the program's here, since the engine is linked
// in; a pretended program file puts it in a folder of the test's own.
TEST_F(TransportLayerFileTest, LayerIsFoundBesideTheEngineByName) {
  // The process id keeps the folders of test programs running side by side apart. Anything left
  // under the same name is removed first.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("transport_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const platform::ScopedProgramFile program((folder / "rivolet").string());
  const std::filesystem::path built =
      std::filesystem::path(VELMORIA_BIN_DIR) / "libzelk_aspi_sg.so";

  unsetenv("ZELK_ASPI_LAYER");
  EXPECT_FALSE(LoadAspiLibrary(false)) << "no layer in the folder yet";
  // The emulator's name is linked to the other layer's file: what counts here is which name is
  // searched for, not what the file does.
  std::filesystem::create_symlink(built, folder / "libzelk_aspi_emu.so");
  setenv("ZELK_ASPI_LAYER", "emu", 1);
  EXPECT_TRUE(LoadAspiLibrary(false));
  // Unloaded so that the next call has to search again instead of finding a layer already in
  // place.
  UnloadAspiLibrary();
  unsetenv("ZELK_ASPI_LAYER");
  // Without the variable only libzelk_aspi_sg.so is looked for; the emulator is never picked
  // unasked.
  EXPECT_FALSE(LoadAspiLibrary(false)) << "only the emulator's file is there";
  std::filesystem::create_symlink(built, folder / "libzelk_aspi_sg.so");
  EXPECT_TRUE(LoadAspiLibrary(false));
  EXPECT_TRUE(CheckAspiSupport());
  std::filesystem::remove_all(folder);
}

TEST_F(TransportLayerFileTest, OnlyAnAbsolutePathOrEmuChoosesTheLayer) {
  // A bare file name is neither a path to open nor the word "emu", so it selects nothing.
  setenv("ZELK_ASPI_LAYER", "libzelk_aspi_sg.so", 1);
  EXPECT_FALSE(LoadAspiLibrary(false));
  // An absolute path is accepted as a choice, but a missing file fails the load, and the support
  // check after it finds no layer.
  setenv("ZELK_ASPI_LAYER", "/nonexistent/libzelk_aspi_sg.so", 1);
  EXPECT_FALSE(LoadAspiLibrary(false));
  EXPECT_FALSE(CheckAspiSupport());
}

}  // namespace
}  // namespace zelk
