// What a recorder read from the inserted disc, and one mode page as the unit
// returned it: plain data objects that the driver adapter hands to the
// engine.
#pragma once

#include <cstdint>

#include "zelk/object.h"

namespace zelk {

// Which part AllocPart makes; the counted parts take an entry count.
enum DiscContentsPart : int32_t {
  kPartDiscInformation = 0,
  kPartSessionInfo = 1,
  kPartPma = 2,
  kPartToc = 3,
  kPartTrackInfo = 4,
  kPartFullToc = 5,
};

// Everything read from the disc in one go. AddRef returns the count as it
// was before the increment. The getters return pointers into the object,
// null for a part that was not read; the bytes may be edited in place and
// live as long as the object. A count never promises more entries than its
// part holds.
class IDiscContents : public IObject {
 public:
  // A deep copy with a count of 1.
  virtual IDiscContents* Clone() = 0;
  // Makes a missing part; false for an unknown kind or a part already there.
  virtual bool AllocPart(int32_t kind, int32_t count) = 0;
  // READ DISC INFORMATION, 35 bytes; bytes 9 to 11 and 32 are zero so that
  // the first 33 bytes identify the disc.
  virtual uint8_t* GetDiscInformation() = 0;
  // READ TOC format 1, 12 bytes.
  virtual uint8_t* GetSessionInfo() = 0;
  virtual int32_t GetPmaCount() = 0;
  // READ TOC format 3: 4-byte header, then 11-byte entries.
  virtual uint8_t* GetPma() = 0;
  virtual int32_t GetTocCount() = 0;
  // READ TOC format 0: 4-byte header, then 8-byte entries.
  virtual uint8_t* GetToc() = 0;
  virtual int32_t GetTrackInfoCount() = 0;
  // 34-byte READ TRACK INFORMATION records in TOC order, the last one for
  // the invisible track.
  virtual uint8_t* GetTrackInfo() = 0;
  virtual int32_t GetFreeBlocks() = 0;
  virtual int32_t GetFullTocCount() = 0;
  // READ TOC format 2: 4-byte header, then 11-byte entries.
  virtual uint8_t* GetFullToc() = 0;

 protected:
  virtual ~IDiscContents() = default;
};

// One mode page byte for byte, from its page-code byte to its last
// parameter byte.
class IModePage : public IObject {
 public:
  // Writable in place: the mode page entries change it and send it back.
  virtual uint8_t* GetData() = 0;
  virtual uint32_t GetLength() = 0;
  virtual int32_t GetPageCode() = 0;
  virtual int32_t GetSubpageCode() = 0;

 protected:
  virtual ~IModePage() = default;
};

}  // namespace zelk
