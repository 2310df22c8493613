/*
 * Checks the layer that sends commands to one SCSI unit: opening and identifying it, running a
 * command to its end or polling it, resending after a unit attention, and turning sense data into
 * text. A scripted bus supplies the answers and records what was sent, so the tests can compare
 * command bytes, data and the number of tries. The transfer buffer is shared by successive
 * commands, and several tests check what it holds after a short answer, a resend or a lend of
 * outside blocks. The identification tests also look at the settings and the device list file that
 * opening a unit uses.
 */
#include "engine/devlib/scsi_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/devlib/device_list_file.h"
#include "tests/devlib/device_test_bench.h"

namespace devlib_test {
namespace {

using devlib::kDataIn;
using devlib::kDataOut;
using devlib::kNoData;
using devlib::kStatusFailed;
using devlib::kStatusOk;
using devlib::ScsiTarget;

class ScsiTargetTest : public DeviceBench {
 protected:
  // An opened CD-ROM unit that identification did not recognise.
  void OpenPlainUnit() { ASSERT_TRUE(Open(target_, InquiryData(5, "NOBODY", "NOTHING"))); }

  ScsiTarget target_{manager_};
};

// OpenDevice is called directly and not through the bench's helper, so the INQUIRY is still in the
// log. The name is the answer's text fields side by side: 8 characters of vendor, 16 of product
// and 4 of revision.
TEST_F(ScsiTargetTest, OpenIdentifiesWithInquiryAndKeepsTheAnswer) {
  fake_.SetDeviceType(1, 5);
  fake_.Push(ScsiAnswer::Ok(InquiryData(5, "YAMAHA", "CDR400", "1.0q")));
  target_.UseSettingsStore(store_);
  ASSERT_TRUE(target_.OpenDevice(0, 1));

  EXPECT_TRUE(target_.IsOpen());
  EXPECT_EQ(fake_.Cdbs(), std::vector<Bytes>{Hex("12 00 00 00 2C 00")});
  EXPECT_EQ(fake_.commands()[0].direction, SRB_DIR_IN);
  EXPECT_EQ(fake_.commands()[0].length, 44u);
  EXPECT_EQ(target_.GetName(), "YAMAHA  CDR400          1.0q");
  EXPECT_EQ(target_.GetDriverId(), 16);
  EXPECT_EQ(target_.GetHostAdapter(), 0);
  EXPECT_EQ(target_.GetTarget(), 1);
}

// Target 3 was given no device type, so the open ends before an INQUIRY is sent, and the text
// names the target number.
TEST_F(ScsiTargetTest, OpenOnAnEmptyTargetFailsWithoutSendingACommand) {
  EXPECT_FALSE(target_.OpenDevice(0, 3));
  EXPECT_FALSE(target_.IsOpen());
  EXPECT_TRUE(fake_.commands().empty());
  EXPECT_EQ(target_.GetErrorText(), "No Device at 3\n");
}

TEST_F(ScsiTargetTest, CommandsOfTheTargetItself) {
  OpenPlainUnit();
  fake_.Push(ScsiAnswer::Ok());
  fake_.Push(ScsiAnswer::Ok());
  EXPECT_TRUE(target_.RezeroUnit());
  EXPECT_EQ(target_.TestUnitReady(), kStatusOk);
  EXPECT_EQ(fake_.Cdbs(), (std::vector<Bytes>{Hex("01 00 00 00 00 00"), Hex("00 00 00 00 00 00")}));
}

TEST_F(ScsiTargetTest, FailedCommandLeavesSenseAndAReadableText) {
  OpenPlainUnit();
  // An illegal request is not repeated, so one command is counted. In fixed-format sense data byte
  // 2 holds the key and byte 12 the additional code; the text shows the opcode, that code and its
  // qualifier in hex.
  fake_.Push(ScsiAnswer::Check(0x05, 0x24, 0x00));
  const uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 0x10, 0, 0, 1, 0};
  EXPECT_EQ(target_.ExecCmd(cdb, 2048, kDataIn), kStatusFailed);
  EXPECT_EQ(target_.GetStatus(), kStatusFailed);
  EXPECT_EQ(target_.GetErrorText(), "Illegal Request! (support info: 28, 24, 00 )");
  EXPECT_EQ(target_.GetSenseData()[2], 0x05);
  EXPECT_EQ(target_.GetSenseData()[12], 0x24);
  EXPECT_EQ(fake_.commands().size(), 1u);

