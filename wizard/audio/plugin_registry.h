// The factories of decoders, filters and encoders that the wizard builds its
// stream chains from: the codec plug-in's first, then the built-in ones, so a
// plug-in decoder wins for an extension both claim.
#pragma once

#include <string>
#include <vector>

#include "wizard/audio/audio_stream.h"

namespace tesmond {

class CPluginRegistry {
 public:
  CPluginRegistry() = default;
  ~CPluginRegistry() { UnloadAll(); }
  CPluginRegistry(const CPluginRegistry&) = delete;
  CPluginRegistry& operator=(const CPluginRegistry&) = delete;

  // Looks for the codec plug-in beside the wizard library.
  void LoadAll();
  // Looks for the codec plug-in in pluginFolder (an absolute path).
  void LoadAll(const std::string& pluginFolder);
  void UnloadAll();

  // Each with a reference for the caller, or null.
  IDecoderFactory* FindDecoder(const char* extension);
  IFilterFactory* FindFilter(const char* name);
  IEncoderFactory* FindEncoder(const char* name);

  // Borrowed, for listing the formats the wizard can open.
  int32_t GetDecoderCount() const { return static_cast<int32_t>(decoders_.size()); }
  IDecoderFactory* GetDecoder(int32_t index) const;

 private:
  std::vector<zelk::Ref<IDecoderFactory>> decoders_;
  std::vector<zelk::Ref<IFilterFactory>> filters_;
  std::vector<zelk::Ref<IEncoderFactory>> encoders_;
};

}  // namespace tesmond
