// Where tracks go on a disc, and the shapes of the records that describe the
// tracks already on it. Every address is a block address (LBA); a block is a
// frame, 75 to the second.
#pragma once

#include <cstdint>

namespace zelk {

inline constexpr int32_t kAudioBlockSize = 2352;
inline constexpr int32_t kMaxTrackNumber = 99;

// A track is at least two seconds long, and the same two seconds separate
// one track from the next inside a session.
inline constexpr int32_t kMinTrackBlocks = 150;
inline constexpr int32_t kTrackGap = 150;

// A track written track-at-once ends in two run-out blocks the unit writes
// behind its data; they too must end before the last possible start of the
// lead-out, so they are not free for the data of the tracks. Disc-at-once
// writes none: the lead-out follows the last track's data.
inline constexpr int32_t kRunOutBlocks = 2;

// A new session starts after the previous one's lead-out (90 s), the new
// lead-in (60 s) and the first track's pregap.
inline constexpr int32_t kSessionGap = 6750 + 4500 + kTrackGap;
// What a session that stays open takes from the free blocks besides its
// tracks: the lead-out and lead-in of the next session to come.
inline constexpr int32_t kOpenSessionReserve = 109500;
// The TOC puts a track's start two blocks early of the audio's end, and a
// change between audio and data costs the lead-out and lead-in between them.
inline constexpr int32_t kTocEndSlack = 2;
inline constexpr int32_t kModeChangeBlocks = 11250;

// Addresses as minutes, seconds and frames, counted from two seconds before
// block 0. Addresses outside the 90-minute range take a fixed offset instead,
// so a length of more than 90 minutes still shows as a time.
inline constexpr int32_t kFramesPerSecond = 75;
inline constexpr int32_t kFramesPerMinute = 60 * kFramesPerSecond;
inline constexpr int32_t kMsfOffset = 150;
inline constexpr int32_t kLastPlainAddress = 404849;
inline constexpr int32_t kWrappedMsfOffset = 67500;

struct MsfTime {
  int32_t minutes;
  int32_t seconds;
  int32_t frames;
};

constexpr MsfTime AddressToMsf(int32_t address) {
  const int32_t x = (address >= -kMsfOffset && address <= kLastPlainAddress)
                        ? address + kMsfOffset
                        : address + kWrappedMsfOffset;
  return {x / kFramesPerMinute, (x % kFramesPerMinute) / kFramesPerSecond, x % kFramesPerSecond};
}

// A count of blocks as minutes, seconds and frames of playing time: no
// address offset, so 300 blocks are 00:04:00.
constexpr MsfTime LengthToMsf(int32_t blocks) {
  return {blocks / kFramesPerMinute, (blocks % kFramesPerMinute) / kFramesPerSecond,
          blocks % kFramesPerSecond};
}

// The records of the disc contents, as the drive returns them.
inline constexpr int32_t kTocHeaderBytes = 4;
inline constexpr int32_t kTocEntryBytes = 8;
inline constexpr int32_t kPmaEntryBytes = 11;
inline constexpr int32_t kFullTocEntryBytes = 11;
inline constexpr int32_t kTrackInfoBytes = 34;
inline constexpr int32_t kSessionInfoBytes = 12;
inline constexpr int32_t kDiscIdentityBytes = 33;

inline constexpr uint8_t kLeadOutTrack = 0xAA;
inline constexpr uint8_t kLeadOutStartPoint = 0xA2;
// PMA entries at and above this point describe the disc, not a track.
inline constexpr uint8_t kFirstPmaDiscPoint = 0x63;

// TOC entry: ADR and control, track number, start address.
inline constexpr int kTocAdrControl = 1;
inline constexpr int kTocTrackNumber = 2;
inline constexpr int kTocStart = 4;

// Track information record.
inline constexpr int kInfoTrackNumber = 2;
inline constexpr int kInfoSessionNumber = 3;
inline constexpr int kInfoDamage = 5;
inline constexpr int kInfoBlankAndMode = 6;
inline constexpr int kInfoNextWritable = 12;
inline constexpr int kInfoTrackSize = 24;
inline constexpr uint8_t kInfoDamageBit = 0x20;
inline constexpr uint8_t kInfoBlankBit = 0x40;
inline constexpr uint8_t kInfoDataModeMask = 0x0F;

// Disc information: status, session count, first and last track of the last
// session.
inline constexpr int kDiscStatus = 2;
inline constexpr int kDiscSessionCount = 4;
inline constexpr int kDiscFirstTrackInLastSession = 5;
inline constexpr int kDiscLastTrackInLastSession = 6;
inline constexpr uint8_t kDiscStateMask = 0x03;
inline constexpr uint8_t kLastSessionStateMask = 0x0C;

// Session information: first and last session number.
inline constexpr int kSessionFirst = 2;
inline constexpr int kSessionLast = 3;

}  // namespace zelk
