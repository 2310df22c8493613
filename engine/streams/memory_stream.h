// A data stream over a block of the caller's memory, which must outlive it.
#pragma once

#include <cstdint>

#include "zelk/ievents.h"
#include "zelk/istreams.h"

namespace zelk {

Ref<IDataStream> MakeMemoryStream(IMessageSource* source, const void* data, uint32_t length);

}  // namespace zelk
