// Generated shaders: the state that decides what a fragment is (enabled units with complete
// textures, their environment and coordinate generation, fog, the alpha test, normalisation)
// becomes a key; each distinct key is turned into one GLSL ES program, compiled once and kept.
// Everything that only changes numbers (matrices, planes, fog range and colour, the alpha
// reference) is a uniform, so changing it compiles nothing.
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "fixedgl/shaders.h"
#include "shell/errors.h"

namespace fixedgl {
namespace {

std::unordered_map<std::string, Program> programs;
bool colorIsConstant = false;
float constantColor[4];
uint64_t programCount = 0;

// Small codes for the key; 0 always means "none" or "unused".
uint8_t functionCode(GLenum f) {
  switch (f) {
    case GL_REPLACE: return 1;
    case GL_MODULATE: return 2;
    case GL_ADD: return 3;
    case GL_ADD_SIGNED_ARB: return 4;
    case GL_INTERPOLATE_ARB: return 5;
    case GL_DOT3_RGB_ARB: return 6;
    default: return 0;
  }
}
int argumentCount(uint8_t function) { return function == 1 ? 1 : function == 5 ? 3 : 2; }
uint8_t sourceCode(GLenum s) {
  switch (s) {
    case GL_TEXTURE: return 1;
    case GL_PREVIOUS_ARB: return 2;
    case GL_PRIMARY_COLOR_ARB: return 3;
    default: return 4;  // the constant colour
  }
}
uint8_t operandCode(GLenum o) {
  switch (o) {
    case GL_SRC_COLOR: return 1;
    case GL_ONE_MINUS_SRC_COLOR: return 2;
    case GL_SRC_ALPHA: return 3;
    default: return 4;  // GL_ONE_MINUS_SRC_ALPHA
  }
}
uint8_t generationCode(bool on, GLenum mode) {
  if (!on) return 0;
  return mode == GL_OBJECT_LINEAR ? 1 : mode == GL_EYE_LINEAR ? 2 : 3;
}

// ---- GLSL ---------------------------------------------------------------------------------------
std::string sourceExpression(uint8_t source) {
  switch (source) {
    case 1: return "texel";
    case 2: return "previous";
    case 3: return "primary";
    default: return "vec4(0.0)";  // GL_TEXTURE_ENV_COLOR keeps its default, transparent black
  }
}
std::string rgbArgument(uint8_t source, uint8_t operand) {
  const std::string s = sourceExpression(source);
  switch (operand) {
    case 1: return s + ".rgb";
    case 2: return "(vec3(1.0) - " + s + ".rgb)";
    case 3: return "vec3(" + s + ".a)";
    default: return "vec3(1.0 - " + s + ".a)";
  }
}
std::string alphaArgument(uint8_t source, uint8_t operand) {
  const std::string s = sourceExpression(source);
  return operand == 3 ? s + ".a" : "(1.0 - " + s + ".a)";
}
std::string combineExpression(uint8_t function, const std::string* a, bool rgb) {
  const std::string half = rgb ? "vec3(0.5)" : "0.5";
  switch (function) {
    case 1: return a[0];
    case 2: return a[0] + " * " + a[1];
    case 3: return a[0] + " + " + a[1];
    case 4: return a[0] + " + " + a[1] + " - " + half;
    case 5: return a[0] + " * " + a[2] + " + " + a[1] + " * (" + (rgb ? "vec3(1.0)" : "1.0") +
                   " - " + a[2] + ")";
    default:  // DOT3_RGB: the same dot product in all three channels
      return "vec3(4.0 * dot(" + a[0] + " - vec3(0.5), " + a[1] + " - vec3(0.5)))";
  }
}

std::string vertexShader(const ShaderKey& key) {
  std::string s = "attribute vec3 a_position;\n";
  if (!key.constantColor) s += "attribute vec4 a_color;\nvarying vec4 v_color;\n";
  bool sphere = false, eye = key.fog != 0, object = false;
  for (int u = 0; u < unitCount; ++u) {
    const UnitKey& k = key.units[u];
    if (!k.mode) continue;
    for (uint8_t g : {k.generateS, k.generateT}) {
      if (g == 3) sphere = eye = true;
      if (g == 2) eye = true;
      if (g == 1) object = true;
    }
  }
  (void)object;
  if (sphere) s += "attribute vec3 a_normal;\nuniform mat3 u_normalMatrix;\n";
  s += "uniform mat4 u_mvp;\n";
  if (eye) s += "uniform mat4 u_modelview;\n";
  for (int u = 0; u < unitCount; ++u) {
    const UnitKey& k = key.units[u];
    if (!k.mode) continue;
    const std::string n = std::to_string(u);
    s += "attribute vec4 a_tex" + n + ";\nuniform mat4 u_textureMatrix" + n + ";\nvarying vec2 v_tex" + n +
         ";\n";
    if (k.generateS == 1) s += "uniform vec4 u_planeS" + n + ";\n";
    if (k.generateT == 1) s += "uniform vec4 u_planeT" + n + ";\n";
  }
  if (key.fog) s += "varying float v_fogDistance;\n";
  s += "void main() {\n  vec4 objectPosition = vec4(a_position, 1.0);\n"
       "  gl_Position = u_mvp * objectPosition;\n";
  if (eye) s += "  vec4 eyePosition = u_modelview * objectPosition;\n";
  if (sphere) {
    s += "  vec3 eyeNormal = u_normalMatrix * a_normal;\n";
    if (key.normalize) s += "  eyeNormal = normalize(eyeNormal);\n";
    s += "  vec3 towardsVertex = normalize(eyePosition.xyz);\n"
         "  vec3 reflected = towardsVertex - 2.0 * eyeNormal * dot(eyeNormal, towardsVertex);\n"
         "  float sphereScale = 2.0 * sqrt(reflected.x * reflected.x + reflected.y * reflected.y +\n"
         "      (reflected.z + 1.0) * (reflected.z + 1.0));\n"
         "  vec2 sphereCoord = reflected.xy / sphereScale + vec2(0.5);\n";
  }
  if (!key.constantColor) s += "  v_color = clamp(a_color, 0.0, 1.0);\n";
  for (int u = 0; u < unitCount; ++u) {
    const UnitKey& k = key.units[u];
    if (!k.mode) continue;
    const std::string n = std::to_string(u);
    s += "  vec4 coord" + n + " = a_tex" + n + ";\n";
    const uint8_t generate[2] = {k.generateS, k.generateT};
    for (int c = 0; c < 2; ++c) {
      const std::string component = c == 0 ? "x" : "y";
      const std::string plane = std::string(c == 0 ? "u_planeS" : "u_planeT") + n;
      switch (generate[c]) {
        case 1: s += "  coord" + n + "." + component + " = dot(" + plane + ", objectPosition);\n"; break;
        case 2: s += "  coord" + n + "." + component + " = eyePosition." + component + ";\n"; break;
        case 3: s += "  coord" + n + "." + component + " = sphereCoord." + component + ";\n"; break;
        default: break;
      }
    }
    // The texture matrices VORN sets are affine (q stays 1): the division by q per vertex
    // equals GL's per fragment, and lets the fragment sample with plain texture2D.
    s += "  vec4 transformed" + n + " = u_textureMatrix" + n + " * coord" + n + ";\n";
    s += "  v_tex" + n + " = transformed" + n + ".xy / transformed" + n + ".w;\n";
  }
  if (key.fog) s += "  v_fogDistance = abs(eyePosition.z);\n";
  s += "}\n";
  return s;
}

std::string fragmentShader(const ShaderKey& key) {
  std::string s =
      "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n"
      "#endif\n";
  s += key.constantColor ? "uniform vec4 u_color;\n" : "varying vec4 v_color;\n";
  for (int u = 0; u < unitCount; ++u) {
    if (!key.units[u].mode) continue;
    const std::string n = std::to_string(u);
    s += "varying vec2 v_tex" + n + ";\nuniform sampler2D u_sampler" + n + ";\n";
    if (key.units[u].bilinearSteps) s += "uniform vec2 u_textureSize" + n + ";\n";
  }
  if (key.fog) s += "varying float v_fogDistance;\nuniform vec4 u_fogColor;\nuniform vec2 u_fogRange;\n";
  if (key.alphaFunction) s += "uniform float u_alphaReference;\n";
  bool steps = false;
  for (int u = 0; u < unitCount; ++u) steps = steps || (key.units[u].mode && key.units[u].bilinearSteps);
  // Desktop GL's fixed function (Mesa's, that the frames are held to) filters 8-bit textures
  // in 8 bits: each of the two linear steps is rounded, a tie upwards. Sampled exactly between
  // texels, as the glow's halving passes sample, that adds half a step a sample and level after
  // level; a GLES filter in floating point does not. Four texel fetches at texel centres and the
  // two rounded steps here give desktop GL's values where a step is a tie; elsewhere rounding
  // goes either way, and one filtered fetch is close enough (and four times cheaper).
  // The texel position reaches the texture's size (1024), where a 16-bit float (mediump on
  // phones and tablets) steps by a half and every weight would fall on 0 or 0.5: without highp
  // in fragment shaders, one filtered fetch it is, which is within a step everywhere.
  if (steps)
    s += "vec4 stepRound(vec4 v) { return floor(v * 255.0 + 0.5 + 1.0 / 64.0) / 255.0; }\n"
         "vec4 bilinearSteps(sampler2D sampler, vec2 coord, vec2 size) {\n"
         "#ifndef GL_FRAGMENT_PRECISION_HIGH\n"
         "  return texture2D(sampler, coord);\n"
         "#else\n"
         "  highp vec2 position = coord * size - 0.5;\n"
         "  vec2 first = floor(position);\n"
         "  vec2 weight = position - first;\n"
         "  if (all(greaterThan(abs(weight - 0.5), vec2(1.0 / 256.0)))) return texture2D(sampler, coord);\n"
         "  vec2 c0 = (first + 0.5) / size, c1 = (first + 1.5) / size;\n"
         "  vec4 low = stepRound(mix(texture2D(sampler, c0), texture2D(sampler, vec2(c1.x, c0.y)), weight.x));\n"
         "  vec4 high = stepRound(mix(texture2D(sampler, vec2(c0.x, c1.y)), texture2D(sampler, c1), weight.x));\n"
         "  return stepRound(mix(low, high, weight.y));\n"
         "#endif\n}\n";
  s += std::string("void main() {\n  vec4 primary = ") + (key.constantColor ? "u_color" : "v_color") +
       ";\n  vec4 previous = primary;\n  vec4 texel;\n";
  for (int u = 0; u < unitCount; ++u) {
    const UnitKey& k = key.units[u];
    if (!k.mode) continue;
    const std::string n = std::to_string(u);
    if (k.bilinearSteps)
      s += "  texel = bilinearSteps(u_sampler" + n + ", v_tex" + n + ", u_textureSize" + n + ");\n";
    else
      s += "  texel = texture2D(u_sampler" + n + ", v_tex" + n + ");\n";
    switch (k.mode) {
      case 1: s += "  previous = previous * texel;\n"; break;
      case 2: s += "  previous = texel;\n"; break;
      case 3:
        s += "  previous = vec4(clamp(previous.rgb + texel.rgb, 0.0, 1.0), previous.a * texel.a);\n";
        break;
      default: {
        std::string rgb[3], alpha[3];
        for (int a = 0; a < argumentCount(k.rgbFunction); ++a)
          rgb[a] = rgbArgument(k.rgbSource[a], k.rgbOperand[a]);
        for (int a = 0; a < argumentCount(k.alphaFunction); ++a)
          alpha[a] = alphaArgument(k.alphaSource[a], k.alphaOperand[a]);
        // Every stage is clamped to [0, 1] before the next one reads it, as GL does.
        s += "  previous = clamp(vec4(" + combineExpression(k.rgbFunction, rgb, true) + ", " +
             combineExpression(k.alphaFunction, alpha, false) + "), 0.0, 1.0);\n";
      }
    }
  }
  s += "  vec4 color = previous;\n";
  if (key.fog)
    s += "  float fogFactor = clamp((u_fogRange.x - v_fogDistance) * u_fogRange.y, 0.0, 1.0);\n"
         "  color.rgb = mix(u_fogColor.rgb, color.rgb, fogFactor);\n";
  if (key.alphaFunction) {
    static const char* const comparisons[] = {"false", "<", "==", "<=", ">", "!=", ">="};
    const int c = key.alphaFunction - 1;  // 1 = GL_NEVER ... 7 = GL_GEQUAL
    if (c == 0)
      s += "  discard;\n";
    else
      s += std::string("  if (!(color.a ") + comparisons[c] + " u_alphaReference)) discard;\n";
  }
  // Rounded to the frame buffer's 8 bits here. Products such as texel x 0.5 land on a tie
  // between two steps all the time; GLES's own conversion sends nearly all of them the same
  // way (its product is a hair below), while desktop GL's fixed function sends them either
  // way depending on the pixel. Over the glow's chain of copies and blurs a one-sided rounding
  // adds up to a visible shift of brightness, so ties (within 1/20 of a step) go to the even
  // step: unbiased, as desktop GL is on average. The quarter step keeps the conversion that
  // follows from moving the value again.
  s += "  vec4 scaled = clamp(color, 0.0, 1.0) * 255.0;\n"
       "  vec4 base = floor(scaled);\n"
       "  vec4 fraction = scaled - base;\n"
       "  vec4 tie = step(abs(fraction - 0.5), vec4(0.05));\n"
       "  vec4 up = mix(step(0.5, fraction), mod(base, 2.0), tie);\n"
       "  gl_FragColor = (base + up + 0.25) / 255.0;\n}\n";
  return s;
}

GLuint compile(GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    vornFatalf("GLES 2 layer: a generated %s shader does not compile: %s\n%s",
               type == GL_VERTEX_SHADER ? "vertex" : "fragment", log, text);
  }
  return shader;
}

Program build(const ShaderKey& key) {
  Program p{};
  GLuint vertex = compile(GL_VERTEX_SHADER, vertexShader(key));
  GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentShader(key));
  p.program = glCreateProgram();
  glAttachShader(p.program, vertex);
  glAttachShader(p.program, fragment);
  glBindAttribLocation(p.program, attributePosition, "a_position");
  glBindAttribLocation(p.program, attributeColorLocation, "a_color");
  glBindAttribLocation(p.program, attributeNormalLocation, "a_normal");
  for (int u = 0; u < unitCount; ++u)
    glBindAttribLocation(p.program, attributeTexLocation + u, ("a_tex" + std::to_string(u)).c_str());
  glLinkProgram(p.program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p.program, sizeof log, nullptr, log);
    vornFatalf("GLES 2 layer: a generated program does not link: %s", log);
  }
  p.mvp = glGetUniformLocation(p.program, "u_mvp");
  p.color = glGetUniformLocation(p.program, "u_color");
  p.modelview = glGetUniformLocation(p.program, "u_modelview");
  p.normalMatrix = glGetUniformLocation(p.program, "u_normalMatrix");
  p.fogColor = glGetUniformLocation(p.program, "u_fogColor");
  p.fogRange = glGetUniformLocation(p.program, "u_fogRange");
  p.alphaReference = glGetUniformLocation(p.program, "u_alphaReference");
  glUseProgram(p.program);
  for (int u = 0; u < unitCount; ++u) {
    const std::string n = std::to_string(u);
    p.textureMatrix[u] = glGetUniformLocation(p.program, ("u_textureMatrix" + n).c_str());
    p.planeS[u] = glGetUniformLocation(p.program, ("u_planeS" + n).c_str());
    p.planeT[u] = glGetUniformLocation(p.program, ("u_planeT" + n).c_str());
    p.textureSize[u] = glGetUniformLocation(p.program, ("u_textureSize" + n).c_str());
    GLint sampler = glGetUniformLocation(p.program, ("u_sampler" + n).c_str());
    if (sampler >= 0) glUniform1i(sampler, u);
  }
  p.key = key;
  ++programCount;
  return p;
}

}  // namespace