  // The next command starts from clean sense data.
  fake_.Push(ScsiAnswer::Ok());
  EXPECT_EQ(target_.ExecCmd(cdb, 2048, kDataIn), kStatusOk);
  EXPECT_EQ(target_.GetSenseData()[2], 0);
}

// A unit attention means the command was not carried out (a reset or a
// medium change came first, and a unit may hold several): it goes out again,
// with the same data, until the unit gives its own answer or the bound is
// spent; then it fails with the unit's sense.
TEST_F(ScsiTargetTest, UnitAttentionSendsTheCommandAgainUpToTheBound) {
  OpenPlainUnit();
  uint8_t* buffer = target_.TransferBuffer();
  const Bytes page = Hex("00 00 00 08 00 00 00 00 00 00 08 00");
  // The parameter data is put into the transfer buffer once, before the loop. Comparing it for
  // each recorded command shows that neither a resend nor an earlier case altered it.
  std::memcpy(buffer, page.data(), page.size());
  const uint8_t cdb[6] = {0x15, 0x10, 0, 0, 12, 0};
  const auto attentions = [](int count, uint8_t asc = 0x29) {
    return std::vector<ScsiAnswer>(static_cast<size_t>(count), ScsiAnswer::Check(6, asc));
  };
  const auto then = [](std::vector<ScsiAnswer> answers, const ScsiAnswer& last) {
    answers.push_back(last);
    return answers;
  };
  constexpr int kBound = devlib::kUnitAttentionResends;

  struct Case {
    const char* name;
    std::vector<ScsiAnswer> answers;
    uint16_t status;
    size_t sent;
    uint8_t senseKeyLeft;
    const char* text = "";
  };
  // The sent column counts the first try as well as the resends, so kBound attentions can still
  // end in success after kBound + 1 commands, while one attention more fails with key 6 left
  // behind. In 0xE6 the key is the low four bits, 6, so that row is resent too.
  const Case cases[] = {
      {"retry succeeds", {ScsiAnswer::Check(6, 0x28), ScsiAnswer::Ok()}, kStatusOk, 2, 0},
      {"two unit attentions", then(attentions(2), ScsiAnswer::Ok()), kStatusOk, 3, 0},
      {"a full queue of attentions", then(attentions(kBound), ScsiAnswer::Ok()), kStatusOk,
       kBound + 1, 0},
      {"past the bound", attentions(kBound + 1), kStatusFailed, kBound + 1, 6,
       "Unit Attention! (support info: 15, 29, 00 )"},
      {"retry fails otherwise",
       {ScsiAnswer::Check(6, 0x28), ScsiAnswer::Check(3, 0x0C)},
       kStatusFailed,
       2,
       3,
       "Medium Error! (support info: 15, 0c, 00 )"},
      {"key with flag bits set", {ScsiAnswer::Check(0xE6), ScsiAnswer::Ok()}, kStatusOk, 2, 0},
      {"no unit attention, no retry", {ScsiAnswer::Check(2, 0x04, 0x01)}, kStatusFailed, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearLog();
    for (const ScsiAnswer& answer : c.answers) {
      fake_.Push(answer);
    }
    EXPECT_EQ(target_.ExecCmd(cdb, 12, kDataOut), c.status);
    ASSERT_EQ(fake_.commands().size(), c.sent);
    for (const RecordedCommand& command : fake_.commands()) {
      EXPECT_EQ(command.cdb, Hex("15 10 00 00 0C 00"));
      EXPECT_EQ(command.dataOut, page);
    }
    EXPECT_EQ(target_.SenseKey(), c.senseKeyLeft);
    if (c.status != kStatusOk && *c.text) {
      EXPECT_EQ(target_.GetErrorText(), c.text);
    }
  }
  // No command went out beyond the scripted answers, so the resends stopped exactly where the
  // table says.
  EXPECT_EQ(fake_.unscripted(), 0);
}

// The answer to a resent data-in command is all the buffer shows: bytes the
// refused one left there are cleared first. Lent blocks go out again as they
// went the first time.
TEST_F(ScsiTargetTest, ResentCommandsCarryTheirOwnData) {
  OpenPlainUnit();
  const uint8_t read[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 8, 0};
  // The refused command leaves eight 0xAA bytes and the second answer brings four bytes. Received
  // covers the eight that were asked for, so its last four must read 0 and not 0xAA.
  ScsiAnswer refused = ScsiAnswer::Check(6, 0x29);
  refused.dataIn = Hex("AA AA AA AA AA AA AA AA");
  fake_.Push(refused);
  fake_.Push(ScsiAnswer::Ok(Hex("01 02 03 04")));
  ASSERT_EQ(target_.ExecCmd(read, 8, kDataIn), kStatusOk);
  EXPECT_EQ(Bytes(target_.Received().begin(), target_.Received().end()),
            Hex("01 02 03 04 00 00 00 00"));

  constexpr uint32_t kBytes = 2352;
  Bytes ring(kBytes);
  for (size_t i = 0; i < ring.size(); ++i)
    ring[i] = static_cast<uint8_t>(i * 5 + 1);
  const uint8_t write[10] = {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 1, 0};
  // The blocks are lent for the lifetime of this object, and ring is declared before it so that it
  // outlives the lend.
  devlib::LentDataOut lent(target_, ring.data(), kBytes);
  fake_.ClearLog();
  fake_.Push(ScsiAnswer::Check(6, 0x29));
  fake_.Push(ScsiAnswer::Ok());
  ASSERT_EQ(target_.ExecCmd(write, kBytes, kDataOut), kStatusOk);
  ASSERT_EQ(fake_.commands().size(), 2u);
  EXPECT_EQ(fake_.commands()[0].dataOut, ring);
  EXPECT_EQ(fake_.commands()[1].dataOut, ring);
}

// From the first block write on, an attention saying that the disc changed
// or went away fails the command at once; before it (a tray just closed, a
// disc being looked for) it is resent like any other. Closing the unit ends
// the write.
TEST_F(ScsiTargetTest, MediumChangedDuringAWriteFailsTheCommand) {
  OpenPlainUnit();
  const uint8_t ready[6] = {0x00, 0, 0, 0, 0, 0};
  // In unit attention sense 0x28 reports a changed medium, 0x3A a missing one and 0x29 a reset. No
  // block has been written yet, so even the changed medium leads to a resend here.
  fake_.Push(ScsiAnswer::Check(6, 0x28));
  fake_.Push(ScsiAnswer::Ok());
  EXPECT_EQ(target_.ExecCmd(ready, 0, kNoData), kStatusOk);
  EXPECT_FALSE(target_.InDiscWrite());

  const uint8_t write[10] = {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 1, 0};
  for (const uint8_t asc : {0x28, 0x3A}) {
    SCOPED_TRACE(asc);
    fake_.ClearLog();
    fake_.Push(ScsiAnswer::Ok());
    // WRITE(10) starts the disc write by itself, without a call to BeginDiscWrite. The attention
    // that follows is then final: two commands are counted, the write and a single try of the
    // other one.
    ASSERT_EQ(target_.ExecCmd(write, 2352, kDataOut), kStatusOk);
    EXPECT_TRUE(target_.InDiscWrite());
    fake_.Push(ScsiAnswer::Check(6, asc));
    EXPECT_EQ(target_.ExecCmd(ready, 0, kNoData), kStatusFailed);
    EXPECT_EQ(fake_.commands().size(), 2u);
    EXPECT_EQ(target_.SenseAsc(), asc);
    // A reset is still only a reason to send again.
    fake_.Push(ScsiAnswer::Check(6, 0x29));
    fake_.Push(ScsiAnswer::Ok());
    EXPECT_EQ(target_.ExecCmd(ready, 0, kNoData), kStatusOk);
    // Ends the write so that the next round begins outside one and has to enter it through its own
    // WRITE(10).
    target_.EndDiscWrite();
  }

  // A write in other words than WRITE(10)/(12) is announced by its caller.
  target_.BeginDiscWrite();
  fake_.Push(ScsiAnswer::Check(6, 0x28));
  EXPECT_EQ(target_.ExecCmd(ready, 0, kNoData), kStatusFailed);
  target_.CloseDevice();
  EXPECT_FALSE(target_.InDiscWrite());
  EXPECT_EQ(fake_.unscripted(), 0);
}

// A polled command answered with unit attention is started again, as often as
// a waited-for one, and the poll goes on as if it were still running.
TEST_F(ScsiTargetTest, PolledCommandIsStartedAgainAfterUnitAttention) {
  OpenPlainUnit();
  std::memset(target_.TransferBuffer(), 0x5A, 2352);
  const uint8_t cdb[10] = {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 1, 0};
  constexpr int kBound = devlib::kUnitAttentionResends;
  for (const int attentions : {1, kBound, kBound + 1}) {
    SCOPED_TRACE(attentions);
    fake_.ClearLog();
    fake_.Push(ScsiAnswer::Ok().Pending());
    target_.SetAsyncNext();
    ASSERT_EQ(target_.ExecCmd(cdb, 2352, kDataOut), kStatusOk);
    // PollCommand returns 1 while the command runs, 0 when it has ended well or nothing is
    // pending, and -1 on failure.
    int16_t state = 0;
    for (int answered = 0; answered < attentions; ++answered) {
      fake_.CompletePending(ScsiAnswer::Check(6, 0x29));
      // The resend happens inside PollCommand, so its answer must be queued before the poll. Once
      // the bound is spent nothing goes out again, and a further answer would be left over for the
      // next round.
      if (answered < kBound)
        fake_.Push(ScsiAnswer::Ok().Pending());
      state = target_.PollCommand();
      if (answered < kBound) {
        ASSERT_EQ(state, 1);
      }
    }
    if (attentions <= kBound) {
      fake_.CompletePending(ScsiAnswer::Ok());
      state = target_.PollCommand();
      EXPECT_EQ(state, 0);
      EXPECT_EQ(target_.GetStatus(), kStatusOk);
    } else {
      EXPECT_EQ(state, -1);
      EXPECT_EQ(target_.GetStatus(), kStatusFailed);
      EXPECT_EQ(target_.SenseKey(), 6);
    }
    // One attention makes two commands and kBound make kBound + 1; the attention past the bound
    // adds none, hence the minimum.
    ASSERT_EQ(fake_.commands().size(), static_cast<size_t>(std::min(attentions, kBound) + 1));
    for (const RecordedCommand& command : fake_.commands()) {
      EXPECT_TRUE(command.async);
      EXPECT_EQ(command.cdb, Hex("2A 00 00 00 10 00 00 00 01 00"));
      EXPECT_EQ(command.dataOut, Bytes(2352, 0x5A));
    }
  }
  EXPECT_FALSE(fake_.HasPending());
  EXPECT_EQ(fake_.unscripted(), 0);
}

TEST_F(ScsiTargetTest, RefusedBeforeTheBus) {
  // Before the unit is opened a command is refused with a text of its own. Once it is open, the
  // 16-byte command is still refused, and neither attempt reaches the log.
  const uint8_t cdb16[16] = {0x88};
  const uint8_t cdb10[10] = {0x28};
  EXPECT_EQ(target_.ExecCmd(cdb10, 2048, kDataIn), kStatusFailed);
  EXPECT_EQ(target_.GetErrorText(), "Not allocated");
  EXPECT_EQ(target_.PollCommand(), -1);

  OpenPlainUnit();
  EXPECT_EQ(target_.ExecCmd(cdb16, 0, kNoData), kStatusFailed);
  EXPECT_EQ(target_.GetErrorText(), "Wrong SCSI-Command");
  // The limit is inclusive: one byte over the buffer is refused at once, the exact size goes out.
  // Both calls fail, the second for want of a scripted answer, so the log and not the status tells
  // them apart.
  EXPECT_EQ(target_.ExecCmd(cdb10, devlib::kTransferBufferSize + 1, kDataIn), kStatusFailed);
  EXPECT_EQ(target_.ExecCmd(cdb10, devlib::kTransferBufferSize, kDataIn), kStatusFailed);
  EXPECT_EQ(fake_.commands().size(), 1u);  // only the one that fits the buffer went out
  EXPECT_EQ(fake_.commands()[0].length, devlib::kTransferBufferSize);
}

TEST_F(ScsiTargetTest, ShortAnswerNeverShowsAnEarlierCommandsBytes) {
  OpenPlainUnit();
  const uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x1C, 0};
  // The first answer fills all 796 bytes with 0xAB and the second brings four. The other 792 must
  // read 0, or a short table would seem to go on with old entries.
  fake_.Push(ScsiAnswer::Ok(Bytes(796, 0xAB)));
  ASSERT_EQ(target_.ExecCmd(cdb, 796, kDataIn), kStatusOk);
  fake_.Push(ScsiAnswer::Ok(Hex("00 0A 01 01")));
  ASSERT_EQ(target_.ExecCmd(cdb, 796, kDataIn), kStatusOk);
  const auto received = target_.Received();
  ASSERT_EQ(received.size(), 796u);
  EXPECT_EQ(received[3], 0x01);
  EXPECT_EQ(std::count(received.begin() + 4, received.end(), 0), 792);
}

TEST_F(ScsiTargetTest, AsynchronousCommandIsPolledToItsEnd) {
  OpenPlainUnit();
  EXPECT_EQ(target_.PollCommand(), 0);  // nothing pending
  EXPECT_EQ(target_.GetStatus(), kStatusOk);

  std::memset(target_.TransferBuffer(), 0x5A, 2352);
  const uint8_t cdb[10] = {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 1, 0};
  // Pending holds the answer back until CompletePending, so kStatusOk from ExecCmd means here that
  // the command was started, not that it finished.
  fake_.Push(ScsiAnswer::Ok().Pending());
  target_.SetAsyncNext();
  EXPECT_EQ(target_.ExecCmd(cdb, 2352, kDataOut), kStatusOk);
  ASSERT_EQ(fake_.commands().size(), 1u);
  EXPECT_TRUE(fake_.commands()[0].async);
  EXPECT_EQ(fake_.commands()[0].dataOut, Bytes(2352, 0x5A));

  EXPECT_EQ(target_.PollCommand(), 1);
  EXPECT_EQ(target_.PollCommand(), 1);
  fake_.CompletePending(ScsiAnswer::Ok());
  EXPECT_EQ(target_.PollCommand(), 0);
  EXPECT_EQ(target_.GetStatus(), kStatusOk);

  // The flag is spent: the next command waits again.
  fake_.Push(ScsiAnswer::Ok());
  EXPECT_EQ(target_.TestUnitReady(), kStatusOk);
  EXPECT_FALSE(fake_.commands().back().async);
}

// Blocks lent from the write ring go out without being copied into the
// transfer buffer, yet every command sees the buffer as if they had been:
// a body that changes it, or a data-in answer over it, changes what the next
// write sends. A write still running on them when the lend ends is aborted.
TEST_F(ScsiTargetTest, LentBlocksGoOutAsIfCopiedIntoTheTransferBuffer) {
  OpenPlainUnit();
  constexpr uint32_t kBytes = 2 * 2352;
  std::memset(target_.TransferBuffer(), 0x11, kBytes);
  Bytes ring(kBytes);
  // The pattern differs from the 0x11 in the transfer buffer, so the tests can tell which of the
  // two a write took its data from.
  for (size_t i = 0; i < ring.size(); ++i)
    ring[i] = static_cast<uint8_t>(i * 7 + 3);
  const uint8_t write[10] = {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 2, 0};
  const uint8_t read[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 8, 0};
  Bytes expected = ring;
  {
    devlib::LentDataOut lent(target_, ring.data(), kBytes);
    fake_.Push(ScsiAnswer::Ok());
    ASSERT_EQ(target_.ExecCmd(write, kBytes, kDataOut), kStatusOk);
    EXPECT_EQ(fake_.commands().back().dataOut, ring);
    // A command without data leaves the lend as it is.
    fake_.Push(ScsiAnswer::Ok());
    ASSERT_EQ(target_.TestUnitReady(), kStatusOk);
    fake_.Push(ScsiAnswer::Ok());
    ASSERT_EQ(target_.ExecCmd(write, kBytes, kDataOut), kStatusOk);
    EXPECT_EQ(fake_.commands().back().dataOut, ring);
  }
  // Looked at after the lend has ended, because asking for the buffer during one brings the blocks
  // into it, as the third lend shows.
  EXPECT_EQ(target_.TransferBuffer()[0], 0x11) << "the blocks were copied";

  {
    devlib::LentDataOut lent(target_, ring.data(), kBytes);
    fake_.Push(ScsiAnswer::Ok(Hex("01 02 03 04")));
    ASSERT_EQ(target_.ExecCmd(read, 8, kDataIn), kStatusOk);
    // The 8-byte answer replaces the front of the lent blocks, with zeros for the half that did
    // not arrive; the bytes behind it are still the ring's.
    std::copy_n(Hex("01 02 03 04 00 00 00 00").begin(), 8, expected.begin());
    fake_.Push(ScsiAnswer::Ok());
    ASSERT_EQ(target_.ExecCmd(write, kBytes, kDataOut), kStatusOk);
    EXPECT_EQ(fake_.commands().back().dataOut, expected);
  }
  {
    devlib::LentDataOut lent(target_, ring.data(), kBytes);
    // The last ring byte is 4703 * 7 + 3 modulo 256, which is 156. The write must send it
    // inverted, as 99, while the ring itself keeps 156.
    target_.TransferBuffer()[kBytes - 1] ^= 0xFF;
    expected = ring;
    expected.back() ^= 0xFF;
    fake_.Push(ScsiAnswer::Ok());
    ASSERT_EQ(target_.ExecCmd(write, kBytes, kDataOut), kStatusOk);
    EXPECT_EQ(fake_.commands().back().dataOut, expected);
  }
  EXPECT_EQ(ring[kBytes - 1], static_cast<uint8_t>((kBytes - 1) * 7 + 3))
      << "the ring is read only";

  {
    // Ending the lend with its write still pending has to stop the write, since the owner may
    // reuse the blocks afterwards. One abort is counted, and the later poll finds nothing running.
    devlib::LentDataOut lent(target_, ring.data(), kBytes);
    fake_.Push(ScsiAnswer::Ok().Pending());
    target_.SetAsyncNext();
    ASSERT_EQ(target_.ExecCmd(write, kBytes, kDataOut), kStatusOk);
    EXPECT_EQ(fake_.commands().back().dataOut, ring);
    EXPECT_EQ(target_.PollCommand(), 1);
  }
  EXPECT_FALSE(fake_.HasPending());
  EXPECT_EQ(fake_.aborts(), 1);
  EXPECT_EQ(target_.PollCommand(), 0);
}

TEST_F(ScsiTargetTest, FailedAsynchronousCommandExplainsItselfFromTheMessageFile) {
  // The section is named after the sense key, 03 for a medium error, and DEFAULT supplies the text
  // for a code without a line of its own. A polled command reports in this longer form, unlike the
  // one-line text of a waited-for one.
  WriteMessageFile("[03]\nDEFAULT=The disc could not be read or written.\n");
  OpenPlainUnit();
  const uint8_t cdb[10] = {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 1, 0};
  fake_.Push(ScsiAnswer::Check(3, 0x0C, 0x00).Pending());
  target_.SetAsyncNext();
  target_.ExecCmd(cdb, 2352, kDataOut);
  fake_.CompletePending(ScsiAnswer::Check(3, 0x0C, 0x00));
  EXPECT_EQ(target_.PollCommand(), -1);
  EXPECT_EQ(target_.GetStatus(), kStatusFailed);
  EXPECT_EQ(target_.GetErrorText(),
            "SCSI I/O: Error\n\nMedium Error!\nThe disc could not be read or written.\n"
            "(Support Info: 2a, 0c, 00 )");
}

// Whatever a drive puts into its sense bytes, the texts stay within the
// names the table has.
TEST_F(ScsiTargetTest, GarbageSenseStaysWithinTheNames) {
  OpenPlainUnit();
  const uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
  ScsiAnswer garbage;
  garbage.aspiStatus = SS_ERR;
  // With 0xFF throughout, the key's four bits give 15, and the text falls back to an unknown error
  // while the codes are printed as they came.
  garbage.sense = Bytes(32, 0xFF);
  fake_.Push(garbage);
  EXPECT_EQ(target_.ExecCmd(cdb, 0, kNoData), kStatusFailed);
  EXPECT_EQ(target_.GetErrorText(), "Unknown Error! (support info: 00, ff, ff )");

  // Response code 0x72 puts key, code and qualifier into bytes 1, 2 and 3, where the fixed format
  // uses 2, 12 and 13. Four bytes are therefore enough for a full text.
  garbage.sense = Hex("72 0B 47 03");  // descriptor format
  fake_.Push(garbage);
  EXPECT_EQ(target_.ExecCmd(cdb, 0, kNoData), kStatusFailed);
  EXPECT_EQ(target_.GetErrorText(), "Aborted Command! (support info: 00, 47, 03 )");

  garbage.sense.clear();  // the transport failed without any sense at all
  fake_.Push(garbage);
  EXPECT_EQ(target_.ExecCmd(cdb, 0, kNoData), kStatusFailed);
  EXPECT_EQ(target_.GetErrorText(), "No Sense! (support info: 00, 00, 00 )");
}

// An address is (minutes * 60 + seconds) * 75 + frames - 150. So 1:00:00 is 4500 - 150 = 4350, and
// 99:59:74 is 449999 - 150 = 449849. Address -150 is time zero, and both directions are checked
// for the same rows.
TEST(ScsiTargetHelpers, TimeCodesAndBcd) {
  struct Msf {
    int32_t lba;
    uint8_t m, s, f;
  };
  for (const Msf& c :
       {Msf{0, 0, 2, 0}, Msf{-150, 0, 0, 0}, Msf{4350, 1, 0, 0}, Msf{449849, 99, 59, 74}}) {
    // Filled with a value that no row expects, so an output the function did not write would be
    // noticed.
    uint8_t m = 0xEE, s = 0xEE, f = 0xEE;
    ScsiTarget::LbaToMsf(c.lba, m, s, f);
    EXPECT_EQ((std::vector<int>{m, s, f}), (std::vector<int>{c.m, c.s, c.f})) << c.lba;
    EXPECT_EQ(ScsiTarget::MsfToLba(c.m, c.s, c.f), c.lba);
  }
  EXPECT_EQ(ScsiTarget::BcdToBin(0x99), 99);
  EXPECT_EQ(ScsiTarget::BinToBcd(75), 0x75);
  // The argument is cut to its low byte first: 298 becomes 42 and then 0x42. Taking the last two
  // decimal digits would give 0x98.
  EXPECT_EQ(ScsiTarget::BinToBcd(256 + 42), 0x42);
  EXPECT_EQ(ScsiTarget::BcdMsfToLba(0x01, 0x00, 0x00), 4350);
}

TEST(ScsiTargetHelpers, SleepSecondsUsesTheInjectedClock) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  ScsiTarget::SleepSeconds(120);
  EXPECT_EQ(clock.slept_ms(), 120000u);
}

