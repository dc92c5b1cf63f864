// Textures: names and bindings (kept equal on GLES, unit for unit), parameters, uploads with
// the internal formats GLES accepts, GLU-style mipmaps, copies from the frame buffer and
// read-back.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "fixedgl/internal.h"
#include "shell/errors.h"

namespace fixedgl {
namespace {

// Keeps a record of each texture's level sizes, filters and wrap modes beside GLES's own state,
// and turns desktop GL texture calls into ones GLES accepts. The fixedgl entry points call
// requireOutsideList and check their arguments before they touch that record, the bindings in
// state.units or GLES. Uploads and parameter changes reach the record through the binding of the
// active unit, and textureComplete and textureLinearSize later answer from it without asking GLES.
// Mipmap building goes through the ordinary upload, so its levels are recorded too. The frame
// buffer calls at the end keep no record and pass on checked arguments.
constexpr int maxLevels = 16;

// The defaults are GL's initial texture parameters. As the default minifying filter uses mipmaps,
// a new texture with only level 0 is incomplete unless that level is 1 x 1.
struct TextureInfo {
  int width[maxLevels] = {};
  int height[maxLevels] = {};
  // Bit n is set once level n has been specified: levels 0 to 2 give 7.
  unsigned definedLevels = 0;
  GLenum baseFormat = GL_RGBA;
  GLint minFilter = GL_NEAREST_MIPMAP_LINEAR, magFilter = GL_LINEAR;
  GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT;
};
// Keyed by GL name; key 0 holds the parameters of the default texture. References into an
// unordered_map survive insertions, so one from info() stays valid until its own entry is erased.
std::unordered_map<GLuint, TextureInfo> textures;

// Creates a default record when the name has none, so a mere query through it can add an entry.
TextureInfo& info(GLuint name) { return textures[name]; }

bool mipmapFilter(GLint filter) { return filter != GL_NEAREST && filter != GL_LINEAR; }

void checkTarget(const char* call, GLenum target) {
  if (target != GL_TEXTURE_2D) unsupported(call, "target", target);
}

// GL_CLAMP (clamp to the border) has no GLES form; clamping to the edge texel is the nearest,
// and the same as GL_CLAMP wherever the filter does not reach past the edge.
GLint gles_wrap(GLint wrap) { return wrap == GL_CLAMP ? GL_CLAMP_TO_EDGE : wrap; }

// Also accepts the old component counts 3 and 4 as internal formats. There is no return after the
// default case, so unsupported must not come back.
GLenum baseFormatOf(const char* call, GLint internalFormat) {
  switch (internalFormat) {
    case GL_RGBA: case GL_RGBA8: case 4: return GL_RGBA;
    case GL_RGB: case GL_RGB8: case 3: return GL_RGB;
    default: unsupported(call, "internal format", static_cast<unsigned>(internalFormat));
  }
}

// Rounds a row's byte count up to the next multiple of the alignment: 15 bytes at alignment 4 give
// (15 + 3) / 4 * 4 = 16.
size_t alignedRow(size_t bytes, int alignment) {
  return (bytes + alignment - 1) / alignment * alignment;
}

}  // namespace

// Looks the name up with find rather than info(), so asking about an unknown name adds no record.
bool textureComplete(GLuint name) {
  auto found = textures.find(name);
  if (found == textures.end()) return false;
  const TextureInfo& t = found->second;
  if (!(t.definedLevels & 1u) || t.width[0] <= 0 || t.height[0] <= 0) return false;
  // Without a mipmap filter GL samples level 0 alone, so missing or mismatched smaller levels
  // don't matter.
  if (!mipmapFilter(t.minFilter)) return true;
  int w = t.width[0], h = t.height[0];
  // Each side halves until it reaches 1 and then stays there, and every level down to 1 x 1 must
  // exist at exactly that size. An 8 x 2 texture needs 4 x 1, 2 x 1 and 1 x 1 as levels 1 to 3.
  for (int level = 1; w > 1 || h > 1; ++level) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    // The range test must come first: it guards both the shift and the array reads. Sixteen levels
    // suffice for sides up to 32768.
    if (level >= maxLevels || !(t.definedLevels & (1u << level)) || t.width[level] != w ||
        t.height[level] != h)
      return false;
  }
  return true;
}

