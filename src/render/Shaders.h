/*
 * Holds the GLSL for shadow depth, surfaces, sky and overlays as vertex and fragment pairs whose
 * out and in names must match. The shadow pair has to run before the surface pair, with the same
 * uLightViewProj and instance matrices, because SurfaceFragment compares its own light-space depth
 * with the stored one. Attribute locations mean the same in each vertex shader that uses them, so
 * one vertex layout can serve several. The sky needs no attributes: it derives its corners from
 * gl_VertexID and sits at the far plane.
 */
#pragma once
// The renderer's shader bodies, GLES 3.0 source without the #version line (see gl::GlslHeader).

namespace tb::shaders {

// Lit and unlit surfaces, instanced: per instance a model matrix (locations 4-7) and a colour (8).
inline constexpr const char* SurfaceVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec4 uTexST;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec4 vShadowPos;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  vWorldPos = world.xyz;
  // Scale each column back out so that stretched objects keep true normals.
  mat3 m = mat3(model);
  vec3 s = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
  vNormal = m * (aNormal / max(s, vec3(1e-8)));
  vUV = aUV * uTexST.xy + uTexST.zw;
  vColor = aColor * iColor;
  vShadowPos = uLightViewProj * world;
  gl_Position = uViewProj * world;
}
)";

// Points outside the shadow map count as lit. The depth bias grows from one to four times
// uShadowBias as the light turns edge-on, and nine comparisons are averaged: three blocked ones
// give 0.67, which a strength of 0.5 softens to 0.83. Back faces flip their normal so both sides
// of a surface are lit. Linear fog with start 12 and end 90 leaves half the colour at distance 51,
// since (90 - 51) / 78 is 0.5. Emission is added before the fog, so fog hides it too; alpha is not
// fogged.
inline constexpr const char* SurfaceFragment = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec4 vShadowPos;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform int uHasTexture;
uniform int uLit;
uniform int uShadows;
uniform float uShadowStrength;
uniform float uShadowBias;
uniform vec2 uShadowTexel;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uCameraPos;
uniform float uSmoothness;
uniform vec3 uEmission;
uniform int uFogMode;
uniform vec3 uFogParams;
uniform vec3 uFogColor;
layout(location = 0) out vec4 oColor;

float Shadow(vec3 n, vec3 l) {
  vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
  float slope = 1.0 - clamp(dot(n, l), 0.0, 1.0);
  float z = p.z - uShadowBias * (1.0 + 3.0 * slope);
  float sum = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      sum += texture(uShadowMap, vec3(p.xy + vec2(float(x), float(y)) * uShadowTexel, z));
    }
  }
  return sum / 9.0;
}

float Visibility(float d) {
  if (uFogMode == 1) return clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
  if (uFogMode == 2) return clamp(exp(-uFogParams.z * d), 0.0, 1.0);
  if (uFogMode == 3) { float k = uFogParams.z * d; return clamp(exp(-k * k), 0.0, 1.0); }
  return 1.0;
}

void main() {
  vec4 base = vColor;
  if (uHasTexture == 1) base *= texture(uTexture, vUV);
  vec3 color = base.rgb;
  if (uLit == 1) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -uLightDir;
    float ndl = max(dot(n, l), 0.0);
    float shadow = 1.0;
    if (uShadows == 1 && ndl > 0.0) shadow = mix(1.0, Shadow(n, l), uShadowStrength);
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 v = normalize(uCameraPos - vWorldPos);
    vec3 h = normalize(l + v);
    float gloss = mix(8.0, 96.0, uSmoothness);
    float highlight = ndl > 0.0 ? pow(max(dot(n, h), 0.0), gloss) * uSmoothness * 0.5 : 0.0;
    color = base.rgb * (ambient + uLightColor * (ndl * shadow)) + uLightColor * (highlight * shadow);
  }
  color += uEmission;
  color = mix(uFogColor, color, Visibility(length(uCameraPos - vWorldPos)));
  oColor = vec4(color, base.a);
}
)";

// Depth only, for the shadow map.
inline constexpr const char* ShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
uniform mat4 uLightViewProj;
void main() {
  gl_Position = uLightViewProj * (mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0));
}
)";

// The shadow map needs only the depth that comes from gl_Position, so the colour is a constant.
inline constexpr const char* ShadowFragment = R"(
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(1.0); }
)";

// Text and UI quads: tinted, optionally textured; a font atlas gives coverage in its alpha.
inline constexpr const char* OverlayVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUV;
out vec4 vColor;
void main() {
  vUV = aUV;
  vColor = aColor;
  gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

// With uCoverage 1 the texture's colour is ignored and only its alpha scales the tint: tint alpha
// 0.8 with coverage 0.5 gives 0.4. Otherwise all four channels multiply. Fully transparent pixels
// are discarded, so they write neither colour nor depth.
inline constexpr const char* OverlayFragment = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uHasTexture;
uniform int uCoverage;
layout(location = 0) out vec4 oColor;
void main() {
  vec4 c = vColor;
  if (uHasTexture == 1) {
    vec4 t = texture(uTexture, vUV);
    c = uCoverage == 1 ? vec4(c.rgb, c.a * t.a) : c * t;
  }
  if (c.a <= 0.0) discard;
  oColor = c;
}
)";

// The sky behind the scene: one triangle over the whole target, coloured by how far up each
// pixel looks (the view ray is rebuilt from the inverse view-projection).
inline constexpr const char* SkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Each pixel is unprojected at the near and far planes, and both points need their divide by w
// before the subtraction gives a world direction. Directions below the horizon clamp to 0 and take
// the horizon colour. The square root makes the gradient climb fast near the horizon: a height of
// 0.25 is already halfway to the top colour.
inline constexpr const char* SkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
layout(location = 0) out vec4 oColor;
void main() {
  vec4 nearPoint = uInvViewProj * vec4(vNdc, -1.0, 1.0);
  vec4 farPoint = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w);
  float up = clamp(dir.y, 0.0, 1.0);
  oColor = vec4(mix(uSkyHorizon, uSkyTop, sqrt(up)), 1.0);
}
)";

}  // namespace tb::shaders