class IdentificationTest : public ScsiTargetTest {};

TEST_F(IdentificationTest, ByTableByForcedNameAndNotAtAll) {
  struct Case {
    const char* name;
    Bytes inquiry;
    const char* forced;  // "Device" value, or null
    uint16_t driver;
    const char* listLine;  // devicelist_cdr.txt, or null when not written
  };
  // A forced name takes precedence over the table: with an unknown one, even a unit that has a row
  // ends up as 999. Types 4 and 5 are looked up and listed whether or not they are recognised;
  // type 0 is neither.
  const Case cases[] = {
      {"row of the table", InquiryData(5, "YAMAHA", "CDR400"), nullptr, 16, "YAMAHA  CDR400\n"},
      {"forced by name", InquiryData(5, "NOBODY", "NOTHING"), "ATAPIRECORDER", 21,
       "NOBODY  NOTHING\n"},
      {"forced name unknown", InquiryData(4, "YAMAHA", "CDR400"), "NOSUCHDRIVER", 999,
       "YAMAHA  CDR400\n"},
      {"unknown unit", InquiryData(5, "NOBODY", "NOTHING"), nullptr, 999, "NOBODY  NOTHING\n"},
      {"a disk is never looked up", InquiryData(0, "YAMAHA", "CDR400"), nullptr, 999, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leftovers of the previous row are removed, since a list file or a forced name from it would
    // decide this one.
    std::filesystem::remove(DeviceListPath());
    std::filesystem::remove_all(folder_ + "/settings");
    std::filesystem::create_directories(folder_ + "/settings");
    if (c.forced != nullptr) {
      // The 16 bytes from offset 8 are the vendor field and the first half of the product field.
      // That is enough for the names in this table; a product longer than eight characters would
      // be cut and the key would not match.
      const std::string unit(reinterpret_cast<const char*>(c.inquiry.data() + 8), 16);
      SetDriveValue(unit.substr(0, unit.find_last_not_of(' ') + 1), "Device", c.forced);
    }
    ScsiTarget target(manager_);
    ASSERT_TRUE(Open(target, c.inquiry));
    EXPECT_EQ(target.GetDriverId(), c.driver);
    if (c.listLine == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(DeviceListPath()));
    } else {
      EXPECT_EQ(ReadFile(DeviceListPath()), c.listLine);
    }
  }
}

