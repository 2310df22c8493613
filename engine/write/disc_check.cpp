#include "engine/write/disc_check.h"

#include <algorithm>
#include <optional>

#include "engine/devlib/byte_order.h"
#include "engine/messages/report.h"
#include "zelk/idisc_contents.h"

namespace zelk {

namespace {

// READ DISC INFORMATION byte 2: the disc's status in bits 0-1, the state of
// its last session in bits 2-3.
constexpr size_t kDiscStatusByte = 2;
constexpr uint8_t kDiscStatusMask = 0x03;
constexpr uint8_t kLastSessionIncomplete = 1;
// READ TOC format 0: a header, then one entry a track and the lead-out.
constexpr size_t kTocHeaderBytes = 4;
constexpr size_t kTocEntryBytes = 8;
constexpr size_t kTocEntryNumber = 2;
constexpr size_t kTocEntryStart = 4;
constexpr int32_t kLastTrackNumber = 99;

// A unit that has just closed a session may still be writing its lead-out;
// the wait only lasts while it says it is not ready.
constexpr uint32_t kReadyAfterWriteMs = 60000;

// What the unit tells about its disc, as far as the check compares it.
struct DiscReport {
  int32_t status = kDiscEmpty;   // kDiscEmpty, kDiscAppendable, kDiscComplete, kDiscOther
  bool lastSessionOpen = false;  // the last session is begun but not closed
  std::vector<PlacedTrack> tracks;
};

// The first way the disc differs from what was asked: the code to report and
// its parameters, in the order the code's text names them.
struct DiscDifference {
  int32_t code = 0;
  std::vector<int32_t> values;
};

int32_t TrackCount(const std::vector<PlacedTrack>& tracks) {
  return static_cast<int32_t>(tracks.size());
}

std::optional<DiscDifference> CompareSimulation(const DiscExpectation& asked,
                                                const DiscReport& found) {
  // A unit tells the tracks of a test write it has not closed until the
  // tray opens; the disc below them is what must be as it was.
  std::vector<PlacedTrack> closed = found.tracks;
  if (found.lastSessionOpen) {
    const int32_t lastBefore = asked.before.empty() ? 0 : asked.before.back().number;
    std::erase_if(closed, [&](const PlacedTrack& t) { return t.number > lastBefore; });
  }
  const int32_t statusBefore = asked.before.empty() ? kDiscEmpty : kDiscAppendable;
  if (closed == asked.before && (found.lastSessionOpen || found.status == statusBefore))
    return std::nullopt;
  return DiscDifference{asked.before.empty() ? kMsgReadBackNotBlank : kMsgReadBackChanged, {}};
}

// Null when the contents lack what the check needs: the disc information,
// and on a disc that is not blank, its table of contents.
std::optional<DiscReport> ReportOfContents(IDiscContents* contents) {
  const uint8_t* information = contents ? contents->GetDiscInformation() : nullptr;
  if (!information)
    return std::nullopt;
  DiscReport report;
  report.status = information[kDiscStatusByte] & kDiscStatusMask;
  report.lastSessionOpen =
      ((information[kDiscStatusByte] >> 2) & kDiscStatusMask) == kLastSessionIncomplete;
  if (report.status == kDiscEmpty)
    return report;
  const uint8_t* toc = contents->GetToc();
  if (!toc)
    return std::nullopt;
  for (int32_t i = 0; i < contents->GetTocCount(); ++i) {
    const uint8_t* entry = toc + kTocHeaderBytes + kTocEntryBytes * static_cast<size_t>(i);
    const int32_t number = entry[kTocEntryNumber];
    // The lead-out entry (0xAA) is no track.
    if (number < 1 || number > kLastTrackNumber)
      continue;
    report.tracks.push_back(
        {number, static_cast<int32_t>(devlib::GetBE32(entry + kTocEntryStart))});
  }
  return report;
}

std::optional<DiscDifference> CompareDisc(const DiscExpectation& asked, const DiscReport& found) {
  if (asked.simulation)
    return CompareSimulation(asked, found);
  std::vector<PlacedTrack> all = asked.before;
  all.insert(all.end(), asked.written.begin(), asked.written.end());
  if (found.lastSessionOpen)
    return DiscDifference{kMsgReadBackSessionOpen, {}};
  // A unit that never closed what it wrote may show the disc as blank.
  if (found.status == kDiscEmpty)
    return DiscDifference{kMsgReadBackTrackCount, {0, TrackCount(all)}};
  if (asked.finalized && found.status != kDiscComplete)
    return DiscDifference{kMsgReadBackNotFinalized, {}};
  if (!asked.finalized && found.status == kDiscComplete)
    return DiscDifference{kMsgReadBackFinalized, {}};
  if (found.tracks.size() != all.size())
    return DiscDifference{kMsgReadBackTrackCount, {TrackCount(found.tracks), TrackCount(all)}};
  for (const PlacedTrack& track : all) {
    const auto at = std::find_if(found.tracks.begin(), found.tracks.end(),
                                 [&](const PlacedTrack& t) { return t.number == track.number; });
    if (at == found.tracks.end())
      return DiscDifference{kMsgReadBackTrackCount, {TrackCount(found.tracks), TrackCount(all)}};
    if (at->start != track.start)
      return DiscDifference{kMsgReadBackTrackMoved, {track.number, at->start, track.start}};
  }
  return std::nullopt;
}

}  // namespace

std::vector<PlacedTrack> TracksBefore(ICD* cd, int32_t firstNewSession) {
  std::vector<PlacedTrack> tracks;
  for (int32_t s = 0; s < firstNewSession; ++s) {
    Ref<ISession> session = adopt(cd->GetSession(s));
    const int32_t count = session ? session->GetTrackCount() : 0;
    for (int32_t t = 0; t < count; ++t) {
      Ref<ITrack> track = adopt(session->GetTrack(t));
      if (track)
        tracks.push_back({track->GetTrackNumber(), track->GetStartLBA()});
    }
  }
  return tracks;
}

bool CheckWrittenDisc(IMessageSource* source, const drivers::DriverDescriptor& descriptor,
                      drivers::DriverHandle* handle, const DiscExpectation& asked) {
  Report(source, Operation::Write, Phase::Progress, kMsgCheckingDisc);
  std::optional<DiscReport> found;
  if (descriptor.ReadDiscContents) {
    if (descriptor.WaitUntilReady)
      descriptor.WaitUntilReady(handle, kReadyAfterWriteMs);
    Ref<IDiscContents> contents = adopt(descriptor.ReadDiscContents(handle));
    found = ReportOfContents(contents.get());
  }
  // A unit that cannot tell is no disc written wrongly.
  if (!found) {
    Report(source, Operation::Write, Phase::Progress, kMsgDiscNotChecked);
    return true;
  }
  const std::optional<DiscDifference> difference = CompareDisc(asked, *found);
  if (!difference)
    return true;
  const std::vector<int32_t>& v = difference->values;
  switch (difference->code) {
    case kMsgReadBackTrackCount:
      Report(source, Operation::Write, Phase::Failed, difference->code,
             {{"TRACKS", v[0]}, {"WRITTEN", v[1]}});
      break;
    case kMsgReadBackTrackMoved:
      Report(source, Operation::Write, Phase::Failed, difference->code,
             {{"TRACK", v[0]}, {"BLOCK", v[1]}, {"WRITTEN", v[2]}});
      break;
    default:
      Report(source, Operation::Write, Phase::Failed, difference->code);
      break;
  }
  return false;
}

}  // namespace zelk
