/*
 * Carries out every recorder operation by looking at the model row and taking the body it names.
 * SetConfig sends the settings to the unit, keeps them in remembered_, or does both, and
 * WriteTrack gets them back through GetConfig before it sends the page for its track. The outcome
 * of that page is kept in simulationRefused_, which Write_1 checks before any block goes out.
 * Flush and Fixation then end the write, and Fixation may consult remembered_ again. Disc-at-once
 * writing, closing and blanking are handed to shared helpers, with the row supplying the choices.
 */
#include "engine/devlib/models/page5/page5_recorder.h"

#include <algorithm>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/page05_fields.h"
#include "engine/devlib/models/page5/page5_bodies.h"
#include "platform/clock.h"

namespace devlib {
namespace {

using namespace page5;
using page05::kPauseFrames;
using page05::kTestWriteBit;

constexpr uint8_t kWriteParametersPage = 0x05;
constexpr uint8_t kCapabilitiesPage = 0x2A;
constexpr uint32_t kFlushSettleMs = 10000;
constexpr uint8_t kVendorReadError = 0xD7;
// A quotient from page 2A that stands for "as fast as the unit goes" and not for a real factor;
// CodeOfUnitFactor turns it into a code.
constexpr uint32_t kUnitFastest = 255;

// Page 05 behind a block descriptor in MODE SENSE(10) (G1): the header, the
// descriptor's block length, the page's write-type byte; page 2A's current
// write speed after the same two.
constexpr uint8_t kPageBehindDescriptor = 0x44;
// Offsets count from the start of the answer: 8 header bytes plus 5 into the descriptor give 13,
// and 8 + 8 + 2 give 18, byte 2 of the page.
constexpr size_t kDescriptorBlockLength = 13;
constexpr size_t kWriteTypeBehindDescriptor = 18;
// 0x26 is 38 bytes, just enough to take in the two-byte speed at 36 (8 + 8 + 20). A shorter
// request would lose it.
constexpr uint8_t kCapabilitiesBehindDescriptor = 0x26;
constexpr size_t kWriteSpeedBehindDescriptor = 36;
// Page 05 right behind the header (G2, G3).
constexpr uint8_t kPageBehindHeader = 0x3C;
// Without the 8 descriptor bytes each offset is 8 lower: 18 becomes 10 and 36 becomes 28, and the
// requested lengths shrink by 8 as well.
constexpr size_t kWriteTypeBehindHeader = 10;
constexpr uint8_t kCapabilitiesBehindHeader = 0x1E;
constexpr size_t kWriteSpeedBehindHeader = 28;

bool IsEven(uint32_t n) {
  return n % 2 == 0;
}

}  // namespace

// Only a pointer to the row is kept, so the row must outlive the recorder; those of the static
// table do.
Page5Recorder::Page5Recorder(zelk::AspiManager& manager, const Page5Model& model)
    : ScsiDevice(manager), model_(&model) {
  if (model.getConfig == ConfigReadBody::G2 || model.getConfig == ConfigReadBody::G4)
    zelk::DrvTraceText("Konstruktor: NEW " + std::string(model.className) + "\n");
}

std::string Page5Recorder::Trace(const char* operation) const {
  return std::string(model_->className) + " :: " + operation;
}

// WriteTrack of W2 sends the speed again after SetConfig, so the last speed sent by SetConfig is
// not what the data gets. The chosen factor goes through the same TrackSpeedFactor here; with
// nothing chosen, the speed sent counts.
uint16_t Page5Recorder::DataSpeedFactor() const {
  if (model_->track != TrackBody::W2 || ChosenSpeed() == 0)
    return SpeedSent();
  return TrackSpeedFactor(SpeedCodeOfFactor(ChosenSpeed()), ChosenSpeed());
}

// Turns a factor from page 2A into a speed code, always yielding one: whatever no case recognises
// becomes kSpeedQuad.
uint16_t Page5Recorder::CodeOfUnitFactor(uint32_t factor) const {
  if (factor == 1)
    return kSpeedSingle;
  if (factor == 2)
    return kSpeedDouble;
  switch (model_->getConfig) {
    // A fastestCode of 12 turns 255 into 12. With 0 there, 255 drops to the last line, where it is
    // odd and becomes kSpeedQuad.
    case ConfigReadBody::G1:
      if (factor == kUnitFastest && model_->fastestCode != 0)
        return model_->fastestCode;
      break;
    // G3 knows fewer codes than the others: 12 comes out as kSpeedQuad here, but as 12 under G1 or
    // G2.
    case ConfigReadBody::G3:
      if (factor == 6)
        return kSpeedSix;
      return factor == 8 || factor == kUnitFastest ? 8 : kSpeedQuad;
    default:
      if (factor == kUnitFastest)
        return 8;
      break;
  }
  // Even factors from 6 to 40 are their own code; 4, 7 and 42 all give kSpeedQuad.
  return IsEven(factor) && factor >= 6 && factor <= 40 ? static_cast<uint16_t>(factor) : kSpeedQuad;
}

// S1 in SetConfig calls this method, while Base goes through the configuration, so a row with S1
// needs Shared. Both S1 rows have it.
bool Page5Recorder::SetSpeed(uint16_t factor) {
  if (model_->setSpeed == SpeedBody::Base)
    return ScsiDevice::SetSpeed(factor);
  // A factor ChooseSpeed turns down never reaches the unit, because the command is sent only after
  // it agrees.
  return ChooseSpeed(factor) && SetCdSpeed(factor);
}

// Byte 1 stays 0, which lets the unit put block descriptors before the page; that is why two sets
// of offsets exist. The length fills only the low byte of its field, so 255 is the limit.
uint16_t Page5Recorder::ModeSense10(uint8_t page, uint8_t length) {
  const uint8_t cdb[10] = {0x5A, 0x00, page, 0, 0, 0, 0, 0, length, 0};
  return ExecCmd(cdb, length, kDataIn);
}

// A failure here is not passed on: ReadConfig still succeeds, and config.speed stays as it was
// before the call.
void Page5Recorder::SpeedFromCapabilities(uint8_t length, size_t offset, CwConfig& config) {
  const uint16_t status = ModeSense10(kCapabilitiesPage, length);
  zelk::DrvTraceText(Trace("GetConfig 2 retval: ") + std::to_string(status) + "\n");
  if (status != kStatusOk)
    return;
  const auto kbps = GetBE16At(Received(), offset);
  if (!kbps)
    return;
  zelk::DrvTraceText(Trace("GetConfig speed: ") + std::to_string(*kbps / 176) + "\n");
  // The division drops the remainder: 1412 kB/s over 176 gives 8, which is code 8.
  config.speed = CodeOfUnitFactor(*kbps / model_->speedDivisor);
}

// G4 answers from the record alone. G2 starts from the record and then lets the unit replace the
// test write, pause and speed, so its block size is always the remembered one. G3 leaves the block
// size as the caller passed it.
uint16_t Page5Recorder::ReadConfig(int, CwConfig& config) {
  const ConfigReadBody body = model_->getConfig;
  if (body == ConfigReadBody::G2 || body == ConfigReadBody::G4) {
    config.testWrite = remembered_.testWrite;
    // The code was kept as one byte and is widened with its sign, so 8 returns as 8 and 0xFFFF,
    // kept as 0xFF, returns as 0xFFFF.
    config.speed =
        static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(remembered_.speed)));
    config.blockSize = static_cast<uint16_t>(remembered_.blockSize);
    config.pauseSeconds = static_cast<uint16_t>(remembered_.pause);
  }
  if (body == ConfigReadBody::G1) {
    const uint16_t status = ModeSense10(kWriteParametersPage, kPageBehindDescriptor);
    zelk::DrvTraceText(Trace("GetConfig 1 retval: ") + std::to_string(status) + "\n");
    if (status != kStatusOk)
      return status;
    const auto answer = Received();
    // An answer too short for the block length or the write type leaves that field of config as it
    // came in.
    if (const auto size = GetBE24At(answer, kDescriptorBlockLength))
      config.blockSize = static_cast<uint16_t>(*size);
    if (answer.size() > kWriteTypeBehindDescriptor)
      config.testWrite = (answer[kWriteTypeBehindDescriptor] & kTestWriteBit) != 0 ? 1 : 0;
    // The pause is not taken from the page just read; it is the one SetConfig last stored.
    config.pauseSeconds = rememberedPause_;
    SpeedFromCapabilities(kCapabilitiesBehindDescriptor, kWriteSpeedBehindDescriptor, config);
  } else if (body == ConfigReadBody::G2 || body == ConfigReadBody::G3) {
    const uint16_t status = ModeSense10(kWriteParametersPage, kPageBehindHeader);
    zelk::DrvTraceText(Trace("GetConfig 1 retval: ") + std::to_string(status) + "\n");
    if (status != kStatusOk)
      return status;
    const auto answer = Received();
    const uint8_t writeType =
        answer.size() > kWriteTypeBehindHeader ? answer[kWriteTypeBehindHeader] : 0;
    if (body == ConfigReadBody::G3) {
      for (size_t i = 0; i < answer.size(); ++i) {
        zelk::DrvTrace("Dev_JVC2082 :: GetConfig i: %d: : %02x\n", static_cast<int>(i), answer[i]);
      }
      zelk::DrvTrace("Dev_JVC2082 :: GetConfig 2 page05->writeparm.test_and_type: %d\n", writeType);
    }
    config.testWrite = (writeType & kTestWriteBit) != 0 ? 1 : 0;
    if (body == ConfigReadBody::G3)
      zelk::DrvTrace("Dev_JVC2082 :: GetConfig 2 testwrite: %d\n", config.testWrite);
    // For G2 this replaces the pause copied from the record above.
    config.pauseSeconds = rememberedPause_;
    SpeedFromCapabilities(kCapabilitiesBehindHeader, kWriteSpeedBehindHeader, config);
  }
  return kStatusOk;
}

