/*
 * Sends ASPI request blocks through an SgLayer and checks the statuses, sense bytes, failure
 * reasons and opens that result, on a FakeSystem in all tests but one. A test plants nodes in the
 * fake sysfs tree, builds the layer from System() and sets sgIo to play the kernel before it sends
 * the command that handler answers. SendCommand returns the final status for a block with
 * SRB_EVENT_NOTIFY, and SS_PENDING for one without it, whose status the test then polls. Fixture
 * tests run on a fake clock, so time-outs of minutes pass at once; the SgLayerThreads tests hold
 * the worker at a Gate instead.
 */
#include "platform/aspi_sg/sg_layer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <scsi/sg.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/devlib/aspi_transport.h"
#include "platform/aspi.h"
#include "platform/aspi_sg/sg_result.h"
#include "platform/clock.h"
#include "tests/platform/aspi_sg/sg_fake_system.h"

namespace aspi_sg {
namespace {

// A fixation has a time-out of 600 s and is given up 15 s later, at 615 s, so the transport's
// synchronous wait must be longer than that. Were it shorter, the caller would stop waiting while
// the layer still worked on its block.
static_assert(kLongestTimeoutMs + kAnswerMarginMs < zelk::kAspiSyncWaitMs,
              "the layer must answer a command before the transport stops waiting for it");

using SgLayerTest = SgLayerFixture;

// Adapters are numbered by host, then channel, then id, not by node name: sg3 at (0, 0, 0), sg2 at
// (0, 0, 1), sg10 at (0, 1, 0) and sg1 at (2, 0, 0) become adapters 0 to 3. Sorting the names, as
// text or by their numbers, gives another order and fails the loop below. Types 4 and 5 both count
// as CD units.
TEST_F(SgLayerTest, UnitsAreCdNodesInAddressOrderEachItsOwnAdapter) {
  fake_.AddHost(0, "ata_piix");
  fake_.AddHost(2, "usb-storage");
  fake_.AddNode("sg0", {0, 0, 0, 0, 0});  // a disk: never opened
  fake_.AddNode("sg1", {5, 2, 0, 0, 0});
  fake_.AddNode("sg2", {4, 0, 0, 1, 0});
  fake_.AddNode("sg3", {5, 0, 0, 0, 0});
  fake_.AddNode("sg10", {5, 0, 1, 0, 0});
  SgLayer layer(fake_.System());

  // The low byte is the number of adapters and the byte above it the status, so one comparison
  // checks both.
  EXPECT_EQ(layer.GetSupportInfo(), (uint32_t{SS_COMP} << 8) | 4);
  for (const std::string& path : fake_.opened)
    EXPECT_NE(path, "/fake-dev/sg0");
  // openFlags holds the flags of the latest open. Exact equality also shows that O_EXCL is absent:
  // looking for units opens them shared, and only a writer asks for more.
  EXPECT_EQ(fake_.openFlags, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  EXPECT_NE(std::string(layer.GetDescription()).find("4 CD/DVD unit(s)"), std::string::npos);

  struct Expected {
    const char* id;
    uint8_t deviceType;
    const char* node;
  };
  // The driver name from proc_name is padded with spaces to 16 characters: "ata_piix" gets eight
  // of them, "usb-storage" five. Units behind the same host have the same name and differ only in
  // their adapter number.
  const Expected expected[] = {{"ata_piix        ", 5, "sg3"},
                               {"ata_piix        ", 4, "sg2"},
                               {"ata_piix        ", 5, "sg10"},
                               {"usb-storage     ", 5, "sg1"}};
  for (uint8_t adapter = 0; adapter < 4; ++adapter) {
    SCOPED_TRACE(adapter);
    SRB_HAInquiry inquiry{};
    inquiry.command = SC_HA_INQUIRY;
    inquiry.hostAdapter = adapter;
    ASSERT_EQ(layer.SendCommand(&inquiry), SS_COMP);
    EXPECT_EQ(inquiry.adapterCount, 4);
    // A name padded to 16 characters has no terminating zero to stop at, so the length is given.
    EXPECT_EQ(std::string(inquiry.adapterId, 16), expected[adapter].id);
    EXPECT_EQ(inquiry.adapterUnique[3], 2) << "an ATAPI channel's target count";

    SRB_GDEVBlock type{};
    type.command = SC_GET_DEV_TYPE;
    type.hostAdapter = adapter;
    ASSERT_EQ(layer.SendCommand(&type), SS_COMP);
    EXPECT_EQ(type.deviceType, expected[adapter].deviceType);
    // The unit sits at target 0 of its adapter whatever its id on the bus: sg2 has id 1 and still
    // answers at target 0 of adapter 1. Target 1 is therefore empty on all four adapters.
    type.target = 1;
    EXPECT_EQ(layer.SendCommand(&type), SS_NO_DEVICE);

    // The inquiry and the device type could be right while commands go elsewhere, so one command
    // is sent and the node it arrived at is compared.
    SRB_ExecSCSICmd block = ExecBlock(adapter, SRB_EVENT_NOTIFY, 0x00);
    ASSERT_EQ(layer.SendCommand(&block), SS_COMP);
    EXPECT_EQ(fake_.LastSgIoNode(), expected[adapter].node);
  }
  // Adapter numbers start at 0, so with four adapters 4 is the first invalid one.
  SRB_HAInquiry beyond{};
  beyond.command = SC_HA_INQUIRY;
  beyond.hostAdapter = 4;
  EXPECT_EQ(layer.SendCommand(&beyond), SS_INVALID_HA);
}

TEST_F(SgLayerTest, NoUsableUnitMeansNoAdapterAndAReason) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> setUp;
    const char* reason;
  };
  // A CD unit's node sg0, with `change` made to it.
  const auto cdNode = [](void (*change)(FakeNode&)) {
    // The function pointer is captured by value, because the returned closure runs later, when the
    // call to cdNode has long ended.
    return [change](FakeSystem& f) {
      FakeNode node{5, 0, 0, 0, 0};
      change(node);
      f.AddNode("sg0", node);
    };
  };
  // The cases fail at different depths. The first three have no CD node to open, EACCES and EBUSY
  // fail in the open itself, and the old version and the changed type show only by ioctl on an
  // open descriptor. Those last two are the ones that need the descriptor closed again. In the
  // last case sysfs still says 5 while SG_GET_SCSI_ID says 0, and the device's own answer decides.
  const Case cases[] = {
      {"no scsi_generic class", [](FakeSystem&) {}, "no SCSI generic nodes"},
      {"nothing there", [](FakeSystem& f) { f.MakeEmptyClass(); },
       "no CD or DVD unit among 0 SCSI generic nodes"},
      {"disks only",
       [](FakeSystem& f) {
         f.AddNode("sg0", {0, 0, 0, 0, 0});
       },
       "no CD or DVD unit among 1 SCSI generic nodes"},
      {"not in the cdrom group", cdNode([](FakeNode& n) { n.openError = EACCES; }),
       "/fake-dev/sg0: permission denied (is the user in the cdrom group?)"},
      {"old driver", cdNode([](FakeNode& n) { n.version = 20134; }), "below 30000"},
      {"another program writes", cdNode([](FakeNode& n) { n.openError = EBUSY; }),
       "/fake-dev/sg0: in use by another program"},
      {"node became a disk", cdNode([](FakeNode& n) { n.scsiType = 0; }), "not a CD or DVD unit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    c.setUp(fake);
    SgLayer layer(fake.System());
    // Having no unit is not an error of the layer: the status is still SS_COMP, with a count of 0,
    // and the description tells why.
    EXPECT_EQ(layer.GetSupportInfo(), uint32_t{SS_COMP} << 8);
    const std::string description = layer.GetDescription();
    EXPECT_NE(description.find("no unit: "), std::string::npos) << description;
    EXPECT_NE(description.find(c.reason), std::string::npos) << description;
    EXPECT_EQ(fake.openCount, fake.closed.size()) << "a refused node is closed again";

    SRB_ExecSCSICmd block = ExecBlock(0, SRB_EVENT_NOTIFY, 0x00);
    EXPECT_EQ(layer.SendCommand(&block), SS_INVALID_HA);
  }
}

TEST_F(SgLayerTest, RealSystemWithoutRecorderGivesNoAdapterAndAReason) {
  // With an error code the iterator becomes an empty range when the folder is missing, where the
  // plain form would throw. A machine without the sg driver thus still runs the test.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/scsi_generic", error)) {
    // An unreadable type file leaves a value that is neither 4 nor 5, so such a node does not skip
    // the test.
    int type = -1;
    std::ifstream(entry.path() / "device" / "type") >> type;
    if (type == 4 || type == 5)
      GTEST_SKIP() << "this machine has a CD unit";
  }
  SgLayer layer(RealSgSystem());
  EXPECT_EQ(layer.GetSupportInfo() & 0xFF, 0u);
  EXPECT_NE(std::string(layer.GetDescription()).find("no unit: "), std::string::npos);
}

// Each block has one thing wrong with it, and the last check shows that all of them were turned
// away before any write to the node.
TEST_F(SgLayerTest, RequestsTheLayerCannotServeAreRefused) {
  AddOneUnit();
  SgLayer layer(fake_.System());
  uint8_t buffer[8];

  SRB_ExecSCSICmd otherTarget = ExecBlock(0, SRB_EVENT_NOTIFY, 0x00);
  otherTarget.target = 1;
  EXPECT_EQ(layer.SendCommand(&otherTarget), SS_NO_DEVICE);
  // ExecBlock fills in a command length of 10, so the length is cleared afterwards to get a block
  // without a command.
  SRB_ExecSCSICmd noCdb = ExecBlock(0, SRB_EVENT_NOTIFY, 0x00);
  noCdb.cdbLength = 0;
  EXPECT_EQ(layer.SendCommand(&noCdb), SS_INVALID_SRB);
  // A length of 36 with no buffer would have the kernel transfer data to a null address.
  SRB_ExecSCSICmd noBuffer = ExecBlock(0, SRB_EVENT_NOTIFY | SRB_DIR_IN, 0x12, nullptr, 36);
  EXPECT_EQ(layer.SendCommand(&noBuffer), SS_INVALID_SRB);
  SRB_ExecSCSICmd bothWays =
      ExecBlock(0, SRB_EVENT_NOTIFY | SRB_DIR_IN | SRB_DIR_OUT, 0x12, buffer, sizeof buffer);
  EXPECT_EQ(layer.SendCommand(&bothWays), SS_INVALID_SRB);
  // The first byte of a request block is its command code, and the layer has to judge the block by
  // that alone. The array is larger than the one byte set so that it can stand in for a whole
  // block.
  uint8_t unknown[64] = {0x09};
  EXPECT_EQ(layer.SendCommand(unknown), SS_INVALID_SRB);
  EXPECT_EQ(layer.SendCommand(nullptr), SS_INVALID_SRB);
  EXPECT_EQ(fake_.sgIoCalls, 0);
}

// One writer per unit: the node is held exclusively from the first command
// that changes the disc until the disc is let go, and a node another program
// holds refuses such a command as busy, with the reason.
TEST_F(SgLayerTest, AWriterHoldsTheUnitExclusivelyAndIsToldWhenAnotherDoes) {
  FakeNode node{5, 0, 0, 0, 0};
  // Only opens with O_EXCL fail, so the unit is found and opened shared as usual, and the refusal
  // comes with the first write.
  node.exclusiveError = EBUSY;
  fake_.AddHost(0, "ata_piix");
  fake_.AddNode("sg0", node);
  SgLayer busy(fake_.System());
  ASSERT_EQ(busy.GetSupportInfo() & 0xFF, 1u);
  uint8_t block[2352] = {};
  SRB_ExecSCSICmd write = ExecBlock(0, SRB_EVENT_NOTIFY | SRB_DIR_OUT, 0x2A, block, sizeof block);
  EXPECT_EQ(busy.SendCommand(&write), SS_ASPI_IS_BUSY);
  EXPECT_EQ(fake_.sgIoCalls, 0) << "the write never reached the unit";
  EXPECT_EQ(busy.GetFailureReason(0, 0), "/fake-dev/sg0 is in use by another program");
  // Reading goes on over the shared descriptor opened again, and leaves the
  // refused write's reason as it was.
  SRB_ExecSCSICmd ready = ExecBlock(0, SRB_EVENT_NOTIFY, 0x00);
  EXPECT_EQ(busy.SendCommand(&ready), SS_COMP);
  EXPECT_EQ(fake_.sgIoCalls, 1);
  EXPECT_EQ(busy.GetFailureReason(0, 0), "/fake-dev/sg0 is in use by another program");

  FakeSystem free;
  free.AddHost(0, "ata_piix");
  free.AddNode("sg0", {5, 0, 0, 0, 0});
  {
    SgLayer layer(free.System());
    ASSERT_EQ(layer.GetSupportInfo() & 0xFF, 1u);
    // Counted once the unit is known, so the numbers below are opens caused by commands: one more
    // for the writer, and a second when the unit is shared again.
    const size_t shared = free.openFlagHistory.size();
    SRB_ExecSCSICmd first = ExecBlock(0, SRB_EVENT_NOTIFY | SRB_DIR_OUT, 0x2A, block, sizeof block);
    EXPECT_EQ(layer.SendCommand(&first), SS_COMP);
    ASSERT_EQ(free.openFlagHistory.size(), shared + 1);
    EXPECT_TRUE(free.openFlagHistory.back() & O_EXCL);
    // The sg driver refuses a non-blocking O_EXCL open while another descriptor of the node is
    // open. The layer's own shared descriptor would therefore keep it from becoming the writer.
    EXPECT_EQ(free.closed.size(), 1u) << "the shared descriptor goes first";
    // Later writes and the close of the session keep the one exclusive open.
    SRB_ExecSCSICmd second =
        ExecBlock(0, SRB_EVENT_NOTIFY | SRB_DIR_OUT, 0x2A, block, sizeof block);
    EXPECT_EQ(layer.SendCommand(&second), SS_COMP);
    SRB_ExecSCSICmd close = ExecBlock(0, SRB_EVENT_NOTIFY, 0x5B);
    EXPECT_EQ(layer.SendCommand(&close), SS_COMP);
    EXPECT_EQ(free.openFlagHistory.size(), shared + 1);
    // Letting the disc go shares the unit again.
    SRB_ExecSCSICmd allow = ExecBlock(0, SRB_EVENT_NOTIFY, 0x1E);
    // This is a six-byte command, and its bytes after the opcode are zero, which means that
    // removal of the disc is allowed. That is what ends the writer's hold.
    allow.cdbLength = 6;
    EXPECT_EQ(layer.SendCommand(&allow), SS_COMP);
    ASSERT_EQ(free.openFlagHistory.size(), shared + 2);
    EXPECT_FALSE(free.openFlagHistory.back() & O_EXCL);
  }
  // The layer has ended with the scope above, so its last shared descriptor must be closed as
  // well.
  EXPECT_EQ(free.openCount, free.closed.size());
}

TEST_F(SgLayerTest, ExchangeCarriesDirectionLengthsAndATimeOutFitForTheCommand) {
  AddOneUnit();
  SgLayer layer(fake_.System());
  uint8_t buffer[2048];
  struct Case {
    uint8_t flags;
    uint8_t opcode;
    uint32_t length;
    int direction;
    unsigned timeoutMs;
  };
  // A block marked SRB_DIR_IN with length 0 goes out as SG_DXFER_NONE, so the length counts as
  // well as the flag. Time-outs follow the opcode: 60 s for ordinary commands, 120 s for a write,
  // and 600 s for those that close a session, flush the cache or fixate.
  const Case cases[] = {
      {SRB_DIR_IN, 0x43, sizeof buffer, SG_DXFER_FROM_DEV, 60000},
      {SRB_DIR_OUT, 0x2A, sizeof buffer, SG_DXFER_TO_DEV, 120000},
      {SRB_DIR_IN, 0x00, 0, SG_DXFER_NONE, 60000},
      {SRB_DIR_NONE, 0x5B, 0, SG_DXFER_NONE, 600000},
      {SRB_DIR_NONE, 0x35, 0, SG_DXFER_NONE, 600000},
      {SRB_DIR_NONE, 0xE9, 0, SG_DXFER_NONE, 600000},  // a vendor fixation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    sg_io_hdr_t seen{};
    fake_.sgIo = [&seen](sg_io_hdr_t& header) {
      seen = header;
      return 0;
    };
    SRB_ExecSCSICmd block =
        ExecBlock(0, c.flags | SRB_EVENT_NOTIFY, c.opcode, c.length ? buffer : nullptr, c.length);
    ASSERT_EQ(layer.SendCommand(&block), SS_COMP);
    EXPECT_EQ(seen.interface_id, 'S');
    EXPECT_EQ(seen.dxfer_direction, c.direction);
    EXPECT_EQ(seen.dxfer_len, c.length);
    EXPECT_EQ(seen.cmd_len, 10);
    // The kernel gets a pointer into the caller's block, not to a copy, so the block has to stay
    // alive and unchanged until the command has ended.
    EXPECT_EQ(seen.cmdp, block.cdb);
    EXPECT_EQ(seen.mx_sb_len, 32);
    EXPECT_EQ(seen.timeout, c.timeoutMs);
  }
}

TEST_F(SgLayerTest, ResultsMapToAspiStatuses) {
  AddOneUnit();
  SgLayer layer(fake_.System());
  struct Case {
    const char* name;
    int error;
    uint8_t status, hostStatus, driverStatus;
    int resid;
    uint8_t aspi;
  };
  // A case with an errno stands for a write() the kernel refuses, and its other columns are not
  // used. In the rest the command ended and the three status bytes decide. A residue is no
  // failure: 1000 of 4096 bytes missing is still SS_COMP, and so is sense data beside a good
  // status.
  const Case cases[] = {
      {"good", 0, 0x00, 0x00, 0x00, 0, SS_COMP},
      {"short transfer", 0, 0x00, 0x00, 0x00, 1000, SS_COMP},
      {"recovered, with sense", 0, 0x00, 0x00, 0x08, 0, SS_COMP},
      {"check condition", 0, 0x02, 0x00, 0x08, 0, SS_ERR},
      {"busy target", 0, 0x08, 0x00, 0x00, 0, SS_ERR},
      {"host time-out", 0, 0x00, 0x03, 0x00, 0, SS_ABORTED},
      {"driver time-out", 0, 0x00, 0x00, 0x06, 0, SS_ABORTED},
      {"driver error", 0, 0x00, 0x00, 0x04, 0, SS_ERR},
      {"gone from the bus", 0, 0x00, 0x01, 0x00, 0, SS_NO_DEVICE},
      {"unplugged", ENODEV, 0, 0, 0, 0, SS_NO_DEVICE},
      {"too much for the kernel", ENOMEM, 0, 0, 0, 0, SS_BUFFER_TO_BIG},
      {"other failure", EIO, 0, 0, 0, 0, SS_ERR},
  };
  uint8_t buffer[4096];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.sgIo = [&c](sg_io_hdr_t& header) {
      if (c.error != 0) {
        errno = c.error;
        return -1;
      }
      header.status = c.status;
      header.masked_status = c.status >> 1;
      header.host_status = c.hostStatus;
      header.driver_status = c.driverStatus;
      header.resid = c.resid;
      if (c.driverStatus == 0x08) {
        // Fixed-format sense data: the key is in byte 2 and the additional code in byte 12. The 10
        // in byte 7 counts the bytes after it, which gives 18 in all and fits the block's 32.
        const uint8_t sense[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24};
        std::memcpy(header.sbp, sense, sizeof sense);
        header.sb_len_wr = sizeof sense;
      }
      header.info = (c.status || c.hostStatus || c.driverStatus) ? SG_INFO_CHECK : SG_INFO_OK;
      return 0;
    };
    SRB_ExecSCSICmd block = ExecBlock(0, SRB_DIR_IN | SRB_EVENT_NOTIFY, 0x28, buffer, 4096);
    block.sense[20] = 0xEE;  // stale bytes from an earlier command
    EXPECT_EQ(layer.SendCommand(&block), c.aspi);
    EXPECT_EQ(block.status, c.aspi);
    // A refused write brings no header back, so both status bytes must be 0 and not hold something
    // left from before.
    EXPECT_EQ(block.targetStatus, c.error ? 0 : c.status);
    EXPECT_EQ(block.hostAdapterStatus, c.error ? 0 : c.hostStatus);
    EXPECT_EQ(block.sense[2], c.driverStatus == 0x08 ? 0x05 : 0x00);
    EXPECT_EQ(block.sense[12], c.driverStatus == 0x08 ? 0x24 : 0x00);
    // Byte 20 lies beyond the 18 sense bytes written but within the block's 32, so it is zero only
    // if the layer clears the whole area.
    EXPECT_EQ(block.sense[20], 0);
  }
}

