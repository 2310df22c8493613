#include "engine/drivers/device_layout.h"

#include <cstdio>

#include "engine/devlib/drv_trace.h"
#include "engine/drivers/drv_cwtools.h"

namespace drivers {
namespace {

constexpr const char* kFile = "engine/drivers/device_layout";

// Between two tracks of a disc-at-once session the write process sends this
// many zero blocks; the layout gives each later track the same pregap.
constexpr long kPregapBlocks = 150;

void AppendRow(std::string& text, int index, const devlib::CwTrackEntry& entry) {
  const long start = entry.start.ToLba();
  const long length = entry.length.ToFrames();
  char row[96];
  std::snprintf(row, sizeof row, "%02d\t%05ld\t%05ld\t%05ld\t%05ld\t%05ld\n", index, start,
                start + length, length, entry.pregap.ToFrames(), entry.postgap.ToFrames());
  text += row;
}

}  // namespace

std::string CwLayoutDump(const devlib::CwLayout& layout) {
  std::string text = "TOC\nTrack\tStart\tEnd\tLength\tPregap\tPostgap\n";
  for (int i = 0; i < layout.TracksInUse(); ++i)
    AppendRow(text, i, layout.Track(i));
  devlib::Msf total;
  layout.GetTotalLength(total);
  text += "Length:" + std::to_string(total.ToFrames()) + "\n";
  return text;
}

bool BuildCwLayout(DriverHandle* handle, zelk::ISession* session, devlib::CwLayout& layout) {
  if (!session)
    return false;
  const int32_t count = session->GetTrackCount();
  if (count < 1 || count > devlib::kMaxTracks) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  {
    const zelk::Ref<zelk::ITrack> first = zelk::adopt(session->GetTrack(0));
    if (!first) {
      PostLocation(handle, __LINE__, kFile);
      return false;
    }
    layout.SetDiscType(first->GetTrackType() == zelk::kTrackTypeMode2 ? 2 : 1);
  }

  // Positions are block addresses of a track's first block; the first track
  // starts two seconds before block 0, so its index 1 lies at block 0.
  long position = -kPregapBlocks;
  for (int32_t i = 0; i < count; ++i) {
    const zelk::Ref<zelk::ITrack> track = zelk::adopt(session->GetTrack(i));
    const long length = track ? track->GetLength() : -1;
    if (length < 0) {
      PostLocation(handle, __LINE__, kFile);
      return false;
    }
    if (i > 0)
      position += kPregapBlocks;
    const int32_t mode = TrackTypeToCwMode(handle, track->GetTrackType());
    layout.tracks[static_cast<size_t>(layout.trackCount)] = devlib::CwTrackEntry(
        track->GetTrackNumber(), mode, devlib::Msf::OfFrames(position + kPregapBlocks), length,
        i > 0 ? kPregapBlocks : 0);
    ++layout.trackCount;
    position += length;
  }

  if (DebugReportsWanted(handle))
    PostDebugText(handle, CwLayoutDump(layout));
  return layout.TestKonsistenz(
      [](std::string_view line) { zelk::DrvTraceText(std::string(line)); });
}

}  // namespace drivers