// Succeeds only if both filters are plain GL_LINEAR; otherwise size is left untouched. If level 0
// was never uploaded, the reported size is 0 x 0.
bool textureLinearSize(GLuint name, float size[2]) {
  const TextureInfo& t = info(name);
  if (t.minFilter != GL_LINEAR || t.magFilter != GL_LINEAR) return false;
  size[0] = static_cast<float>(t.width[0]);
  size[1] = static_cast<float>(t.height[0]);
  return true;
}

// Saves the wrap modes as the caller set them, GL_CLAMP included, so textureRestoreParameters can
// compare and restore them without loss.
void textureSaveParameters(GLuint name, GLint saved[4]) {
  const TextureInfo& t = info(name);
  saved[0] = t.minFilter;
  saved[1] = t.magFilter;
  saved[2] = t.wrapS;
  saved[3] = t.wrapT;
}

void textureRestoreParameters(GLuint name, const GLint saved[4]) {
  TextureInfo& t = info(name);
  // Compares with the record, not with GLES, so only changes that were recorded are noticed. When
  // nothing differs, the GLES binding is left alone as well.
  if (t.minFilter == saved[0] && t.magFilter == saved[1] && t.wrapS == saved[2] &&
      t.wrapT == saved[3])
    return;
  t.minFilter = saved[0];
  t.magFilter = saved[1];
  t.wrapS = saved[2];
  t.wrapT = saved[3];
  // Binds on whichever unit GLES has active and does not note it in state.units; rebindTextures
  // brings GLES back to the recorded bindings.
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gles_wrap(t.wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gles_wrap(t.wrapT));
}

void rebindTextures() {
  for (int u = 0; u < bindableUnits; ++u) {
    glActiveTexture(GL_TEXTURE0 + u);
    glBindTexture(GL_TEXTURE_2D, state.units[u].binding);
  }
  // The loop leaves the last unit active, so the recorded one must be selected again or later
  // binds would land on the wrong unit.
  glActiveTexture(GL_TEXTURE0 + state.activeUnit);
}

void texturesShutdown() {
  for (auto& entry : textures)
    if (entry.first != 0) glDeleteTextures(1, &entry.first);
  textures.clear();
}

}  // namespace fixedgl

using namespace fixedgl;

void fixedglGenTextures(GLsizei count, GLuint* names) {
  requireOutsideList("glGenTextures");
  glGenTextures(count, names);
  // Assigning a fresh record also discards whatever was kept under a name that GLES hands out
  // again.
  for (GLsizei i = 0; i < count; ++i) textures[names[i]] = TextureInfo{};
}

void fixedglDeleteTextures(GLsizei count, const GLuint* names) {
  requireOutsideList("glDeleteTextures");
  for (GLsizei i = 0; i < count; ++i) {
    // GL ignores 0 in this list, so the default texture's record and its bindings must stay too.
    if (names[i] == 0) continue;
    textures.erase(names[i]);
    // Deleting a bound texture binds 0 in its place, on every unit that had it.
    for (UnitState& unit : state.units)
      if (unit.binding == names[i]) unit.binding = 0;
  }
  glDeleteTextures(count, names);
}

void fixedglBindTexture(GLenum target, GLuint name) {
  requireOutsideList("glBindTexture");
  checkTarget("glBindTexture", target);
  // Recorded per unit, because parameter changes and uploads find their texture through this
  // field.
  state.units[state.activeUnit].binding = name;
  info(name);  // a name GL never generated becomes a texture on its first bind, as in GL
  glBindTexture(GL_TEXTURE_2D, name);
}

