// A data stream of silence: count × size zero bytes.
#pragma once

#include <cstdint>

#include "zelk/ievents.h"
#include "zelk/istreams.h"

namespace zelk {

Ref<IDataStream> MakeZeroFillStream(IMessageSource* source, uint32_t count, uint32_t size);

}  // namespace zelk
