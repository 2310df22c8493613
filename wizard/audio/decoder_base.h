// What the built-in decoders share: a stream that keeps an error byte, an end
// byte, the format of its file and a note on what is wrong with it, and needs
// no preparation pass; and a factory of one name and one extension.
#pragma once

#include <string>

#include "wizard/audio/audio_stream.h"
#include "zelk/object_impl.h"

namespace tesmond {

class DecoderStream : public zelk::Object<IAudioStream, kIdAudioStream> {
 public:
  bool RunPass(int32_t, void*, ProgressCallback) override { return true; }
  int32_t GetPassCount() override { return 0; }
  bool IsEOF() override { return end_; }
  bool HasError() override { return error_; }
  bool IsOk() override { return !error_; }
  void GetFormat(AudioFormat* out) override {
    if (out)
      *out = format_;
  }
  const std::string& note() const { return note_; }

 protected:
  bool error_ = false;
  bool end_ = false;  // all data delivered
  AudioFormat format_{};
  // What the decoder found wrong with its file: why it refused it, or how
  // the audio it delivers differs from what the file's header says.
  std::string note_;
};

// The note of a built-in decoder's stream; empty for any other stream, a
// plug-in's among them.
inline std::string DecoderNote(IAudioStream* stream) {
  const auto* own = dynamic_cast<const DecoderStream*>(stream);
  return own ? own->note() : std::string();
}

class DecoderFactory : public zelk::Object<IDecoderFactory, kIdDecoderFactory> {
 public:
  // Both texts live as long as the program.
  DecoderFactory(const char* name, const char* extension) : name_(name), extension_(extension) {}

  const char* GetName() override { return name_; }
  const char* GetExtension(int32_t index) override { return index == 0 ? extension_ : nullptr; }
  int32_t GetExtensionCount() override { return 1; }

 private:
  const char* name_;
  const char* extension_;
};

}  // namespace tesmond