// A command that ends at or past its time-out because of it is a time-out,
// whichever way the adapter's driver ended it; a late good answer, or the
// unit's own quick aborted command, is the unit's answer.
TEST_F(SgLayerTest, CommandsThatOutliveTheirTimeOutAreAnsweredAsTimedOut) {
  AddOneUnit();
  struct Case {
    const char* name;
    uint8_t opcode;
    uint64_t takesMs;  // on the clock, before the kernel answers
    bool answered;     // false: the kernel never ends the command
    uint8_t status, hostStatus, driverStatus, senseKey, asc;
    uint8_t aspi, hostAdapterStatus;
    std::string reason;
  };
  // Both the time and the kind of ending count. An aborted command after 62 s of 60 is a time-out,
  // but after 0.1 s it is the unit's own error. A good answer or a medium error after 70 s stays
  // what it is. Exactly 60 s with a host time-out is already one. A command never ended is given
  // up after its time-out plus 15 s: 75 s for a read, 615 s for a fixation.
  const Case cases[] = {
      {"AHCI: link reset, then aborted command", 0x28, 62000, true, 0x02, 0x00, 0x08, 0x0B, 0x00,
       SS_ABORTED, HASTAT_COMMAND_TIMEOUT,
       "the command did not end within its time-out of 60 s: after 62 s the kernel reset the "
       "link and answered aborted command (sense 0B/00/00)"},
      {"host driver's own time-out", 0x28, 60000, true, 0x00, 0x03, 0x00, 0, 0, SS_ABORTED,
       HASTAT_COMMAND_TIMEOUT,
       "the command did not end within its time-out of 60 s: after 60 s the kernel ended it "
       "with host status 0x03 and driver status 0x00"},
      {"virtio-scsi: never ended", 0x28, 0, false, 0, 0, 0, 0, 0, SS_ABORTED,
       HASTAT_COMMAND_TIMEOUT,
       "the command did not end within its time-out of 60 s: the adapter never ended it, and "
       "the layer gave up waiting after 75 s"},
      {"a fixation never ended", 0x5B, 0, false, 0, 0, 0, 0, 0, SS_ABORTED, HASTAT_COMMAND_TIMEOUT,
       "the command did not end within its time-out of 600 s: the adapter never ended it, and "
       "the layer gave up waiting after 615 s"},
      {"late but good", 0x28, 70000, true, 0x00, 0x00, 0x00, 0, 0, SS_COMP, 0x00, ""},
      {"quick aborted command", 0x28, 100, true, 0x02, 0x00, 0x08, 0x0B, 0x00, SS_ERR, 0x00, ""},
      {"late medium error", 0x28, 70000, true, 0x02, 0x00, 0x08, 0x03, 0x11, SS_ERR, 0x00, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SgLayer layer(fake_.System());  // no reason left from an earlier case
    fake_.sgIo = [&](sg_io_hdr_t& header) {
      // Returning before the clock is moved leaves the passing of time to the layer's own wait in
      // poll(), so the elapsed time checked below is the layer's doing.
      if (!c.answered)
        return kNoAnswer;
      clock_.Advance(c.takesMs);
      // The pattern marks data that reached the caller's buffer. It must be there even when the
      // request is answered as timed out, because the kernel did end the command.
      std::memset(header.dxferp, 0xA5, header.dxfer_len);
      header.status = c.status;
      header.host_status = c.hostStatus;
      header.driver_status = c.driverStatus;
      if (c.driverStatus == 0x08) {
        const uint8_t sense[18] = {0x70, 0, c.senseKey, 0, 0, 0, 0, 10, 0, 0, 0, 0, c.asc};
        std::memcpy(header.sbp, sense, sizeof sense);
        header.sb_len_wr = sizeof sense;
      }
      return 0;
    };
    const uint64_t start = clock_.NowMs();
    uint8_t buffer[2048] = {};
    SRB_ExecSCSICmd block =
        ExecBlock(0, SRB_DIR_IN | SRB_EVENT_NOTIFY, c.opcode, buffer, sizeof buffer);
    EXPECT_EQ(layer.SendCommand(&block), c.aspi);
    EXPECT_EQ(block.hostAdapterStatus, c.hostAdapterStatus);
    // Turning an error into a time-out changes the ASPI and host adapter statuses only. In the
    // link reset case the target status stays 0x02 and the sense stays readable.
    EXPECT_EQ(block.targetStatus, c.status);
    EXPECT_EQ(block.sense[2], c.driverStatus == 0x08 ? c.senseKey : 0) << "sense as it came";
    EXPECT_EQ(buffer[0], c.answered ? 0xA5 : 0x00);
    EXPECT_EQ(layer.GetFailureReason(0, 0), c.reason);
    if (!c.answered) {
      EXPECT_EQ(clock_.NowMs() - start, CommandTimeoutMs(c.opcode) + kAnswerMarginMs);
      // The descriptor with the late answer in it is closed, and the unit's
      // next command goes out on a fresh one; going well, it leaves the
      // time-out's reason to the one who has still to ask for it.
      const int held = fake_.LastSgIoFd();
      EXPECT_NE(std::find(fake_.closed.begin(), fake_.closed.end(), held), fake_.closed.end());
      fake_.sgIo = [](sg_io_hdr_t&) { return 0; };
      SRB_ExecSCSICmd next = ExecBlock(0, SRB_EVENT_NOTIFY, 0x00);
      EXPECT_EQ(layer.SendCommand(&next), SS_COMP);
      // The fake system never gives out a descriptor number twice, so a different number proves a
      // new open.
      EXPECT_NE(fake_.LastSgIoFd(), held);
      EXPECT_EQ(layer.GetFailureReason(0, 0), c.reason);
    }
  }
}

// A writer's command that the kernel never ends is given up the same way
// when it was sent asynchronously, and the unit stays the writer's.
TEST_F(SgLayerTest, AWriteTheKernelNeverEndsIsGivenUpAndTheUnitStaysExclusive) {
  AddOneUnit();
  SgLayer layer(fake_.System());
  ASSERT_EQ(layer.GetSupportInfo() & 0xFF, 1u);
  fake_.sgIo = [](sg_io_hdr_t&) { return kNoAnswer; };
  uint8_t blocks[2352] = {};
  SRB_ExecSCSICmd write = ExecBlock(0, SRB_DIR_OUT, 0x2A, blocks, sizeof blocks);
  EXPECT_EQ(layer.SendCommand(&write), SS_PENDING);
  // The wait is bounded in real time, while the 135 s of the time-out pass on the fake clock. Once
  // the status has settled, the other fields of the block may be read.
  ASSERT_TRUE(WaitSettled(write));
  EXPECT_EQ(StatusOf(write), SS_ABORTED);
  EXPECT_EQ(write.hostAdapterStatus, HASTAT_COMMAND_TIMEOUT);
  EXPECT_EQ(layer.GetFailureReason(0, 0),
            "the command did not end within its time-out of 120 s: the adapter never ended it, "
            "and the layer gave up waiting after 135 s");
  ASSERT_FALSE(fake_.openFlagHistory.empty());
  EXPECT_TRUE(fake_.openFlagHistory.back() & O_EXCL) << "opened again as the writer";
  // Exactly one descriptor is open: the exclusive one that replaced the one given up. The layer is
  // still alive and holds it.
  EXPECT_EQ(fake_.openCount, fake_.closed.size() + 1);
}

TEST_F(SgLayerTest, InterruptedAndBusyCallsAreRetriedWithinBounds) {
  AddOneUnit();
  SgLayer layer(fake_.System());
  struct Case {
    const char* name;
    std::vector<int> errors;  // one per call, then success
    int calls;
    uint8_t aspi;
  };
  // There are more errors than the layer may retry. A layer without a bound would get through them
  // to the success that follows and answer SS_COMP, failing both checks.
  const std::vector<int> alwaysBusy(kBusyRetries + 5, EBUSY);
  const Case cases[] = {
      {"interrupted twice", {EINTR, EINTR}, 3, SS_COMP},
      {"busy once", {EBUSY}, 2, SS_COMP},
      {"busy for good", alwaysBusy, kBusyRetries + 1, SS_ASPI_IS_BUSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t call = 0;
    // Both branches advance the counter, so it ends as the number of attempts: two interruptions
    // and the success after them make 3.
    fake_.sgIo = [&](sg_io_hdr_t&) {
      if (call < c.errors.size()) {
        errno = c.errors[call++];
        return -1;
      }
      ++call;
      return 0;
    };
    SRB_ExecSCSICmd block = ExecBlock(0, SRB_EVENT_NOTIFY, 0x00);
    EXPECT_EQ(layer.SendCommand(&block), c.aspi);
    EXPECT_EQ(call, static_cast<size_t>(c.calls));
  }
}

TEST_F(SgLayerTest, SyncRequestNotifiesItsCompletion) {
  AddOneUnit();
  SgLayer layer(fake_.System());
  struct Notice : AspiCompletion {
    int count = 0;
  } notice;
  // The callback gets a pointer to the base type only. The counter lives in the derived type, so
  // the pointer is cast back to reach it.
  notice.notify = [](AspiCompletion* self) { ++static_cast<Notice*>(self)->count; };
  SRB_ExecSCSICmd block = ExecBlock(0, SRB_EVENT_NOTIFY, 0x00);
  block.completion = &notice;
  EXPECT_EQ(layer.SendCommand(&block), SS_COMP);
  EXPECT_EQ(notice.count, 1);
}

TEST(SgLayerThreads, AsyncRequestRunsOnTheWorkerAndPublishesSenseFirst) {
  FakeSystem fake;
  // No host is added, so there is no proc_name to read; the unit is usable all the same.
  fake.AddNode("sg0", {5, 0, 0, 0, 0});
  SgLayer layer(fake.System());
  Gate gate;
  fake.sgIo = [&gate](sg_io_hdr_t& header) {
    // The gate holds whichever thread makes the call. SendCommand can return SS_PENDING while it
    // is shut only because that thread is not the caller's.
    gate.Pass();
    header.status = 0x02;
    header.driver_status = 0x08;
    header.sbp[2] = 0x03;
    header.sb_len_wr = 18;
    return 0;
  };
  uint8_t buffer[32];
  SRB_ExecSCSICmd block = ExecBlock(0, SRB_DIR_IN, 0x28, buffer, sizeof buffer);
  EXPECT_EQ(layer.SendCommand(&block), SS_PENDING);
  ASSERT_TRUE(gate.WaitForArrival());
  EXPECT_EQ(StatusOf(block), SS_PENDING);
  gate.Open();
  ASSERT_TRUE(WaitSettled(block));
  EXPECT_EQ(StatusOf(block), SS_ERR);
  // No lock guards the sense bytes. They may be read now because StatusOf loads the status with
  // acquire order, which needs the layer to write the status last.
  EXPECT_EQ(block.sense[2], 0x03);
}

TEST(SgLayerThreads, AbortWithdrawsAQueuedRequestAndOneUnitRunsOneAtATime) {
  FakeSystem fake;
  fake.AddNode("sg0", {5, 0, 0, 0, 0});
  SgLayer layer(fake.System());
  Gate gate;
  fake.sgIo = [&gate](sg_io_hdr_t&) {
    gate.Pass();
    return 0;
  };
  SRB_ExecSCSICmd running = ExecBlock(0, SRB_DIR_NONE, 0x5B);
  SRB_ExecSCSICmd queued = ExecBlock(0, SRB_DIR_NONE, 0x35);
  EXPECT_EQ(layer.SendCommand(&running), SS_PENDING);
  // The first command must have reached the kernel before the second is sent. Otherwise both could
  // still be in the queue, and the abort would prove nothing about a busy unit.
  ASSERT_TRUE(gate.WaitForArrival());
  EXPECT_EQ(layer.SendCommand(&queued), SS_PENDING);

  SRB_Abort abort{};
  abort.command = SC_ABORT_SRB;
  // A request is named by the address of its block, so the abort must point to the very block that
  // was sent.
  abort.toAbort = &queued;
  EXPECT_EQ(layer.SendCommand(&abort), SS_COMP);
  EXPECT_EQ(StatusOf(queued), SS_ABORTED);

  // A synchronous command to the same unit waits for the running one.
  std::thread sync([&layer] {
    SRB_ExecSCSICmd block = ExecBlock(0, SRB_EVENT_NOTIFY, 0x00);
    EXPECT_EQ(layer.SendCommand(&block), SS_COMP);
  });
  // The gate stays open from now on, so the synchronous command passes it without stopping.
  // Whether it came to the layer before or after this moment, it may not overlap the running one.
  gate.Open();
  sync.join();
  ASSERT_TRUE(WaitSettled(running));
  EXPECT_EQ(StatusOf(running), SS_COMP);
  // The two calls are the running request and the synchronous one.
  EXPECT_EQ(fake.sgIoCalls, 2) << "the aborted request never reached the unit";
  EXPECT_EQ(fake.overlaps, 0);
}

TEST(SgLayerThreads, EndingTheLayerAbortsWhatIsStillQueued) {
  FakeSystem fake;
  fake.AddNode("sg0", {5, 0, 0, 0, 0});
  Gate gate;
  fake.sgIo = [&gate](sg_io_hdr_t&) {
    gate.Pass();
    return 0;
  };
  // The blocks and the gate are declared before the layer and so outlive it: ending the layer
  // still writes both statuses.
  SRB_ExecSCSICmd running = ExecBlock(0, SRB_DIR_NONE, 0x00);
  SRB_ExecSCSICmd queued = ExecBlock(0, SRB_DIR_NONE, 0x00);
  auto layer = std::make_unique<SgLayer>(fake.System());
  EXPECT_EQ(layer->SendCommand(&running), SS_PENDING);
  ASSERT_TRUE(gate.WaitForArrival());
  EXPECT_EQ(layer->SendCommand(&queued), SS_PENDING);
  // Ending the layer waits for the running command, which waits for the gate. On this thread the
  // reset would never return, so it gets a thread of its own.
  std::thread ender([&layer] { layer.reset(); });
  // The queued request is given up before the running one is let go.
  const bool abortedFirst = WaitSettled(queued);
  gate.Open();
  ender.join();
  ASSERT_TRUE(abortedFirst);
  EXPECT_EQ(StatusOf(queued), SS_ABORTED);
  // A command already with the kernel is not cut short by the end of the layer: it finishes and
  // keeps its own result.
  EXPECT_EQ(StatusOf(running), SS_COMP);
  EXPECT_EQ(fake.sgIoCalls, 1);
  EXPECT_EQ(fake.closed.size(), 1u);
}

}  // namespace
}  // namespace aspi_sg