// A failed or short reading counts as not held, so only a test-write bit seen in the unit's own
// page confirms a simulation.
TestWriteAnswer Page5Recorder::AskTestWrite() {
  const bool behindDescriptor = model_->getConfig == ConfigReadBody::G1;
  const uint16_t status = ModeSense10(kWriteParametersPage,
                                      behindDescriptor ? kPageBehindDescriptor : kPageBehindHeader);
  const size_t at = behindDescriptor ? kWriteTypeBehindDescriptor : kWriteTypeBehindHeader;
  const auto answer = Received();
  if (status != kStatusOk || answer.size() <= at)
    return TestWriteAnswer::kNotHeld;
  return (answer[at] & kTestWriteBit) != 0 ? TestWriteAnswer::kHeld : TestWriteAnswer::kNotHeld;
}

void Page5Recorder::Remember(const CwConfig& config) {
  remembered_.testWrite = config.testWrite;
  remembered_.speed = static_cast<uint8_t>(config.speed);
  remembered_.blockSize = config.blockSize;
  // The cast makes a pause above 32767 negative, but ReadConfig's cast to 16 unsigned bits
  // restores it: 40000 is kept as -25536 and read back as 40000.
  remembered_.pause = static_cast<int16_t>(config.pauseSeconds);
}

uint16_t Page5Recorder::SendConfigPage(const CwConfig& config, uint8_t blockType,
                                       uint16_t pauseFrames) {
  TrackAtOncePage page;
  page.testWrite = config.testWrite != 0;
  page.blockType = blockType;
  page.pauseFrames = pauseFrames;
  return ConfirmTestWrite(SendTrackAtOncePage(*this, page), page.testWrite);
}

