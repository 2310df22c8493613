// A codec plug-in for the registry tests: a decoder factory that claims "mp3"
// and an encoder factory, both doing nothing else.
#include "wizard/audio/audio_stream.h"
#include "zelk/object_impl.h"

namespace {

class TestDecoderFactory final
    : public zelk::Object<tesmond::IDecoderFactory, tesmond::kIdDecoderFactory> {
 public:
  // The null stream means a file given to this factory is never decoded, even one it claims by its
  // extension.
  tesmond::IAudioStream* CreateStream(zelk::IDataStream*) override { return nullptr; }
  const char* GetName() override { return "TestDecode"; }
  // Index 0 gives "tst" and 1 gives "mp3"; a negative index or one from 2 up gives null. The bound
  // here and GetExtensionCount must change together with the array.
  const char* GetExtension(int32_t index) override {
    static const char* const kExtensions[] = {"tst", "mp3"};
    return index >= 0 && index < 2 ? kExtensions[index] : nullptr;
  }
  int32_t GetExtensionCount() override { return 2; }
};

class TestEncoderFactory final
    : public zelk::Object<tesmond::IEncoderFactory, tesmond::kIdEncoderFactory> {
 public:
  zelk::IDataStream* CreateStream(tesmond::IAudioStream*, void*,
                                  tesmond::ProgressCallback) override {
    return nullptr;
  }
  const char* GetName() override { return "TESTENCODER"; }
  void* Reserved1(void*) override { return nullptr; }
  int32_t Reserved2() override { return 0; }
};

}  // namespace

// C linkage and default visibility keep the plain symbol name exported, so that a loader can find
// it in the shared library.
extern "C" __attribute__((visibility("default"))) tesmond::IDecoderFactory* CreateDecoder() {
  return new TestDecoderFactory;
}

extern "C" __attribute__((visibility("default"))) tesmond::IEncoderFactory* CreateEncoder() {
  return new TestEncoderFactory;
}