// The unit is present but refuses the INQUIRY. The open fails as a whole, and the driver number
// stays at the one for unidentified units.
TEST_F(IdentificationTest, FailedInquiryFailsTheOpen) {
  fake_.SetDeviceType(1, 5);
  fake_.Push(ScsiAnswer::Check(4, 0x44));
  EXPECT_FALSE(target_.OpenDevice(0, 1));
  EXPECT_EQ(target_.GetDriverId(), 999);
}

TEST_F(IdentificationTest, TheListHoldsOnlyTheLastUnit) {
  ScsiTarget first(manager_);
  ScsiTarget second(manager_);
  ASSERT_TRUE(Open(first, InquiryData(5, "YAMAHA", "CDR400")));
  ASSERT_TRUE(Open(second, InquiryData(5, "PLEXTOR", "CD-R   PX-W1210S")));
  EXPECT_EQ(ReadFile(DeviceListPath()), "PLEXTOR CD-R   PX-W1210S\n");
}

// The unit's own text reaches a settings key, a file and the trace; none of
// them may take it for anything but text.
TEST_F(IdentificationTest, HostileInquiryTextIsOnlyEverText) {
  Bytes inquiry = InquiryData(5, "%s%n%x", "..\\..\\DRIVER1\\X");
  // The product text has 15 characters, so this newline takes the 16th and last place of its
  // field. The list file must show it as a question mark, or one unit would fill two lines.
  inquiry[31] = '\n';
  // A "Device" value one level below where the unit's key would be if its
  // backslashes counted as separators.
  ASSERT_TRUE(
      store_
          .SetString(platform::Hive::kLocalMachine,
                     platform::KeyPath("SOFTWARE\\Velmoria\\DRIVER1\\%s%n%x  ..\\..\\DRIVER1\\X\n"),
                     "Device", "ATAPIRECORDER")
          .ok());
  ASSERT_TRUE(Open(target_, inquiry));
  EXPECT_EQ(target_.GetDriverId(), 999);
  EXPECT_EQ(ReadFile(DeviceListPath()), "%s%n%x  ..\\..\\DRIVER1\\X?\n");
}

TEST(DeviceListFile, ALinkInItsPlaceIsNotFollowed) {
  const std::string folder = MakeTestFolder();
  const std::string victim = folder + "/victim";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // link to it is made.
  std::ofstream(victim) << "keep me";
  std::filesystem::create_symlink(victim, folder + "/devicelist_cdr.txt");
  // The list is written relative to an open folder, and the caller keeps and closes the
  // descriptor. Writing through the link would replace the text of the file it points to, which is
  // what the last comparison would show.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  devlib::WriteDeviceListFileAt(fd, "YAMAHA  CDR400");
  close(fd);
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace devlib_test