void fixedglTexParameteri(GLenum target, GLenum name, GLint value) {
  requireOutsideList("glTexParameteri");
  checkTarget("glTexParameteri", target);
  // Parameters belong to the texture bound on the active unit, not to the unit; with nothing bound
  // they go to record 0.
  TextureInfo& t = info(state.units[state.activeUnit].binding);
  const GLenum v = static_cast<GLenum>(value);
  switch (name) {
    case GL_TEXTURE_MIN_FILTER:
      if (v != GL_NEAREST && v != GL_LINEAR && v != GL_NEAREST_MIPMAP_NEAREST &&
          v != GL_LINEAR_MIPMAP_NEAREST && v != GL_NEAREST_MIPMAP_LINEAR &&
          v != GL_LINEAR_MIPMAP_LINEAR)
        unsupported("glTexParameteri(GL_TEXTURE_MIN_FILTER)", "filter", v);
      t.minFilter = value;
      break;
    case GL_TEXTURE_MAG_FILTER:
      if (v != GL_NEAREST && v != GL_LINEAR)
        unsupported("glTexParameteri(GL_TEXTURE_MAG_FILTER)", "filter", v);
      t.magFilter = value;
      break;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
      if (v != GL_REPEAT && v != GL_CLAMP && v != GL_CLAMP_TO_EDGE)
        unsupported("glTexParameteri(GL_TEXTURE_WRAP)", "mode", v);
      (name == GL_TEXTURE_WRAP_S ? t.wrapS : t.wrapT) = value;
      // GLES gets the translated mode while the record keeps the requested one, hence the early
      // return past the untranslated call at the end.
      glTexParameteri(GL_TEXTURE_2D, name, gles_wrap(value));
      return;
    default:
      unsupported("glTexParameteri", "parameter", name);
  }
  glTexParameteri(GL_TEXTURE_2D, name, value);
}

void fixedglTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                       GLsizei height, GLint border, GLenum format, GLenum type,
                       const GLvoid* pixels) {
  requireOutsideList("glTexImage2D");
  checkTarget("glTexImage2D", target);
  const GLenum base = baseFormatOf("glTexImage2D", internalFormat);
  if (format != GL_RGBA && format != GL_RGB) unsupported("glTexImage2D", "format", format);
  if (type != GL_UNSIGNED_BYTE) unsupported("glTexImage2D", "type", type);
  if (border != 0) unsupportedNumber("glTexImage2D", "border", border);
  if (level < 0 || level >= maxLevels || width < 0 || height < 0)
    vornFatalf("GLES 2 layer: glTexImage2D: level %d of %dx%d is out of range", level, width,
               height);
  TextureInfo& t = info(state.units[state.activeUnit].binding);
  t.width[level] = width;
  t.height[level] = height;
  t.definedLevels |= 1u << level;
  // Smaller levels leave the base format as level 0 set it.
  if (level == 0) t.baseFormat = base;

  // GLES wants the format to be the internal format and knows no row length: repack whenever
  // either differs from a plain upload.
  const int sourceChannels = format == GL_RGBA ? 4 : 3;
  const int targetChannels = base == GL_RGBA ? 4 : 3;
  // Null pixels only allocate storage, so there is nothing to convert even when the formats
  // differ. Passing base as both formats meets GLES's rule that they match.
  if (!pixels || (sourceChannels == targetChannels && client.unpackRowLength == 0)) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, client.unpackAlignment);
    glTexImage2D(GL_TEXTURE_2D, level, base, width, height, 0, base, GL_UNSIGNED_BYTE, pixels);
    return;
  }
  // A row length of 0 means the rows are as wide as the image. A larger one picks a sub-rectangle
  // out of a wider picture: the stride follows the row length, but only width pixels are copied
  // from each row.
  const int rowPixels = client.unpackRowLength > 0 ? client.unpackRowLength : width;
  const size_t sourceRow = alignedRow(static_cast<size_t>(rowPixels) * sourceChannels,
                                      client.unpackAlignment);
  std::vector<uint8_t> packed(static_cast<size_t>(width) * height * targetChannels);
  const uint8_t* source = static_cast<const uint8_t*>(pixels);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = source + y * sourceRow;
    uint8_t* out = packed.data() + static_cast<size_t>(y) * width * targetChannels;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) out[x * targetChannels + c] = in[x * sourceChannels + c];
      // A source without alpha becomes opaque; a target without alpha simply drops it.
      if (targetChannels == 4) out[x * 4 + 3] = sourceChannels == 4 ? in[x * 4 + 3] : 255;
    }
  }
  // The packed rows have no padding. For 5 RGB pixels a row is 15 bytes, and with alignment 4 GLES
  // would step 16, skewing the image and reading past the buffer. The value needn't be put back,
  // since both upload paths set it first.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, level, base, width, height, 0, base, GL_UNSIGNED_BYTE,
               packed.data());
}

