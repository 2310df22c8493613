// The engine's process-wide manager, reached through ZELK_CreateManager.
#pragma once

#include <cstdint>

#include "zelk/ievents.h"
#include "zelk/istreams.h"
#include "zelk/istring.h"
#include "zelk/ivaluebag.h"

namespace zelk {

// Gives a client one object for receiving reports, looking up the last error of a recorder,
// turning message codes into text, finding recorders and devices, and making the data streams a
// write takes its blocks from. Clients bind the library at run time and reach the manager through
// virtual calls, so inserting or reordering methods breaks clients built against the earlier
// order.
class IRecorder;
class IDevice;
struct CpuInfoRecord;

class IManager : public IObject {
 public:
  // Returns true. filters: five bytes indexed by MessageKind, or null.
  virtual bool SetEventSink(IEventSink* sink, const uint8_t* filters) = 0;
  virtual IEventSink* GetEventSink() = 0;
  virtual int32_t GetLastErrorCode(IRecorder* recorder) = 0;
  virtual IValueBag* GetLastErrorParams(IRecorder* recorder) = 0;
  virtual int32_t ClearLastError(IRecorder* recorder) = 0;
  virtual IString* FormatMessageText(int32_t code, IValueBag* params) = 0;
  virtual IString* FormatParamText(IString* text, IValueBag* params) = 0;
  virtual IString* GetMessageText(int32_t code) = 0;
  // These three tests cover errors, infos and warnings; the two debug kinds are told apart only by
  // GetMessageKind.
  virtual bool IsErrorMessage(int32_t code) = 0;
  virtual bool IsInfoMessage(int32_t code) = 0;
  virtual bool IsWarningMessage(int32_t code) = 0;
  virtual MessageKind GetMessageKind(int32_t code) = 0;
  virtual bool EnumerateDevices() = 0;
  virtual int32_t GetRecorderCount() = 0;
  virtual IRecorder* GetRecorder(int32_t index) = 0;
  virtual int32_t GetSpareListCount() = 0;
  virtual IObject* GetSpareListItem(int32_t index) = 0;
  virtual int32_t GetDeviceCount() = 0;
  virtual IDevice* GetDevice(int32_t index) = 0;
  virtual bool DisableAutorun() = 0;
  virtual bool RestoreAutorun() = 0;
  virtual void SetTempFileName(IString* name) = 0;
  virtual IString* GetTempFileName() = 0;
  virtual bool DeleteTempFile() = 0;
  virtual IString* GetSystemInformation() = 0;
  virtual IString* CreateString(const char* text) = 0;
  virtual IString* CreateStringW(const char16_t* text) = 0;
  // length 0 reads to the end of the file.
  virtual IDataStream* CreateFileStream(IString* path, uint64_t start, uint64_t length) = 0;
  // The 32-bit length limits this stream and the zero-fill one to 4,294,967,295 bytes; a file
  // stream takes 64 bits.
  virtual IDataStream* CreateMemoryStream(const void* data, uint32_t length) = 0;
  virtual IDataStream* CreateZeroFillStream(uint32_t length) = 0;
  virtual IDataStream* CreateBackupOnErrorStream(IDataStream* primary, IDataStream* backup) = 0;
  virtual IDataStream* CacheStreamToTempFile(IDataStream* stream) = 0;
  // Turns a block stream into a data stream, the type that IBuffer::AddStream and
  // ITrack::AttachDataStream accept.
  virtual IDataStream* CreateReadAheadStream(IBlockStream* stream) = 0;
  // Callers need zelk/cpu_info.h for the complete record. Its mhz can be 0, which means unknown,
  // so check it before deriving a speed.
  virtual uint32_t GetCpuInfo(CpuInfoRecord* info) = 0;

 protected:
  virtual ~IManager() = default;
};

}  // namespace zelk

// The engine library's two exports, bound by name at run time.
extern "C" {
using ZelkCreateManagerFn = bool (*)(int32_t id, void** out);
using ZelkCleanupFn = void (*)();
}