uint16_t Page5Recorder::SetConfig(const CwConfig& config, int) {
  // Seconds become frames at 75 a second, so 2 gives 150. The product is capped because the field
  // has 16 bits: 874 seconds would be 65550 and is sent as 65535.
  const auto pauseFrames =
      static_cast<uint16_t>(std::min<uint32_t>(config.pauseSeconds * kFramesPerSecond, UINT16_MAX));
  switch (model_->setConfig) {
    case ConfigWriteBody::S1: {
      rememberedPause_ = config.pauseSeconds;
      // Only a refused test write ends the call early. For a real write the speed still goes out,
      // and the result is that of SetSpeed alone.
      const uint16_t page = SendConfigPage(config, 0, pauseFrames);
      // A unit that refused the test write would write the simulation for
      // real.
      if (page != kStatusOk && config.testWrite != 0)
        return page;
      const uint16_t factor = SpeedFactor(model_->speedTable, config.speed, ChosenSpeed());
      zelk::DrvTraceText(Trace("SetConfig speed: ") + std::to_string(factor) + "\n");
      return SetSpeed(factor) ? kStatusOk : kStatusFailed;
    }
    case ConfigWriteBody::S2:
    case ConfigWriteBody::S3:
    case ConfigWriteBody::S4: {
      // The record is kept before any command, so Fixation and G2 find these settings even if the
      // unit refuses the page.
      if (model_->setConfig == ConfigWriteBody::S3)
        Remember(config);
      const bool jvc = model_->setConfig == ConfigWriteBody::S4;
      const uint16_t factor = jvc ? TrackSpeedFactor(config.speed, ChosenSpeed())
                                  : SpeedFactor(SpeedTable::Standard, config.speed, ChosenSpeed());
      zelk::DrvTraceText(Trace("SetConfig speed: ") + std::to_string(config.speed) + "\n");
      // The outcome of the speed command is only traced; the caller gets the status of the page
      // sent after it.
      const bool speed = SendWriteSpeed(*this, factor, jvc ? 176 : 177);
      zelk::DrvTraceText(Trace("SetConfig 1 retval: ") + std::to_string(speed ? 0 : 0xFFFF) + "\n");
      rememberedPause_ = config.pauseSeconds;
      if (jvc) {
        zelk::DrvTrace("Dev_JVC2082 :: SetConfig 2 testwrite: %d\n", config.testWrite);
        zelk::DrvTrace("Dev_JVC2082 :: SetConfig 2 page05->writeparm.test_and_type: %02x\n",
                       config.testWrite != 0 ? 0x11 : 0x01);
      }
      // S3 sends block type 8 and the fixed pause whatever the host asked for; the host's pause
      // survives only in the stored values.
      const uint16_t status = model_->setConfig == ConfigWriteBody::S3
                                  ? SendConfigPage(config, 8, kPauseFrames)
                                  : SendConfigPage(config, 0, pauseFrames);
      zelk::DrvTraceText(Trace("SetConfig 2 ret: ") + std::to_string(status) + "\n");
      return status;
    }
    // Nothing reaches the unit yet. Both S5 rows pair this with G4 and W2, so WriteTrack reads the
    // record back and sends page and speed itself.
    case ConfigWriteBody::S5:
      Remember(config);
      return kStatusOk;
  }
  return kStatusFailed;
}

