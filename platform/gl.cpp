#include "platform/gl.h"

#include "platform/platform.h"

namespace vornext {
MultiTexCoord2fProc glMultiTexCoord2fARB = nullptr;
ActiveTextureProc glActiveTextureARB = nullptr;
ActiveTextureProc glClientActiveTextureARB = nullptr;
}  // namespace vornext

bool vornFetchMultitexture() {
#if defined(VORN_GLES)
  // The layer has the three entry points itself.
  vornext::glMultiTexCoord2fARB = fixedglMultiTexCoord2f;
  vornext::glActiveTextureARB = fixedglActiveTexture;
  vornext::glClientActiveTextureARB = fixedglClientActiveTexture;
  return true;
#else
  vornext::glMultiTexCoord2fARB =
      reinterpret_cast<vornext::MultiTexCoord2fProc>(platformGetProc("glMultiTexCoord2fARB"));
  vornext::glActiveTextureARB =
      reinterpret_cast<vornext::ActiveTextureProc>(platformGetProc("glActiveTextureARB"));
  vornext::glClientActiveTextureARB =
      reinterpret_cast<vornext::ActiveTextureProc>(platformGetProc("glClientActiveTextureARB"));
  return vornext::glMultiTexCoord2fARB && vornext::glActiveTextureARB &&
         vornext::glClientActiveTextureARB;
#endif
}
