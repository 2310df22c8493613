// The SCSI recorders of the Yamaha, Plextor and Panasonic 7502 classes and
// the Ricoh MP6200 beside the MMC core: the Yamaha units' disc-at-once
// habits (the first pregap made on a WRITE without data, the session
// finished by the unit after the host's post-gap), the MP6200's vendor
// track list and its READ CAPACITY with a vendor control byte, the
// Plextor units' next writable address of a blank disc, and the 7502's
// vendor speed page.
#pragma once

#include <memory>

#include "platform/emu/dialect.h"

namespace emu {

std::unique_ptr<Dialect> MakeYamahaDialect();

}  // namespace emu