GLint fixedgluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                             GLenum format, GLenum type, const void* pixels) {
  requireOutsideList("gluBuild2DMipmaps");
  checkTarget("gluBuild2DMipmaps", target);
  // Called only for its check, so a bad format is reported under this call's name rather than
  // glTexImage2D's.
  baseFormatOf("gluBuild2DMipmaps", internalFormat);
  if (format != GL_RGBA) unsupported("gluBuild2DMipmaps", "format", format);
  if (type != GL_UNSIGNED_BYTE) unsupported("gluBuild2DMipmaps", "type", type);
  // GLU would first rescale other sizes to powers of two; every VORN texture already is one.
  if (width < 1 || height < 1 || (width & (width - 1)) || (height & (height - 1)))
    vornFatalf("GLES 2 layer: gluBuild2DMipmaps: %dx%d is not a power-of-two size", width, height);
  if (client.unpackRowLength != 0)
    unsupportedCall("gluBuild2DMipmaps", "with GL_UNPACK_ROW_LENGTH set");
  // Level 0 as given, then each level the box average of 2 x 2 texels of the one before (a
  // side of 1 averages pairs along the other side), rounded as GLU rounds it.
  const size_t sourceRow = alignedRow(static_cast<size_t>(width) * 4, client.unpackAlignment);
  std::vector<uint8_t> current(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    std::memcpy(current.data() + static_cast<size_t>(y) * width * 4,
                static_cast<const uint8_t*>(pixels) + y * sourceRow, static_cast<size_t>(width) * 4);
  const GLint savedAlignment = client.unpackAlignment;
  // The level buffers are tightly packed, and fixedglTexImage2D takes its row stride from this
  // client value, so it must be 1 during the loop and restored afterwards.
  client.unpackAlignment = 1;
  int w = width, h = height;
  for (int level = 0;; ++level) {
    // Going through the wrapper records every level, which textureComplete relies on, and drops
    // alpha when the internal format is RGB.
    fixedglTexImage2D(GL_TEXTURE_2D, level, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      current.data());
    if (w == 1 && h == 1) break;
    const int w2 = w > 1 ? w / 2 : 1, h2 = h > 1 ? h / 2 : 1;
    // A step of 1 means that side is being halved, so two source texels are read along it; 0 means
    // it is already 1. Both can't be 0, as the loop ends at 1 x 1.
    const int stepX = w > 1 ? 1 : 0, stepY = h > 1 ? 1 : 0;
    std::vector<uint8_t> next(static_cast<size_t>(w2) * h2 * 4);
    for (int y = 0; y < h2; ++y)
      for (int x = 0; x < w2; ++x)
        for (int c = 0; c < 4; ++c) {
          auto texel = [&](int dx, int dy) {
            return static_cast<unsigned>(
                current[((static_cast<size_t>(y * (1 + stepY) + dy)) * w + x * (1 + stepX) + dx) * 4 + c]);
          };
          // Four texels round to nearest, while pairs round down: 1, 2, 2, 2 give (7 + 2) / 4 = 2,
          // but 1 and 2 give 3 / 2 = 1.
          unsigned value;
          if (stepX && stepY)
            value = (texel(0, 0) + texel(1, 0) + texel(0, 1) + texel(1, 1) + 2) / 4;
          else if (stepX)
            value = (texel(0, 0) + texel(1, 0)) / 2;
          else
            value = (texel(0, 0) + texel(0, 1)) / 2;
          next[(static_cast<size_t>(y) * w2 + x) * 4 + c] = static_cast<uint8_t>(value);
        }
    current.swap(next);
    w = w2;
    h = h2;
  }
  client.unpackAlignment = savedAlignment;
  return 0;
}

void fixedglCopyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x,
                              GLint y, GLsizei width, GLsizei height) {
  requireOutsideList("glCopyTexSubImage2D");
  checkTarget("glCopyTexSubImage2D", target);
  // Only overwrites texels of an existing level, so no recorded size changes.
  glCopyTexSubImage2D(GL_TEXTURE_2D, level, xOffset, yOffset, x, y, width, height);
}

void fixedglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                       GLenum type, GLvoid* pixels) {
  requireOutsideList("glReadPixels");
  if (type != GL_UNSIGNED_BYTE) unsupported("glReadPixels", "type", type);
  if (format == GL_RGBA) {
    // Sets no pack alignment and so relies on GLES already holding the client's, which is why the
    // RGB path below restores it.
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return;
  }
  if (format != GL_RGB) unsupported("glReadPixels", "format", format);
  // GLES promises only RGBA bytes: read those and drop the alpha into the caller's rows.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  // RGBA rows are multiples of 4 bytes, so this adds no padding and the rows fit the buffer
  // exactly. At alignment 8, 3 pixels would take 16 bytes instead of 12 and overrun it.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPixelStorei(GL_PACK_ALIGNMENT, client.packAlignment);
  // The caller's rows follow its own alignment: 5 pixels take 15 bytes in a 16-byte row at
  // alignment 4, and the padding byte is left unwritten.
  const size_t row = alignedRow(static_cast<size_t>(width) * 3, client.packAlignment);
  uint8_t* out = static_cast<uint8_t*>(pixels);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      std::memcpy(out + j * row + i * 3, rgba.data() + (static_cast<size_t>(j) * width + i) * 4, 3);
}

// ---- frame buffer objects -------------------------------------------------------------------
// The names are GLES's own, like the textures'. A frame buffer draws only into level 0 of a 2D
// texture (a render target's): anything else is outside the surface.
void fixedglGenFramebuffers(GLsizei count, GLuint* names) {
  requireOutsideList("glGenFramebuffers");
  glGenFramebuffers(count, names);
}

void fixedglDeleteFramebuffers(GLsizei count, const GLuint* names) {
  requireOutsideList("glDeleteFramebuffers");
  glDeleteFramebuffers(count, names);
}

void fixedglBindFramebuffer(GLenum target, GLuint name) {
  requireOutsideList("glBindFramebuffer");
  if (target != GL_FRAMEBUFFER) unsupported("glBindFramebuffer", "target", target);
  // Name 0 selects the default frame buffer again.
  glBindFramebuffer(GL_FRAMEBUFFER, name);
}

void fixedglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget,
                                 GLuint texture, GLint level) {
  requireOutsideList("glFramebufferTexture2D");
  if (target != GL_FRAMEBUFFER) unsupported("glFramebufferTexture2D", "target", target);
  if (attachment != GL_COLOR_ATTACHMENT0)
    unsupported("glFramebufferTexture2D", "attachment", attachment);
  checkTarget("glFramebufferTexture2D", textureTarget);
  if (level != 0) unsupported("glFramebufferTexture2D", "level", static_cast<unsigned>(level));
  // Texture 0 detaches the current colour image.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

GLenum fixedglCheckFramebufferStatus(GLenum target) {
  requireOutsideList("glCheckFramebufferStatus");
  if (target != GL_FRAMEBUFFER) unsupported("glCheckFramebufferStatus", "target", target);
  // GLES's answer is returned unchanged, so an incomplete frame buffer is the caller's to handle.
  return glCheckFramebufferStatus(GL_FRAMEBUFFER);
}