// Mesa's GLES 2 (llvmpipe) filters 8-bit textures in 8 bits as its desktop GL does; the
// browser's WebGL (SwiftShader, and GPUs) filters in floating point, so there the layer filters
// GL_LINEAR textures itself in desktop GL's two rounded steps (bilinearSteps in the shader).
#if defined(__EMSCRIPTEN__)
constexpr bool filterInSteps = true;
#else
constexpr bool filterInSteps = false;
#endif

ShaderKey currentKey() {
  ShaderKey key;
  std::memset(&key, 0, sizeof key);
  for (int u = 0; u < unitCount; ++u) {
    const UnitState& unit = state.units[u];
    UnitKey& k = key.units[u];
    // A unit without a complete texture is left out, as desktop GL leaves it out.
    if (!unit.texture2D || !textureComplete(unit.binding)) continue;
    switch (unit.envMode) {
      case GL_MODULATE: k.mode = 1; break;
      case GL_REPLACE: k.mode = 2; break;
      case GL_ADD: k.mode = 3; break;
      default: {
        k.mode = 4;
        const CombineState& c = unit.combine;
        k.rgbFunction = functionCode(c.rgbFunction);
        k.alphaFunction = functionCode(c.alphaFunction);
        // Only the arguments the function reads are part of the key.
        for (int a = 0; a < argumentCount(k.rgbFunction); ++a) {
          k.rgbSource[a] = sourceCode(c.rgbSource[a]);
          k.rgbOperand[a] = operandCode(c.rgbOperand[a]);
        }
        for (int a = 0; a < argumentCount(k.alphaFunction); ++a) {
          k.alphaSource[a] = sourceCode(c.alphaSource[a]);
          k.alphaOperand[a] = operandCode(c.alphaOperand[a]);
        }
      }
    }
    k.generateS = generationCode(unit.generateS, unit.generateModeS);
    k.generateT = generationCode(unit.generateT, unit.generateModeT);
    float size[2];
    k.bilinearSteps = filterInSteps && textureLinearSize(unit.binding, size) ? 1 : 0;
  }
  key.fog = state.fog ? 1 : 0;
  key.constantColor = colorIsConstant ? 1 : 0;
  if (state.alphaTest && state.alphaFunction != GL_ALWAYS)
    key.alphaFunction = static_cast<uint8_t>(state.alphaFunction - GL_NEVER + 1);
  bool sphere = false;
  for (const UnitKey& k : key.units) sphere = sphere || k.generateS == 3 || k.generateT == 3;
  key.normalize = sphere && state.normalize ? 1 : 0;  // normals matter only to the sphere map
  return key;
}

