// A data stream that reads a primary stream and, from the byte where the
// primary fails or falls short, its backup (the write process backs every
// track with silence of the same length).
#pragma once

#include <cstdint>
#include <optional>

#include "zelk/ievents.h"
#include "zelk/istreams.h"

namespace zelk {

// The track a backed stream is written to, so that the notice of the backup
// taking over can say where on the disc the silence begins.
struct BackedTrack {
  int32_t number;
  uint32_t blockSize;
};

// Null when either stream is missing. The source is not referenced: its owner
// outlives every stream it makes. With a track, the backup taking over is
// also reported as a failed read (an error), and both reports carry TRACK and
// the MINUTES, SECONDS and FRAMES into the track where the silence begins.
Ref<IDataStream> MakeBackupOnErrorStream(IMessageSource* source, IDataStream* primary,
                                         IDataStream* backup,
                                         std::optional<BackedTrack> track = std::nullopt);

}  // namespace zelk