// With Less75 an address of 12075 becomes 12000, while 0 and -1 pass unchanged. The trace shows
// the unit's own number, before any correction.
int32_t Page5Recorder::FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) {
  const int32_t address = ReadNextWritableAddress(*this);
  if (model_->address == AddressBody::Traced)
    zelk::DrvTrace("Dev_JVC2082 :: FirstWriteAdress: %ld\n", static_cast<long>(address));
  // These units report the address of a disc that holds tracks 75 blocks
  // beyond where the next track goes.
  if (model_->address == AddressBody::Less75 && address != 0 && address != -1)
    return address - 75;
  return address;
}

uint16_t Page5Recorder::SendTrackPage(uint8_t kind, uint8_t mode, uint8_t track,
                                      const CwConfig& config) {
  // The pause is taken in frames as it stands; a configuration without one
  // gets the two seconds of an audio track.
  const uint16_t pause = config.pauseSeconds != 0 ? config.pauseSeconds : kPauseFrames;
  const TrackAtOncePage page = TrackPageOf(kind, mode, track, config.testWrite != 0, pause);
  if (model_->track == TrackBody::W1Traced) {
    zelk::DrvTrace("Dev_JVC2082 :: WriteTrack testwrite: %d\n", config.testWrite);
    zelk::DrvTrace("Dev_JVC2082 :: WriteTrack page05->writeparm.test_and_type: %02x\n",
                   page.testWrite ? 0x11 : 0x01);
  }
  const uint16_t status = ConfirmTestWrite(SendTrackAtOncePage(*this, page), page.testWrite);
  // Set anew with each track page, so a later page that is accepted, or one for a real write,
  // lifts the block on Write_1.
  simulationRefused_ = status != kStatusOk && page.testWrite;
  return status;
}

