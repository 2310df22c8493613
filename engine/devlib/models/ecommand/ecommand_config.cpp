// The configuration bodies of the E-command recorders: each unit keeps block
// length, speed and test-write flag in its own vendor pages, read with MODE
// SENSE and sent back with MODE SELECT at the places its firmware expects.
#include <cstring>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/models/ecommand/ecommand_recorder.h"

namespace devlib {
namespace {

using namespace ecommand;

// Length in bytes of a whole raw CD sector. SetConfigRicoh compares the configured block size with
// it to choose a byte of page 21h.
constexpr uint16_t kBlock = 2352;

// mediumFlags and trackMode from a mode header's medium type byte: bits 7,
// 2, 5 and 6, the track mode a signed two-bit number.
void MediumFields(uint8_t type, CwConfig& config) {
  // For example, type A6h sets flags 0, 1 and 2 from bits 7, 2 and 5, leaves flag 3 at 0 because
  // bit 6 is clear, and gives track mode -2 from its low bits 10.
  config.mediumFlags[0] = (type >> 7) & 1;
  config.mediumFlags[1] = (type >> 2) & 1;
  config.mediumFlags[2] = (type >> 5) & 1;
  config.mediumFlags[3] = (type >> 6) & 1;
  const int twoBits = type & 0x03;
  // Sign-extends the two bits: 0 and 1 stay, 2 becomes -2 and 3 becomes -1. TrackParameters masks
  // with 03h, which turns -2 back into 2, so the value survives the round trip.
  config.trackMode = static_cast<int16_t>(twoBits >= 2 ? twoBits - 4 : twoBits);
}

// The track parameters byte of pages 21h: track mode, audio flag, and the
// first track byte's low bit.
uint8_t TrackParameters(const CwConfig& config, uint8_t kept) {
  // Only the top three bits of `kept` survive; bit 4 is cleared and the low four are rebuilt. With
  // kept E0h, track mode 1, audio flag 0 and an odd first track byte the result is E0h | 01h | 08h
  // = E9h.
  return static_cast<uint8_t>((kept & 0xE0) | (config.trackMode & 0x03) |
                              (config.mediumFlags[kMediumAudioFlag] & 1) << 2 |
                              (config.trackBytes[0] & 1) << 3);
}

}  // namespace

// Guards the fixed offsets the GetConfig bodies read: a command can succeed and still return fewer
// bytes than asked for. The size passed must exceed the highest offset read afterwards, such as 78
// for a body that reads byte 77. Bodies of SetConfig that read first meet the same check.
bool ECommandRecorder::AnswerHolds(size_t bytes) {
  if (Received().size() >= bytes)
    return true;
  FailWith("GetConfig: mode data of " + std::to_string(Received().size()) + " bytes");
  return false;
}

// The IMS pair and the HP pair each share a body, which tells its two models apart itself. The
// status starts as failed, so a configuration kind without a case reports failure instead of an
// unfilled configuration.
uint16_t ECommandRecorder::ReadConfig(int, CwConfig& config) {
  uint16_t status = kStatusFailed;
  switch (model_->config) {
    case ConfigBody::Plasmon:
      status = GetConfigPlasmon(config);
      break;
    case ConfigBody::Ims521:
    case ConfigBody::Ims522:
      status = GetConfigIms(config);
      break;
    case ConfigBody::Hp6020:
    case ConfigBody::Hp4020:
      status = GetConfigHp(config);
      break;
    case ConfigBody::Ricoh:
      status = GetConfigRicoh(config);
      break;
    case ConfigBody::Panasonic:
      status = GetConfigPanasonic(config);
      break;
    case ConfigBody::Yamaha:
      status = GetConfigYamaha(config);
      break;
  }
  return status;
}

// The speed is noted only after the unit took the configuration and the test-write confirmation
// passed. A factor of 0 means the code named no speed for this unit, and the speed noted before
// then stands.
uint16_t ECommandRecorder::SetConfig(const CwConfig& config, int flag) {
  const uint16_t status = SendConfig(config, flag);
  const uint16_t factor = FactorSent(config);
  if (status == kStatusOk && factor != 0)
    NoteSpeedSent(factor);
  return status;
}

// Mirrors the write-speed choice of the SetConfig bodies, so a change to a speed byte there needs
// the same change here. The same code can differ by unit: kSpeedSix gives 4 on the HP4020, 2 on
// the HP6020, whose six-fold speed is for reading, and 0 on the Plasmon, which has no byte for it.
uint16_t ECommandRecorder::FactorSent(const CwConfig& config) const {
  const uint16_t code = config.speed;
  const bool single = code == kSpeedSingle;
  const bool quadOrMore = code == kSpeedQuad || code == kSpeedSix || code == 99;
  switch (model_->config) {
    case ConfigBody::Plasmon:
      return single ? 1 : code == kSpeedDouble ? 2 : code == kSpeedQuad ? 4 : 0;
    case ConfigBody::Ims521:
      // Fixed whatever code is asked for, as GetConfigIms also reports single speed for this model
      // without looking at the speed byte.
      return 1;
    case ConfigBody::Ims522:
    case ConfigBody::Hp6020:
      return single ? 1 : 2;
    case ConfigBody::Hp4020:
      return single ? 1 : code == kSpeedDouble ? 2 : quadOrMore ? 4 : 0;
    case ConfigBody::Ricoh:
      return single ? 1 : code == kSpeedQuad || code == 99 ? 4 : 2;
    case ConfigBody::Panasonic:
      return single ? 1 : code == kSpeedQuad ? 4 : 2;
    case ConfigBody::Yamaha:
      return FactorOfSpeedCode(code);
  }
  return 0;
}

// `flag` asks for the track page 21h to be sent as well. The Plasmon, HP and Ricoh bodies act on
// it; the IMS, Panasonic and Yamaha bodies have no use for it.
uint16_t ECommandRecorder::SendConfig(const CwConfig& config, int flag) {
  const bool testWrite = config.testWrite != 0;
  switch (model_->config) {
    case ConfigBody::Plasmon:
      return ConfirmTestWrite(SetConfigPlasmon(config, flag), testWrite);
    case ConfigBody::Ims521:
    case ConfigBody::Ims522:
      return ConfirmTestWrite(SetConfigIms(config), testWrite);
    case ConfigBody::Hp6020:
    case ConfigBody::Hp4020:
      return ConfirmTestWrite(SetConfigHp(config, flag), testWrite);
    case ConfigBody::Ricoh:
      return ConfirmTestWrite(SetConfigRicoh(config, flag), testWrite);
    case ConfigBody::Panasonic:
      return ConfirmTestWrite(SetConfigPanasonic(config), testWrite);
    case ConfigBody::Yamaha:
      return ConfirmTestWrite(SetConfigYamaha(config), testWrite);
  }
  return NotSupported();
}

// All pages: page 23h's speed at byte 76 and test-write flag at 77, the
// track page 21h's mode and number at 51 and 52.
uint16_t ECommandRecorder::GetConfigPlasmon(CwConfig& config) {
  // Page code 3Fh asks for all pages. Bytes 7 and 8 hold the allocation length, 01DFh = 479, which
  // has to match the length given to ExecCmd.
  const uint8_t cdb[10] = {0x5A, 0, 0x3F, 0, 0, 0, 0, 0x01, 0xDF, 0};
  const uint16_t status = ExecCmd(cdb, 0x1DF, kDataIn);
  if (status != kStatusOk)
    return status;
  if (!AnswerHolds(78))
    return kStatusFailed;
  const uint8_t* a = Received().data();
  config.speed = static_cast<int8_t>(a[76]) == 1 ? kSpeedSingle : kSpeedDouble;
  config.testWrite = a[77] != 0 ? 1 : 0;
  // The ten-byte command's header takes 8 bytes and the block descriptor follows, with its 24-bit
  // block length at 8 + 5 = 13. A length such as 2352 (000930h) fits the 16-bit field.
  config.blockSize = static_cast<uint16_t>(GetBE24(a + 13));
  config.dataForm = 0;
  MediumFields(a[2], config);
  config.pauseSeconds = 2;
  return kStatusOk;
}

// Works in two rounds on the transfer buffer: first page 23h is placed directly behind the block
// descriptor and sent, then the pages are read again and sent back with the changes at their
// places in the full answer.
uint16_t ECommandRecorder::SetConfigPlasmon(const CwConfig& config, int flag) {
  CwConfig scratch;
  uint16_t status = GetConfigPlasmon(scratch);
  if (status != kStatusOk)
    return status;
  // Taken now because Received() describes the latest command, and the next one replaces it.
  const auto answered = static_cast<uint32_t>(Received().size());
  uint8_t* list = TransferBuffer();
  // The unit's speed byte: 1 and 2 for single and double speed, 4 for the
  // quadruple speed the class offers; other codes keep what the unit holds.
  const uint16_t code = config.speed;
  const bool named = code == kSpeedSingle || code == kSpeedDouble || code == kSpeedQuad;
  // The 4 also comes out for codes that are not named, but both uses test `named` first, so it
  // never reaches the unit for them.
  const uint8_t speed = code == kSpeedSingle ? 1 : code == kSpeedDouble ? 2 : 4;
  // The mode data length of the header is reserved in MODE SELECT, so the value MODE SENSE put
  // there must not go back.
  list[0] = list[1] = 0;
  list[16] = 0x23;
  list[17] = 6;
  if (named)
    list[18] = speed;
  list[19] = config.testWrite;
  PutBE24(list + 13, config.blockSize);
  // The unit takes the 24 bytes of page 23h from the answer sent back whole.
  const uint8_t first[10] = {0x55, 0, 0, 0, 0, 0, 0, 0, 0x18, 0};
  status = ExecCmd(first, answered, kDataOut);
  if (status != kStatusOk)
    return status;
  // Reads into the same transfer buffer that `list` points to, so the edits of the first round are
  // replaced by the unit's answer and have to be made again below.
  GetConfigPlasmon(scratch);
  const uint8_t drives18 = list[18];
  list[0] = list[1] = 0;
  list[18] = named ? speed : drives18;
  list[77] = config.testWrite;
  PutBE24(list + 13, config.blockSize);
  uint8_t length = 0x30;
  // The track bytes 51 and 52 lie beyond the 48 bytes announced by default; the longer list of 52h
  // = 82 bytes takes them in.
  if (flag != 0) {
    list[51] = TrackParameters(config, list[51] & ~0x10);
    list[52] = config.trackBytes[kTrackNumberByte];
    length = 0x52;
  }
  const uint8_t second[10] = {0x55, 0, 0, 0, 0, 0, 0, 0, length, 0};
  return ExecCmd(second, 0x1DF, kDataOut);
}

// Page 23h alone: speed at byte 18, test-write flag at 19.
uint16_t ECommandRecorder::GetConfigIms(CwConfig& config) {
  // With one page asked for, it starts at 8 + 8 = 16 behind header and block descriptor. Its
  // two-byte page header puts the first parameter at 18, and 18h = 24 bytes end exactly with the
  // page.
  const uint8_t cdb[10] = {0x5A, 0, 0x23, 0, 0, 0, 0, 0, 0x18, 0};
  const uint16_t status = ExecCmd(cdb, 0x18, kDataIn);
  if (status != kStatusOk)
    return status;
  if (!AnswerHolds(20))
    return kStatusFailed;
  const uint8_t* a = Received().data();
  config.blockSize = static_cast<uint16_t>(GetBE24(a + 13));
  MediumFields(a[2], config);
  config.dataForm = 0;
  // Byte 18 cannot tell the speed of the CDD521: SetConfigIms writes 2 there even for single
  // speed.
  config.speed = model_->config == ConfigBody::Ims521 ? kSpeedSingle
                 : static_cast<int8_t>(a[18]) == 1    ? kSpeedSingle
                                                      : kSpeedDouble;
  config.testWrite = a[19] != 0 ? 1 : 0;
  config.pauseSeconds = 2;
  return kStatusOk;
}

// Needs no MODE SENSE first, since the 24 bytes are built from zero: 8 of header, 8 of block
// descriptor and page 23h with its 2 + 6.
uint16_t ECommandRecorder::SetConfigIms(const CwConfig& config) {
  uint8_t list[24] = {};
  // Block descriptor length. It tells the unit that the page starts at byte 16 and not at byte 8.
  list[7] = 8;
  PutBE24(list + 13, config.blockSize);
  list[16] = 0x23;
  list[17] = 6;
  // The CDD521 writes at single speed with 2 in this byte.
  list[18] = model_->config == ConfigBody::Ims521 || config.speed != kSpeedSingle ? 2 : 1;
  list[19] = config.testWrite;
  std::memcpy(TransferBuffer(), list, sizeof list);
  // The 10h in byte 1 is the page format bit, which says that the parameters behind the descriptor
  // are laid out as mode pages.
  const uint8_t cdb[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, sizeof list, 0};
  return ExecCmd(cdb, sizeof list, kDataOut);
}

// All pages: page 23h at 104, the write speed at 106, the test-write flag at
// 107, the read speed at 108.
uint16_t ECommandRecorder::GetConfigHp(CwConfig& config) {
  const uint8_t cdb[10] = {0x5A, 0, 0x3F, 0, 0, 0, 0, 0x01, 0xFD, 0};
  const uint16_t status = ExecCmd(cdb, 0x1FD, kDataIn);
  if (status != kStatusOk)
    return status;
  if (!AnswerHolds(109))
    return kStatusFailed;
  const uint8_t* a = Received().data();
  // The HP6020 is reported by its read speed, the other model by its write speed. SetConfigHp
  // sends write 2 and read 6 for kSpeedSix on the HP6020, and a read speed of 6 comes back here as
  // kSpeedSix.
  if (model_->config == ConfigBody::Hp6020) {
    const auto speed = static_cast<int8_t>(a[108]);
    config.speed = speed == 1 ? kSpeedSingle : speed == 4 || speed == 6 ? kSpeedSix : kSpeedDouble;
  } else {
    const auto speed = static_cast<int8_t>(a[106]);
    config.speed = speed == 1 ? kSpeedSingle : speed == 4 ? kSpeedQuad : kSpeedDouble;
  }
  config.testWrite = a[107] != 0 ? 1 : 0;
  config.blockSize = static_cast<uint16_t>(GetBE24(a + 13));
  config.dataForm = 0;
  MediumFields(a[2], config);
  // The pause is not taken from the unit's answer; it is the one last given to SetConfigHp.
  config.pauseSeconds = rememberedPause_;
  return kStatusOk;
}

uint16_t ECommandRecorder::SetConfigHp(const CwConfig& config, int flag) {
  CwConfig scratch;
  const uint16_t status = GetConfigHp(scratch);
  if (status != kStatusOk)
    return status;
  uint8_t* list = TransferBuffer();
  const uint8_t readSpeed = list[108];
  // Clears the mode data length, the reserved bytes, the high byte of the descriptor length, and
  // the density code and block count. Bytes 2 and 3, medium type and device-specific parameter, go
  // back as the unit answered them.
  for (const size_t i : {0, 1, 4, 5, 6, 8, 9, 10, 11, 12})
    list[i] = 0;
  list[7] = 8;
  PutBE24(list + 13, config.blockSize);
  list[16] = 0x23;
  list[17] = 6;
  list[19] = config.testWrite;
  list[21] = list[22] = list[23] = 0;
  const uint16_t code = config.speed;
  if (model_->config == ConfigBody::Hp6020) {
    // Write speed at 18, read speed at 20.
    if (code == kSpeedSingle) {
      list[18] = 1;
      list[20] = 1;
    } else if (code == kSpeedQuad) {
      list[18] = 2;
      list[20] = readSpeed == 2 ? 6 : 2;
    } else if (code == kSpeedSix || code == 99) {
      list[18] = 2;
      list[20] = 6;
    } else {
      list[18] = 2;
      list[20] = 2;
    }
  } else {
    list[20] = 0;
    if (code == kSpeedSingle)
      list[18] = 1;
    else if (code == kSpeedDouble)
      list[18] = 2;
    else if (code == kSpeedQuad || code == kSpeedSix || code == 99)
      list[18] = 4;
  }
  uint8_t length = 24;
  if (flag != 0) {
    // Page 21h follows page 23h directly. Its 2 + 14 bytes bring the list from 24 to 40, and they
    // are zeroed first because the buffer still holds the MODE SENSE answer.
    std::memset(list + 24, 0, 16);
    list[24] = 0x21;
    list[25] = 0x0E;
    list[27] = TrackParameters(config, 0);
    list[28] = config.trackBytes[kTrackNumberByte];
    length = 40;
  }
  rememberedPause_ = config.pauseSeconds;
  const uint8_t cdb[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, length, 0};
  return ExecCmd(cdb, length, kDataOut);
}

// Page 31h alone: the test-write flag in bit 0 and the speed in the high
// nibble of byte 15.
uint16_t ECommandRecorder::GetConfigRicoh(CwConfig& config) {
  // The six-byte command has a 4-byte header, so with the 8-byte descriptor the page starts at 12
  // and the block length sits at 9, not 13 as in the ten-byte form.
  const uint8_t cdb[6] = {0x1A, 0, 0x31, 0, 0x10, 0};
  const uint16_t status = ExecCmd(cdb, 0x10, kDataIn);
  if (status != kStatusOk)
    return status;
  if (!AnswerHolds(16))
    return kStatusFailed;
  const uint8_t* a = Received().data();
  config.blockSize = static_cast<uint16_t>(GetBE24(a + 9));
  MediumFields(a[1], config);
  config.mediumFlags[2] = ((a[3] >> 2) & 1) ^ 1;
  config.pauseSeconds = 2;
  config.testWrite = a[15] & 0x01;
  // A byte of 41h, for instance, reads as quadruple speed with test write on; nibbles other than 1
  // and 4 read as double speed.
  const int speed = a[15] >> 4;
  config.speed = speed == 1 ? kSpeedSingle : speed == 4 ? kSpeedQuad : kSpeedDouble;
  return kStatusOk;
}

uint16_t ECommandRecorder::SetConfigRicoh(const CwConfig& config, int flag) {
  // Speed and test-write flag go first in a list of their own, through one call of this method
  // with flag 0. The track page is sent only if the unit accepted that.
  if (flag != 0 && SetConfigRicoh(config, 0) != kStatusOk)
    return kStatusFailed;
  CwConfig scratch;
  GetConfigRicoh(scratch);
  uint8_t list[28] = {0, 0, 0, 8};
  PutBE24(list + 9, config.blockSize);
  uint8_t length = 16;
  if (flag == 0) {
    const uint16_t code = config.speed;
    const uint8_t speed = code == kSpeedSingle               ? 0x10
                          : code == kSpeedQuad || code == 99 ? 0x40
                                                             : 0x20;
    list[12] = 0x31;
    list[13] = 2;
    // The mask keeps the flag out of the speed nibble: quadruple speed with test write gives 40h |
    // 01h = 41h, the form GetConfigRicoh takes apart.
    list[15] = static_cast<uint8_t>(speed | (config.testWrite & 0x0F));
  } else {
    list[12] = 0x21;
    list[13] = 0x0E;
    list[15] = config.blockSize == kBlock ? 4 : 1;
    length = 28;
  }
  std::memcpy(TransferBuffer(), list, length);
  const uint8_t cdb[6] = {0x15, 0, 0, 0, length, 0};
  const uint16_t status = ExecCmd(cdb, length, kDataOut);
  if (status == kStatusOk)
    return status;
  // The command is tried once more. The list is copied again so that the second try does not
  // depend on what the failed one left in the transfer buffer.
  std::memcpy(TransferBuffer(), list, length);
  return ExecCmd(cdb, length, kDataOut);
}

// All pages: page 20h's speed at byte 62, page 23h's test-write bit at 107.
uint16_t ECommandRecorder::GetConfigPanasonic(CwConfig& config) {
  const uint8_t cdb[6] = {0x1A, 0, 0x3F, 0, 0x6C, 0};
  const uint16_t status = ExecCmd(cdb, 0x6C, kDataIn);
  if (status != kStatusOk)
    return status;
  // 108 is the whole length asked for (6Ch), as the test-write bit sits in the very last byte.
  if (!AnswerHolds(108))
    return kStatusFailed;
  const uint8_t* a = Received().data();
  config.blockSize = static_cast<uint16_t>(GetBE24(a + 9));
  MediumFields(a[1], config);
  // Inverts the flag MediumFields has just set from bit 5, so it has to come after that call.
  config.mediumFlags[2] ^= 1;
  config.dataForm = 0;
  config.testWrite = (a[107] >> 1) & 1;
  const auto speed = static_cast<int8_t>(a[62]);
  config.speed = speed == 2 ? kSpeedDouble : speed == 4 ? kSpeedQuad : kSpeedSingle;
  config.pauseSeconds = 2;
  return kStatusOk;
}

// Puts pages 20h and 23h one behind the other over the start of the answer: 4 bytes of header, 8
// of descriptor and twice 4 of page make the 14h = 20 bytes sent.
uint16_t ECommandRecorder::SetConfigPanasonic(const CwConfig& config) {
  CwConfig scratch;
  const uint16_t status = GetConfigPanasonic(scratch);
  if (status != kStatusOk)
    return status;
  uint8_t* list = TransferBuffer();
  list[0] = 0;
  list[3] = 8;
  list[4] = list[8] = 0;
  PutBE24(list + 9, config.blockSize);
  list[12] = 0x20;
  list[13] = 2;
  list[14] = config.speed == kSpeedSingle ? 1 : config.speed == kSpeedQuad ? 4 : 2;
  list[15] = 0;
  list[16] = 0x23;
  list[17] = 2;
  list[18] = 0;
  // Sets bit 0, clears bits 1 to 3 and then puts the test-write flag in bit 1; the high nibble
  // stays. A byte of 5Ch becomes 51h, or 53h with test write.
  list[19] = static_cast<uint8_t>(((list[19] | 0x01) & ~0x0E) | (config.testWrite ? 0x02 : 0));
  const uint8_t cdb[6] = {0x15, 0x10, 0, 0, 0x14, 0};
  return ExecCmd(cdb, 0x14, kDataOut);
}

// All pages: page 31h's speed code and test-write flag in byte 71, the data
// form at 75.
uint16_t ECommandRecorder::GetConfigYamaha(CwConfig& config) {
  // FFh is the most that the one-byte allocation length of the six-byte command can ask for.
  const uint8_t cdb[6] = {0x1A, 0, 0x3F, 0, 0xFF, 0};
  const uint16_t status = ExecCmd(cdb, 0xFF, kDataIn);
  if (status != kStatusOk)
    return status;
  // More than the fields below need, the last being byte 75: SetConfigYamaha sends 50h = 80 bytes
  // of this answer back, so they must all have come from the unit.
  if (!AnswerHolds(80))
    return kStatusFailed;
  const uint8_t* a = Received().data();
  // This unit's nibble is used as the speed code itself, without a table; SetConfigYamaha shifts
  // it back the same way.
  config.speed = static_cast<uint16_t>(a[71] >> 4);
  config.testWrite = (a[71] & 0x0F) != 0 ? 1 : 0;
  config.blockSize = static_cast<uint16_t>(GetBE24(a + 9));
  config.dataForm = a[75] == 4 ? 1 : 0;
  MediumFields(a[1], config);
  config.pauseSeconds = 2;
  return kStatusOk;
}

// Changes the answer in place and returns its first 80 bytes, so parameters not set here keep the
// values the unit reported. A failed read therefore ends the call before anything is sent.
uint16_t ECommandRecorder::SetConfigYamaha(const CwConfig& config) {
  CwConfig scratch;
  const uint16_t status = GetConfigYamaha(scratch);
  if (status != kStatusOk)
    return status;
  uint8_t* list = TransferBuffer();
  list[0] = 0;
  list[71] = static_cast<uint8_t>(config.speed << 4 | (config.testWrite & 0x0F));
  PutBE24(list + 9, config.blockSize);
  list[75] = config.dataForm;
  const uint8_t cdb[6] = {0x15, 0x10, 0, 0, 0x50, 0};
  return ExecCmd(cdb, 0x50, kDataOut);
}

}  // namespace devlib
