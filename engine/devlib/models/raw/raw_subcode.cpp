/*
 * Builds the 16-byte P-Q records: times become BCD minute, second and frame, and the CRC goes high
 * byte first into bytes 10 and 11. Program records are complete at once, while lead-in records
 * come from TocRecord and need SetLeadInTime before they are sent.
 */
#include "engine/devlib/models/raw/raw_subcode.h"

#include "engine/devlib/msf.h"

namespace devlib {
namespace {

void PutTime(uint8_t* at, long frames) {
  const Msf time = Msf::OfFrames(frames);
  at[0] = ToBcd(time.minute);
  at[1] = ToBcd(time.second);
  at[2] = ToBcd(time.frame);
}

void PutCrc(PqRecord& record) {
  const uint16_t crc = QCrc(record.data());
  record[10] = static_cast<uint8_t>(crc >> 8);
  record[11] = static_cast<uint8_t>(crc);
}

}  // namespace

// Keeps the last two digits: 42 gives 0x42, 100 gives 0x00.
uint8_t ToBcd(int value) {
  return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10);
}

uint16_t QCrc(const uint8_t* q) {
  uint16_t crc = 0;
  for (int i = 0; i < 10; ++i) {
    crc ^= static_cast<uint16_t>(q[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<uint16_t>(~crc);
}

PqRecord ProgramRecord(uint8_t control, uint8_t tno, uint8_t index, long relative, long absolute,
                       bool pFlag) {
  PqRecord record{};
  record[0] = control;
  record[1] = tno;
  record[2] = index;
  PutTime(&record[3], relative);
  PutTime(&record[7], absolute);
  record[15] = pFlag ? kPFlag : 0;
  PutCrc(record);
  return record;
}

// The track number stays zero, which marks the lead-in.
PqRecord TocRecord(uint8_t control, uint8_t point, uint8_t pmin, uint8_t psec, uint8_t pframe) {
  PqRecord record{};
  record[0] = control;
  record[2] = point;
  record[7] = pmin;
  record[8] = psec;
  record[9] = pframe;
  return record;
}

void SetLeadInTime(PqRecord& record, long frames) {
  // The time must come first, since the CRC covers it.
  PutTime(&record[3], frames);
  PutCrc(record);
}

}  // namespace devlib