// Both answers and statuses are dropped, so a failure here does not stop the track.
void Page5Recorder::ReadDiscInformationTwice() {
  for (int i = 0; i < 2; ++i) {
    const uint8_t cdb[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, 0x22, 0};
    ExecCmd(cdb, 0x22, kDataIn);
  }
}

// The configuration must be read before the page is built, as it supplies the test write, pause
// and speed. If it cannot be read, no page is sent.
uint16_t Page5Recorder::WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t, uint8_t,
                                   uint32_t, int32_t, uint8_t) {
  zelk::DrvTraceText(Trace("WriteTrack 1\n"));
  const bool w2 = model_->track == TrackBody::W2;
  if (w2)
    ReadDiscInformationTwice();
  else
    RezeroUnit();
  CwConfig config;
  const uint16_t read = GetConfig(0, config);
  if (read != kStatusOk)
    return read;
  // A refused page does not end the call: the steps below still run, and its status outranks
  // theirs in the result.
  const uint16_t page = SendTrackPage(kind, mode, track, config);
  uint16_t status = kStatusOk;
  if (w2) {
    SendWriteSpeed(*this, TrackSpeedFactor(config.speed, ChosenSpeed()));
    status = GetStatus();
    zelk::DrvTraceText(Trace("WriteTrack speed: ") + std::to_string(config.speed) + "\n");
  } else {
    // The address is only traced, one byte at a time from the highest: 0x00012345 shows as 0, 1,
    // 35, 69. The status of reading it still counts towards the result.
    const auto next = static_cast<uint32_t>(ReadNextWritableAddress(*this));
    status = GetStatus();
    for (int shift = 24; shift >= 0; shift -= 8) {
      zelk::DrvTraceText(Trace("WriteTrack NextAdr: ") + std::to_string((next >> shift) & 0xFF) +
                         "\n");
    }
  }
  return page != kStatusOk ? page : status;
}

uint16_t Page5Recorder::SendWrite(uint32_t lba, uint32_t count, uint16_t blockSize) {
  return WriteBlocksOnce(*this, lba, count, blockSize);
}

void Page5Recorder::ReadBufferCapacity() {
  const uint8_t cdb[10] = {0x5C, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0};
  ExecCmd(cdb, 0x0C, kDataIn);
}

