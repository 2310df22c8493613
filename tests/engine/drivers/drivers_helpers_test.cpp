/*
 * Checks the helpers that run SCSI commands on a driver handle, turn sense data into text and wait
 * for asynchronous commands. The text and dump functions are tested on their own; the rest goes
 * through a fixture in which a fake transport answers commands in the order the answers were
 * pushed, a message source collects the reports, and a clock hook ends pending commands. A failed
 * command leaves its sense bytes in the device, and the later sense and error text calls read them
 * from there. Reports pile up until Take empties the source, so tests drain it between steps.
 */
#include "engine/drivers/helpers_mmccw.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "engine/devlib/scsi_device.h"
#include "tests/engine/drivers/drivers_test_support.h"

namespace drivers {
namespace {

using devlib_test::Bytes;
using devlib_test::Hex;
using devlib_test::InquiryData;
using devlib_test::ScsiAnswer;
using drivers_test::IsLocation;
using drivers_test::Posted;

TEST(SenseTextsTest, SenseKeyNames) {
  const struct {
    uint32_t key;
    const char* text;
  } cases[] = {
      {0, "NO SENSE"},        {1, "RECOVERED ERROR"},  {2, "NOT READY"},
      {3, "MEDIUM ERROR"},    {4, "HARDWARE ERROR"},   {5, "ILLEGAL REQUEST"},
      {6, "UNIT ATTENTION"},  {7, "DATA PROTECT"},     {8, "BLANK CHECK"},
      {9, "VENDOR SPECIFIC"}, {10, "COPY ABORTED"},    {11, "ABORTED COMMAND"},
      {12, "UNKNOWN"},        {13, "VOLUME OVERFLOW"}, {14, "MISCOMPARE"},
      {15, "UNKNOWN"},        {16, "UNKNOWN"},         {0xFFFFFFFF, "UNKNOWN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SenseKeyText(c.key), c.text) << c.key;
}

TEST(SenseTextsTest, AdditionalSenseTexts) {
  const struct {
    uint32_t asc, ascq;
    const char* text;
  } cases[] = {
      {0x00, 0x00, "NO ADDITIONAL SENSE INFORMATION"},
      {0x00, 0x07, "UNKNOWN"},  // listed later than the edition units speak
      {0x04, 0x08, "LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS"},
      {0x04, 0x0A, "LOGICAL UNIT NOT ACCESSIBLE, ASYMMETRIC ACCSSS STATE TRANSITION"},
      {0x04, 0x0D, "UNKNOWN"},
      {0x04, 0x10, "LOGICAL UNIT NOT READY, AUXILIARY MEMORY NOT ACCESSIBLE"},
      {0x20, 0x05, "Obsolete"},
      {0x22, 0x00, "ILLEGAL FUNCTION (USE 20 00, 24 00, OR 26 00)"},
      {0x24, 0x00, "INVALID FIELD IN CDB"},
      {0x24, 0x03, "Obsolete"},
      {0x38, 0x01, "UNKNOWN"},
      {0x3A, 0x00, "MEDIUM NOT PRESENT"},
      {0x3B, 0x10, "UNKNOWN"},
      {0x40, 0x00, "RAM FAILURE (SHOULD USE 40 NN)"},
      {0x40, 0x80, "UNKNOWN"},
      {0x47, 0x03, "INFORMATION UNIT iuCRC ERROR DETECTED"},
      {0x4D, 0x00, "UNKNOWN"},
      {0x5D, 0xFF, "FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)"},
      {0x5E, 0x44, "UNKNOWN"},
      {0x70, 0x00, "UNKNOWN"},
      {0x72, 0x01, "SESSION FIXATION ERROR WRITING LEAD-IN"},
      {0x73, 0x06, "RMA/PMA IS ALMOST FULL"},
      {0x73, 0x07, "UNKNOWN"},
      {0x80, 0x00, "UNKNOWN"},
      {0x100, 0x00, "UNKNOWN"},
      {0x00, 0x100, "UNKNOWN"},
  };
  // 0x100 in either column is there to catch a cut to one byte: truncated, 0x100/0x00 would match
  // 0x00/0x00 and come back as NO ADDITIONAL SENSE INFORMATION.
  for (const auto& c : cases)
    EXPECT_EQ(AscAscqText(c.asc, c.ascq), c.text) << std::hex << c.asc << "/" << c.ascq;
}

TEST(SenseTextsTest, ListHoldsNoParameterisedOrVendorCodes) {
  EXPECT_EQ(AscAscqRows().size(), 506u);
  for (const AscAscqRow& row : AscAscqRows()) {
    EXPECT_FALSE(row.text.empty());
    EXPECT_LT(row.asc, 0x80);
    // Under 0x40 a non-zero qualifier is the number of a failed component, not a fixed meaning, so
    // only the row with qualifier 0 may be listed.
    EXPECT_TRUE(row.asc != 0x4D && row.asc != 0x70 && (row.asc != 0x40 || row.ascq == 0))
        << std::hex << int{row.asc} << "/" << int{row.ascq};
  }
}

TEST(HexDumpTest, RowsOfBytes) {
  const uint8_t bytes[10] = {0x00, 0x01, 0xAB, 0xFF, 4, 5, 6, 7, 8, 9};
  // Ten bytes at eight a row give 8 + 2. Each byte brings its own trailing space and each row its
  // newline, the short last one included.
  EXPECT_EQ(HexDumpText(bytes, 10, 8), "00 01 AB FF 04 05 06 07 \n08 09 \n");
  EXPECT_EQ(HexDumpText(bytes, 3, 3), "00 01 AB \n");
  EXPECT_EQ(HexDumpText(bytes, 8, 8), "00 01 AB FF 04 05 06 07 \n");
  EXPECT_EQ(HexDumpText(bytes, 0, 8), "");
  EXPECT_EQ(HexDumpText(bytes, 3, 0), "");
}

class HelpersTest : public drivers_test::DriverBench {
 protected:
  void SetUp() override { MakeHandle<devlib::ScsiDevice>(InquiryData(5, "ACME", "WRITER")); }

  // Leaves the sense bytes of a failed command in the device.
  void FailWithSense(const Bytes& sense) {
    ScsiAnswer answer;
    answer.aspiStatus = SS_ERR;
    answer.sense = sense;
    fake_.Push(answer);
    const uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
    EXPECT_FALSE(ExecuteCdb(handle.get(), cdb, 0, devlib::kNoData));
    // Drops the reports of this failure, so that a test sees only what its own later calls post.
    source->Take();
  }

  // Starts a command that the fake keeps pending until told otherwise.
  void StartPending() {
    fake_.Push(ScsiAnswer::Ok().Pending());
    handle->device->SetAsyncNext();
    const uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    handle->device->ExecCmd(cdb, 2352, devlib::kDataOut);
    ASSERT_TRUE(fake_.HasPending());
  }

  // Ends the pending command after `sleeps` polls.
  void CompleteAfter(int sleeps, ScsiAnswer answer) {
    sleepsSeen_ = 0;
    // The answer is captured by value because the hook runs after this call has returned.
    // Comparing with == completes the command once, even if the wait goes on sleeping.
    clock_.SetSleepHook([this, sleeps, answer](uint32_t) {
      if (++sleepsSeen_ == sleeps)
        fake_.CompletePending(answer);
    });
  }

  int sleepsSeen_ = 0;
};

TEST_F(HelpersTest, ExecuteCdbRunsTheCommandThroughTheTransferBuffer) {
  fake_.Push(ScsiAnswer::Ok(Hex("11 22 33 44")));
  const uint8_t cdb[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, 4, 0};
  ASSERT_TRUE(ExecuteCdb(handle.get(), cdb, 4, devlib::kDataIn));
  EXPECT_EQ(0, std::memcmp(handle->device->TransferBuffer(), Hex("11 22 33 44").data(), 4));
  EXPECT_EQ(fake_.Cdbs().back(), Bytes(cdb, cdb + 10));
  EXPECT_TRUE(source->Take().empty());
}

TEST_F(HelpersTest, FailedCommandPostsItsLocationAndTheBlockInOneRow) {
  fake_.Push(ScsiAnswer::Check(5, 0x20, 0x00));
  const uint8_t cdb[12] = {0xBE, 0x04, 0, 0, 0, 0x10, 0, 0, 1, 0xF8, 0, 0};
  EXPECT_FALSE(ExecuteCdb(handle.get(), cdb, 2352, devlib::kDataIn));
  const std::vector<Posted> posted = source->Take();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_TRUE(IsLocation(posted[0])) << posted[0].message;
  EXPECT_EQ(posted[0].op, zelk::Operation::Trace);
  EXPECT_EQ(posted[0].phase, zelk::Phase::Trace);
  EXPECT_NE(posted[0].message.find("helpers_mmccw"), std::string::npos);
  EXPECT_EQ(posted[1].code, 59);
  EXPECT_EQ(posted[1].message, "BE 04 00 00 00 10 00 00 01 F8 00 00 \n");
}

TEST_F(HelpersTest, ReportsStayBehindWhileTheSourceFiltersThem) {
  // Filtering code 59 holds back the location as well, not just the command block it belongs to.
  source->filtered = {59};
  fake_.Push(ScsiAnswer::Check(5, 0x20, 0x00));
  const uint8_t cdb[6] = {0x1B, 0, 0, 0, 2, 0};
  EXPECT_FALSE(ExecuteCdb(handle.get(), cdb, 0, devlib::kNoData));
  EXPECT_TRUE(source->Take().empty());
  // A handle without a message source, as Open leaves it, must still run commands and report
  // failure by the return value.
  handle->messageSource = nullptr;
  fake_.Push(ScsiAnswer::Check(5, 0x20, 0x00));
  EXPECT_FALSE(ExecuteCdb(handle.get(), cdb, 0, devlib::kNoData));
}

TEST_F(HelpersTest, ErrorTextOfFixedFormatSense) {
  FailWithSense(ScsiAnswer::Check(2, 0x04, 0x08).sense);
  EXPECT_EQ(SenseKey(handle.get()), 2u);
  // The dump length comes from the sense data itself: byte 7 holds 0x0A, the count of bytes after
  // the first eight, so 8 + 10 = 18 bytes fill rows of 8, 8 and 2. Key, code and qualifier sit at
  // offsets 2, 12 and 13.
  EXPECT_EQ(ScsiErrorString(handle.get()),
            "SCSI_ERROR: NOT READY - LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS(2:04/08)\n"
            "Dump:\n"
            "70 00 02 00 00 00 00 0A \n"
            "00 00 00 00 04 08 00 00 \n"
            "00 00 \n");
  zelk::Ref<zelk::IString> text = ScsiErrorText(handle.get());
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text->GetText()).substr(0, 21), "SCSI_ERROR: NOT READY");
  EXPECT_TRUE(source->Take().empty());
}

TEST_F(HelpersTest, ErrorTextOfDescriptorFormatSense) {
  Bytes sense(32, 0);
  // Response code 0x72 moves the key to byte 1, the code to byte 2 and the qualifier to byte 3.
  // With 4 in byte 7 the dump takes 8 + 4 = 12 of the 32 bytes.
  sense[0] = 0x72;
  sense[1] = 0x05;
  sense[2] = 0x24;
  sense[7] = 0x04;
  sense[8] = 0xAA;
  FailWithSense(sense);
  const std::optional<SenseCode> code = SenseTriple(handle.get());
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, (SenseCode{5, 0x24, 0x00}));
  EXPECT_EQ(ScsiErrorString(handle.get()),
            "SCSI_ERROR: ILLEGAL REQUEST - INVALID FIELD IN CDB(5:24/00)\nDump:\n"
            "72 05 24 00 00 00 00 04 \n"
            "AA 00 00 00 \n");
}

TEST_F(HelpersTest, DumpNeverReachesPastTheHeldSenseBytes) {
  Bytes sense = ScsiAnswer::Check(3, 0x11, 0x00).sense;
  sense.resize(32, 0xEE);
  // Claims 8 + 240 = 248 bytes while the device holds 32, so the dump has to stop at 32.
  sense[7] = 0xF0;
  FailWithSense(sense);
  const std::string text = ScsiErrorString(handle.get());
  EXPECT_EQ(text.substr(0, 53), "SCSI_ERROR: MEDIUM ERROR - UNRECOVERED READ ERROR(3:1");
  EXPECT_TRUE(text.ends_with("EE EE EE EE EE EE EE EE \n"));
  EXPECT_EQ(text.size(), text.find("Dump:\n") + 6 + 32 * 3 + 4);
}

TEST_F(HelpersTest, UnknownResponseAfterASuccessfulCommand) {
  fake_.Push(ScsiAnswer::Ok());
  const uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
  ASSERT_TRUE(ExecuteCdb(handle.get(), cdb, 0, devlib::kNoData));
  EXPECT_FALSE(SenseTriple(handle.get()));
  EXPECT_EQ(ScsiErrorString(handle.get()), "SCSI_ERROR: UNKNOWN RESPONSE\nDump:\n");
  std::vector<Posted> posted = source->Take();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(IsLocation(posted[0]));
  // Zero is also the key of NO SENSE, so the return value alone can't tell the two apart; the
  // posted location marks that there was no sense data to read.
  EXPECT_EQ(SenseKey(handle.get()), 0u);
  posted = source->Take();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(IsLocation(posted[0]));
}

TEST_F(HelpersTest, WaitEndsWhenTheCommandIsDone) {
  StartPending();
  CompleteAfter(5, ScsiAnswer::Ok());
  EXPECT_TRUE(WaitForCompletion(handle.get(), 150, {}));
  EXPECT_EQ(sleepsSeen_, 5);
  // Five sleeps in 10 ms means the wait polls every 2 ms.
  EXPECT_EQ(clock_.slept_ms(), 10u);
  EXPECT_TRUE(source->Take().empty());
}

TEST_F(HelpersTest, WaitAcceptsOnlyTheToleratedSenseCodes) {
  const SenseCode tolerated[] = {kLongWriteInProgress};
  StartPending();
  CompleteAfter(3, ScsiAnswer::Check(2, 0x04, 0x08));
  EXPECT_TRUE(WaitForCompletion(handle.get(), 150, tolerated));
  EXPECT_TRUE(source->Take().empty());

  StartPending();
  // Differs from the tolerated code only in the qualifier, 07 against 08, so a match on key and
  // code alone is not enough.
  CompleteAfter(3, ScsiAnswer::Check(2, 0x04, 0x07));
  EXPECT_FALSE(WaitForCompletion(handle.get(), 150, tolerated));
  const std::vector<Posted> posted = source->Take();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_TRUE(IsLocation(posted[0]));
  EXPECT_TRUE(posted[1].message.starts_with(
      "SCSI_ERROR: NOT READY - LOGICAL UNIT NOT READY, OPERATION IN PROGRESS(2:04/07)\n"))
      << posted[1].message;
}

TEST_F(HelpersTest, WaitGivesUpOnceMoreThanTheTimeOutHasPassed) {
  StartPending();
  const uint64_t start = clock_.NowMs();
  // No hook completes the command, so only the time-out, given in seconds, can end this wait.
  // 150.499 s still rounds to 150, which is not more than the limit.
  EXPECT_FALSE(WaitForCompletion(handle.get(), 150, {}));
  const uint64_t waited = clock_.NowMs() - start;
  // Whole seconds rounded: 150.5 s is the first that counts as 151.
  EXPECT_GE(waited, 150500u);
  EXPECT_LT(waited, 150510u);
  const std::vector<Posted> posted = source->Take();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(IsLocation(posted[0]));
}

TEST_F(HelpersTest, InquiryCopiesTheFortyFourBytes) {
  const Bytes inquiry = InquiryData(5, "ACME", "WRITER", "2.10");
  fake_.Push(ScsiAnswer::Ok(inquiry));
  uint8_t out[kInquiryBytes] = {};
  ASSERT_TRUE(Inquiry(handle.get(), out));
  EXPECT_EQ(Bytes(out, out + kInquiryBytes), inquiry);
  EXPECT_EQ(fake_.Cdbs().back(), Hex("12 00 00 00 2C 00"));

  fake_.Push(ScsiAnswer::Check(2, 0x3A, 0x00));
  EXPECT_FALSE(Inquiry(handle.get(), out));
  const std::vector<Posted> posted = source->Take();
  // Two reports come from the failed command, its location and its block; Inquiry then adds its
  // own location and the sense text.
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_TRUE(IsLocation(posted[2]));
  EXPECT_TRUE(posted[3].message.starts_with("SCSI_ERROR: NOT READY - MEDIUM NOT PRESENT(2:3A/00)"));
}

// A second thread's command waits for the block write in flight instead of
// making the transport abort it.
class UnitLockThreads : public HelpersTest {};

TEST_F(UnitLockThreads, ACommandFromAnotherThreadWaitsForTheWriteInFlight) {
  fake_.Push(ScsiAnswer::Ok().Pending());
  fake_.Push(ScsiAnswer::Ok(InquiryData(5, "ACME", "WRITER")));
  std::promise<void> writeStarted;
  std::thread reader;
  bool inquired = false;
  {
    // Held from before the write starts until its wait is over, so the reader's inquiry can't get
    // in between.
    auto lock = LockUnit(handle.get());
    handle->device->SetAsyncNext();
    const uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    handle->device->ExecCmd(cdb, 2352, devlib::kDataOut);
    // Asserted before the reader exists; leaving the test early with a joinable std::thread would
    // terminate the process.
    ASSERT_TRUE(fake_.HasPending());
    reader = std::thread([&] {
      writeStarted.get_future().wait();
      uint8_t out[kInquiryBytes];
      inquired = Inquiry(handle.get(), out);
    });
    sleepsSeen_ = 0;
    clock_.SetSleepHook([&](uint32_t) {
      ++sleepsSeen_;
      if (sleepsSeen_ == 1) {
        // Releases the reader only when the wait is already polling. A promise takes one value,
        // hence the test for the first sleep.
        writeStarted.set_value();
        // Room for the reader to reach the unit while the write is pending.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      } else if (sleepsSeen_ == 3) {
        fake_.CompletePending(ScsiAnswer::Ok());
      }
    });
    EXPECT_TRUE(WaitForCompletion(handle.get(), 150, {}));
  }
  // Joined only after the block has released the unit; inside it, the reader would wait for the
  // lock and this thread for the reader. The join also makes it race-free to read the plain bool
  // inquired.
  reader.join();
  // The hook refers to locals of this test and must not outlive them.
  clock_.SetSleepHook(nullptr);
  EXPECT_TRUE(inquired);
  EXPECT_EQ(fake_.aborts(), 0);
  ASSERT_EQ(fake_.Cdbs().size(), 2u);
  EXPECT_EQ(fake_.Cdbs()[1][0], 0x12);
}

}  // namespace
}  // namespace drivers
