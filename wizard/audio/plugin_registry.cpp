/*
 * Fills and searches the lists of stream factories. LoadAll appends and clears nothing, so a
 * second call without UnloadAll in between leaves the built-in factories listed twice. Lookups
 * walk a list from its front and stop at the first match, which makes the order of the push_back
 * calls the order of preference.
 */
#include "wizard/audio/plugin_registry.h"

#include <strings.h>

#include <cstring>

#include "wizard/audio/codec_plugin.h"
#include "wizard/audio/convert2cda.h"
#include "wizard/audio/mp3_decoder.h"
#include "wizard/audio/normalize.h"
#include "wizard/audio/raw_encoder.h"
#include "wizard/audio/wav_decoder.h"

namespace tesmond {

void CPluginRegistry::LoadAll() {
  LoadAll(WizardLibraryFolder());
}

void CPluginRegistry::LoadAll(const std::string& pluginFolder) {
  CodecPluginExports plugin;
  if (LoadCodecPlugin(pluginFolder, &plugin)) {
    if (plugin.createDecoder) {
      // adopt takes over the reference that the plug-in's function returns. A null result is
      // dropped here, because the lookups call through the list's entries without checking them.
      if (auto decoder = zelk::adopt(plugin.createDecoder()))
        decoders_.push_back(decoder);
    }
    if (plugin.createEncoder) {
      if (auto encoder = zelk::adopt(plugin.createEncoder()))
        encoders_.push_back(encoder);
    }
  }
  decoders_.push_back(MakeMp3DecoderFactory());
  decoders_.push_back(MakeWavDecoderFactory());
  encoders_.push_back(MakeRawEncoderFactory());
  filters_.push_back(MakeConvert2CdaFactory());
  filters_.push_back(MakeNormalizeFactory());
}

void CPluginRegistry::UnloadAll() {
  decoders_.clear();
  filters_.clear();
  encoders_.clear();
}

IDecoderFactory* CPluginRegistry::FindDecoder(const char* extension) {
  if (!extension)
    return nullptr;
  for (const auto& decoder : decoders_) {
    const int32_t count = decoder->GetExtensionCount();
    for (int32_t i = 0; i < count; ++i) {
      const char* own = decoder->GetExtension(i);
      // Case is ignored, so "WAV" finds a decoder that lists "wav". Detaching a copy of the Ref
      // gives the caller its own reference while the list keeps its own.
      if (own && strcasecmp(own, extension) == 0)
        return zelk::Ref(decoder).detach();
    }
  }
  return nullptr;
}

namespace {

// Names must match in case too, unlike extensions: "normalize" does not find "NORMALIZE".
template <class Factory>
Factory* FindByName(const std::vector<zelk::Ref<Factory>>& list, const char* name) {
  if (!name)
    return nullptr;
  for (const auto& factory : list) {
    const char* own = factory->GetName();
    if (own && std::strcmp(own, name) == 0)
      return zelk::Ref(factory).detach();
  }
  return nullptr;
}

}  // namespace

IFilterFactory* CPluginRegistry::FindFilter(const char* name) {
  return FindByName(filters_, name);
}

IEncoderFactory* CPluginRegistry::FindEncoder(const char* name) {
  return FindByName(encoders_, name);
}

IDecoderFactory* CPluginRegistry::GetDecoder(int32_t index) const {
  if (index < 0 || index >= GetDecoderCount())
    return nullptr;
  // No reference is added, so the pointer must not be relied on after UnloadAll.
  return decoders_[static_cast<size_t>(index)].get();
}

}  // namespace tesmond
