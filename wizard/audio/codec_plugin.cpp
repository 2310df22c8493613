#include "wizard/audio/codec_plugin.h"

#include <dlfcn.h>

namespace tesmond {

std::string WizardLibraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&WizardLibraryFolder), &info) || !info.dli_fname) {
    return {};
  }
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool LoadCodecPlugin(const std::string& folder, CodecPluginExports* exports) {
  *exports = {};
  // Only an absolute path: a bare name would let the library search path
  // decide which file runs inside the wizard.
  if (folder.empty() || folder.front() != '/')
    return false;
  const std::string path =
      folder == "/" ? folder + kCodecPluginFileName : folder + "/" + kCodecPluginFileName;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    return false;
  exports->createDecoder = reinterpret_cast<CreateDecoderFn>(dlsym(handle, "CreateDecoder"));
  exports->createEncoder = reinterpret_cast<CreateEncoderFn>(dlsym(handle, "CreateEncoder"));
  return true;
}

}  // namespace tesmond
