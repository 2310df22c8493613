/*
 * Turns a disc layout into the list of timed entries a recorder needs before a disc-at-once write,
 * and prints such a list. BuildCueSheet walks the tracks once and writes each entry through Put,
 * with control and form bytes from HostForms and UnitMadeForm. Its entry count is what PrepareDAO
 * multiplies by eight for the command length and passes to TraceCueSheet.
 */
#include "engine/devlib/models/cue/cue_sheet.h"

#include <cstring>

#include "engine/devlib/drv_trace.h"

namespace devlib {
namespace {

// The upper four bits are the control field, where 4 marks a data track; the lower four are ADR 1.
constexpr uint8_t kAudioControl = 0x01;
constexpr uint8_t kDataControl = 0x41;
constexpr uint8_t kLeadOutTrack = 0xAA;
constexpr uint8_t kUnitMadeAudio = 0x01;
constexpr uint8_t kHostAudio = 0x00;
constexpr long kPostGapFrames = 150;

// Control/ADR and data form of a track's blocks the host sends.
struct Forms {
  uint8_t ctlAdr;
  uint8_t dataForm;
};
// Mode 3 shares the mode 2 form; an unlisted mode gives zeros.
Forms HostForms(uint16_t mode) {
  switch (mode) {
    case kModeData1:
      return {kDataControl, 0x11};
    case kModeData2:
    case 3:
      return {kDataControl, 0x21};
    case kModeAudio:
      return {kAudioControl, 0x00};
    default:
      return {0, 0};
  }
}

// The form of a first pregap the unit makes itself, in the track's mode.
uint8_t UnitMadeForm(uint16_t mode) {
  switch (mode) {
    case kModeData1:
      return 0x14;
    case kModeData2:
    case 3:
      return 0x24;
    default:
      return kUnitMadeAudio;
  }
}

// Takes absolute frames, so callers add kLbaOffset first: 15150 frames become 3:22:00.
void Put(uint8_t* entry, uint8_t ctlAdr, uint8_t tno, uint8_t index, uint8_t form, long frames) {
  const Msf time = Msf::OfFrames(frames);
  const uint8_t bytes[kCueEntryBytes] = {ctlAdr, tno,         index,       form,
                                         0,      time.minute, time.second, time.frame};
  std::memcpy(entry, bytes, kCueEntryBytes);
}

}  // namespace

// The layout needs at least one track, since the last one is read for the lead-out; PrepareDAO
// rejects an empty layout beforehand. The whole 1600 bytes are cleared however few tracks there
// are, and 99 tracks with pregaps fill all 200 entries.
size_t BuildCueSheet(const CwLayout& layout, CueStyle style, uint8_t* sheet) {
  std::memset(sheet, 0, kCueSheetBytes);
  const int tracks = layout.TracksInUse();
  const CwTrackEntry& first = layout.Track(0);
  // The first track alone decides the control byte of the lead-in and lead-out, even on a mixed
  // disc.
  const uint8_t disc = first.mode == kModeAudio ? kAudioControl : kDataControl;
  size_t n = 0;
  auto next = [&] { return sheet + kCueEntryBytes * n++; };
  Put(next(), disc, 0, 0, kUnitMadeAudio, 0);
  // The first track's index 0 begins the program area at 00:00:00, two
  // seconds before block 0.
  switch (style) {
    case CueStyle::HostPregap:
      Put(next(), disc, 1, 0, kHostAudio, 0);
      break;
    case CueStyle::UnitPregap:
      Put(next(), disc, 1, 0, kUnitMadeAudio, 0);
      break;
    case CueStyle::PostGap:
      Put(next(), HostForms(first.mode).ctlAdr, 1, 0, UnitMadeForm(first.mode), 0);
      break;
  }
  for (int i = 0; i < tracks; ++i) {
    const CwTrackEntry& t = layout.Track(i);
    const long start = t.start.ToFrames();
    const long pregap = t.pregap.ToFrames();
    const Forms forms = HostForms(t.mode);
    const auto tno = static_cast<uint8_t>(i + 1);
    // The first track's index 0 is already written above. A second track starting at 15000 with a
    // pregap of 150 gets index 0 at 3:20:00 and index 1 at 3:22:00.
    if (i > 0 && pregap > 0) {
      const long at = start - pregap + kLbaOffset;
      Put(next(), forms.ctlAdr, tno, 0, forms.dataForm, at);
      zelk::DrvTrace(" %d %d:%d:%d\n", static_cast<int>(n - 1), static_cast<int>(at / 4500),
                     static_cast<int>(at / 75 % 60), static_cast<int>(at % 75));
    }
    Put(next(), forms.ctlAdr, tno, 1, forms.dataForm, start + kLbaOffset);
  }
  const CwTrackEntry& last = layout.Track(tracks - 1);
  long leadOut = last.start.ToFrames() + last.length.ToFrames() + kLbaOffset;
  if (style == CueStyle::PostGap)
    leadOut += kPostGapFrames;
  Put(next(), disc, kLeadOutTrack, 1, kUnitMadeAudio, leadOut);
  return n;
}

void TraceCueSheet(const uint8_t* sheet, size_t entries) {
  zelk::DrvTrace("CNT TNO IDX FRM SCM MIN SEC FRA LBA");
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = sheet + i * kCueEntryBytes;
    // Undoes the two-second offset: 3:22:00 gives 15000, and the lead-in at 0:00:00 gives -150.
    const long lba = (e[5] * 60L + e[6] - 2) * 75 + e[7];
    zelk::DrvTrace("%02x  %02x  %02x  %02x  %02x  %02x  %02x  %02x  %li", e[0], e[1], e[2], e[3],
                   e[4], e[5], e[6], e[7], lba);
  }
}

}  // namespace devlib