void setConstantColor(const float* rgba) {
  colorIsConstant = rgba != nullptr;
  if (rgba) std::memcpy(constantColor, rgba, sizeof constantColor);
}

bool keyNeedsNormal(const ShaderKey& key) {
  for (const UnitKey& k : key.units)
    if (k.mode && (k.generateS == 3 || k.generateT == 3)) return true;
  return false;
}

const Program& programFor(const ShaderKey& key) {
  const std::string bytes(reinterpret_cast<const char*>(&key), sizeof key);
  auto found = programs.find(bytes);
  if (found != programs.end()) return found->second;
  return programs.emplace(bytes, build(key)).first->second;
}

void setUniforms(const Program& p) {
  const Matrix& modelview = modelviewTop();
  const Matrix mvp = multiply(projectionTop(), modelview);
  glUniformMatrix4fv(p.mvp, 1, GL_FALSE, mvp.m);
  if (p.color >= 0) {
    float clamped[4];
    for (int c = 0; c < 4; ++c)
      clamped[c] = constantColor[c] < 0.0f ? 0.0f : constantColor[c] > 1.0f ? 1.0f : constantColor[c];
    glUniform4fv(p.color, 1, clamped);
  }
  if (p.modelview >= 0) glUniformMatrix4fv(p.modelview, 1, GL_FALSE, modelview.m);
  if (p.normalMatrix >= 0) {
    // The inverse transpose of the upper 3 x 3: its cofactors over the determinant.
    const float* m = modelview.m;
    auto at = [&](int row, int column) { return m[column * 4 + row]; };
    float cofactor[9];
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) {
        const int r0 = (row + 1) % 3, r1 = (row + 2) % 3, c0 = (column + 1) % 3, c1 = (column + 2) % 3;
        cofactor[column * 3 + row] = at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0);
      }
    const float determinant = at(0, 0) * cofactor[0] + at(0, 1) * cofactor[3] + at(0, 2) * cofactor[6];
    const float scale = determinant != 0.0f ? 1.0f / determinant : 0.0f;
    for (float& value : cofactor) value *= scale;
    glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, cofactor);
  }
  for (int u = 0; u < unitCount; ++u) {
    if (!p.key.units[u].mode) continue;
    const Matrix& texture = textureTop(u);
    // Coordinates are divided by q per vertex (see the vertex shader): exact only while the
    // matrix keeps q at 1, as every matrix VORN builds from scales, turns and shifts does.
    if (texture.m[3] != 0.0f || texture.m[7] != 0.0f || texture.m[11] != 0.0f ||
        texture.m[15] != 1.0f)
      unsupportedCall("drawing", "with a projective texture matrix");
    glUniformMatrix4fv(p.textureMatrix[u], 1, GL_FALSE, texture.m);
    if (p.planeS[u] >= 0) glUniform4fv(p.planeS[u], 1, state.units[u].objectPlaneS);
    if (p.planeT[u] >= 0) glUniform4fv(p.planeT[u], 1, state.units[u].objectPlaneT);
    float size[2];
    if (p.textureSize[u] >= 0 && textureLinearSize(state.units[u].binding, size))
      glUniform2f(p.textureSize[u], size[0], size[1]);
  }
  if (p.fogColor >= 0) {
    glUniform4fv(p.fogColor, 1, state.fogColor);
    const float range = state.fogEnd - state.fogStart;
    glUniform2f(p.fogRange, state.fogEnd, range != 0.0f ? 1.0f / range : 0.0f);
  }
  if (p.alphaReference >= 0) glUniform1f(p.alphaReference, state.alphaReference);
}

void shadersShutdown() {
  for (auto& entry : programs) glDeleteProgram(entry.second.program);
  programs.clear();
}

uint64_t& counterPrograms() { return programCount; }

}  // namespace fixedgl
