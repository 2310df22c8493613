// How the data path reports: a coded message through the message source of the
// object that made the stream, dropped when there is no source or it filters
// the code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "zelk/ievents.h"
#include "zelk/object.h"

namespace zelk {

// The codes the data path reports; texts and kinds are the message table's.
enum DataPathMessage : int32_t {
  kMsgUserAborted = -56,
  kMsgFillRunning = -54,
  kMsgNotEnoughData = -27,
  kMsgFullPathFailed = -26,
  kMsgPastLength = -21,
  kMsgFileIo = -19,
  kMsgFillTooLong = -17,
  kMsgFillReadFailed = -16,
  kMsgNoError = 0,
  kMsgReadStart = 33,
  kMsgReadCursors = 34,
  kMsgReadZeroBlocks = 35,
  kMsgBackupActivated = 42,
  kMsgReadUnaligned = 43,
  kMsgSlowRead = 44,
  kMsgOnNetwork = 46,
  kMsgOnCdRom = 47,
  kMsgOnRemovable = 48,
  kMsgOnUnknownMedium = 49,
  kMsgNotLowLevel = 52,
  kMsgBackupChopped = 54,
  kMsgPlain = 59,
  kMsgFillThreadStopped = 61,
  kMsgFillNoMoreData = 62,
  kMsgFillCanceled = 63,
};

struct IntParam {
  const char* name;  // bare name, "LASTERROR"
  int32_t value;
};

// Each value goes into the bag twice, under "%_NAME%" for the message
// templates and under the bare name for clients.
inline void ReportCode(IMessageSource* source, Operation op, Phase phase, int32_t code,
                       std::initializer_list<IntParam> params = {}) {
  if (!source || source->IsMessageFiltered(code))
    return;
  Ref<IValueBag> bag;
  if (params.size() > 0) {
    bag = adopt(source->CreateParams());
    if (bag) {
      for (const IntParam& p : params) {
        const BagValue v = static_cast<uint32_t>(p.value);
        bag->SetValue(("%_" + std::string(p.name) + "%").c_str(), v, kValueInt);
        bag->SetValue(p.name, v, kValueInt);
      }
    }
  }
  source->ReportMessage(op, phase, code, bag.get());
}

}  // namespace zelk