uint16_t Page5Recorder::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  if (SimulationUnconfirmed())
    return kStatusFailed;
  // No command runs on this path, so text and status are set by hand for callers that ask the
  // object afterwards.
  if (simulationRefused_) {
    SetErrorText(Trace("the unit refused the test write; no block goes to it"));
    SetStatus(kStatusFailed);
    return kStatusFailed;
  }
  const WriteBody body = model_->write;
  if (body == WriteBody::P1)
    return SendWrite(lba, count, blockSize);
  // These bodies look at the unit's answer (to send the blocks again, or to
  // ask for the buffer behind them), so the write is waited for here: a
  // command sent behind a write still under way would abort it or hide how
  // it ended.
  // The unit is still writing its buffer and has not taken these blocks; they
  // go to it again, for a bounded time.
  const uint16_t status =
      SendRunResendingWhileBusy(*this, [&] { return SendWrite(lba, count, blockSize); });
  // The buffer reading would leave its own answer where the failed write's
  // sense and text must stay.
  if (status == kStatusOk && (body == WriteBody::P3 || body == WriteBody::P5))
    ReadBufferCapacity();
  return status;
}

uint16_t Page5Recorder::Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) {
  const uint16_t status = SynchronizeCache(*this);
  // A failed flush returns at once, without the ten seconds that would otherwise hold up the
  // calling thread.
  if (status != kStatusOk || model_->flush == FlushBody::C1)
    return status;
  platform::SleepMs(kFlushSettleMs);
  return kStatusOk;
}

uint16_t Page5Recorder::Fixation(uint8_t, uint8_t, int32_t, int32_t track) {
  if (model_->fixation == FixationBody::X1)
    return CloseSessionAndWait(*this, static_cast<uint8_t>(track));
  // These units close nothing in a simulation: the disc stays as it was.
  if (remembered_.testWrite != 0)
    return kStatusOk;
  const uint8_t cdb[10] = {0x5B, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData);
}

// D1 leaves out the disc information and speed and takes the pregap from the host; D2 adds the
// former; D3 adds it too but leaves the pregap to the unit.
bool Page5Recorder::PrepareDAO(CwLayout& layout, uint8_t) {
  SessionAtOnceBody body;
  body.className = model_->className;
  body.discInformationAndSpeed = model_->prepare != PrepareBody::D1;
  body.hostPregap = model_->prepare != PrepareBody::D3;
  return PrepareSessionAtOnce(*this, layout, body);
}

bool Page5Recorder::EndDAO(CwLayout&) {
  return EndSessionAtOnce(*this);
}

uint16_t Page5Recorder::ReadCDDA(uint32_t lba, uint16_t count, uint32_t withSubchannel) {
  uint8_t cdb[12] = {0xBE, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0};
  PutBE32(&cdb[2], lba);
  // The block count field of READ CD spans bytes 6 to 8; a 16-bit count fills the lower two and
  // byte 6 stays 0.
  PutBE16(&cdb[7], count);
  const uint32_t block = withSubchannel != 0 ? 2368 : 2352;
  const uint16_t status = ExecCmd(cdb, BlockBytes(count, block), kDataIn);
  // A recovered error, or the units' vendor read code without an error sense
  // key, still brought the data.
  const uint8_t key = SenseKey();
  if (status != kStatusOk &&
      (key == kSenseRecoveredError || (key == kSenseNoSense && SenseAsc() == kVendorReadError))) {
    // The stored status is changed along with the return value, so both report success.
    SetStatus(kStatusOk);
    return kStatusOk;
  }
  return status;
}

// Rows without erasing fall back to the base class, in step with CanEraseDisc, which reports the
// same flag.
bool Page5Recorder::EraseDisc() {
  if (!model_->erases)
    return ScsiDevice::EraseDisc();
  return BlankAndWait(*this, 0x00, true);
}

bool Page5Recorder::EraseLastSession() {
  if (!model_->erases)
    return ScsiDevice::EraseLastSession();
  // Blanking type 6 takes only the last session, where EraseDisc passes 0 for the whole disc.
  return BlankAndWait(*this, 0x06, false);
}

}  // namespace devlib
