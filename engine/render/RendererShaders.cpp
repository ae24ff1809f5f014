#include "engine/render/RendererShaders.h"

#include <cstring>

namespace qv::render_shaders {
namespace {

// Lighting per vertex (exact for the flat faces the game's meshes are made of, and far cheaper on
// software drivers), already multiplied by the vertex colour; shadows and fog per pixel. SHADOWS and
// TEXTURED are compile-time switches: a software driver runs both sides of a branch, so a mesh that
// neither receives shadows nor has a texture must not carry their code.
const char* kLitVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uNormalBias;
uniform vec4 uColor;
uniform float uUnlit;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
out vec3 vWorld;
out vec3 vAmbient; // colour under the sky's and the ground's light
out vec3 vDirect;  // colour under the sun where it is not shadowed; 0 facing away
#ifdef TEXTURED
out vec2 vUv;
#endif
#ifdef SHADOWS
out vec3 vShadow;
#endif
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vec3 n = normalize(uNormalMat * aNormal);
    vWorld = w.xyz;
    vec3 color = aColor.rgb * uColor.rgb;
    if (uUnlit > 0.5) {
        vAmbient = color;
        vDirect = vec3(0.0);
    } else {
        vAmbient = color * mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5);
        vDirect = color * uLightColor * max(dot(n, uToLight), 0.0);
    }
#ifdef TEXTURED
    vUv = aUv;
#endif
#ifdef SHADOWS
    // Offsetting along the normal keeps lit faces from shadowing themselves (acne).
    vec4 s = uLightViewProj * vec4(w.xyz + n * uNormalBias, 1.0);
    vShadow = s.xyz * 0.5 + 0.5;
#endif
    gl_Position = uViewProj * w;
}
)";

const char* kLitFs = R"(
in vec3 vWorld;
in vec3 vAmbient;
in vec3 vDirect;
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTex;
#endif
#ifdef SHADOWS
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength;
uniform float uShadowTexel;
uniform float uShadowRange;
#endif
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec3 uFog; // start, 1 / (end - start), on
layout(location = 0) out vec4 oColor;
void main() {
    float dist = length(vWorld - uCamPos);
    float lit = 1.0;
#ifdef SHADOWS
    if (vDirect.r + vDirect.g + vDirect.b > 0.0 && dist < uShadowRange) {
#ifdef SOFT_SHADOWS
        float t = uShadowTexel * 0.75;
        float s = texture(uShadowMap, vec3(vShadow.xy + vec2(-t, -t), vShadow.z));
        s += texture(uShadowMap, vec3(vShadow.xy + vec2(t, -t), vShadow.z));
        s += texture(uShadowMap, vec3(vShadow.xy + vec2(-t, t), vShadow.z));
        s += texture(uShadowMap, vec3(vShadow.xy + vec2(t, t), vShadow.z));
        s *= 0.25;
#else
        // One filtered compare already blends the four nearest texels.
        float s = texture(uShadowMap, vShadow);
#endif
        // Fade out over the last tenth of the range so the edge does not pop.
        float fade = clamp((uShadowRange - dist) / (0.1 * uShadowRange), 0.0, 1.0);
        lit = 1.0 - (1.0 - s) * uShadowStrength * fade;
    }
#endif
    vec3 c = vAmbient + vDirect * lit;
#ifdef TEXTURED
    c *= texture(uTex, vUv).rgb;
#endif
    float f = clamp((dist - uFog.x) * uFog.y, 0.0, 1.0) * uFog.z;
    oColor = vec4(mix(c, uFogColor, f), 1.0);
}
)";

// Reads only the position, at the same location 0 as the lit program, so DrawVisible can use one
// vertex array for both passes. The position goes in without the normal offset: the lit vertex
// shader applies that on its side of the compare, and adding it here as well would cancel the gap
// it opens.
const char* kDepthVs = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (uModel * vec4(aPos, 1.0)); }
)";

// Empty because the depth value comes from gl_Position through the rasteriser and there is no
// colour to write. The stage still has to exist, since GL ES does not link a program without a
// fragment shader.
const char* kDepthFs = R"(
void main() {}
)";

// A triangle covering the screen, from the vertex index alone (no vertex buffer).
const char* kFullscreenVs = R"(
out vec2 vUv;
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    vNdc = p * 2.0 - 1.0;
    gl_Position = vec4(vNdc, 1.0, 1.0);
}
)";

// The far-plane point of each corner, in homogeneous world coordinates, interpolates exactly across
// the screen; the fragment only divides and normalises.
const char* kSkyVs = R"(
uniform mat4 uInvViewProj;
out vec4 vFar;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vFar = uInvViewProj * vec4(p, 1.0, 1.0);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Colours the sky by the height of the view ray alone, d.y running from -1 straight down to 1
// straight up. The square root makes the colour leave the horizon quickly: at d.y = 0.25 it is
// already halfway to uTop. The sign test keeps its argument from going negative. With fog on, the
// horizon itself is pure fog colour, d.y = 0.15 is half fog, and from 0.3 up or down none is left.
const char* kSkyFs = R"(
in vec4 vFar;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uFogColor;
uniform float uFogOn;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 d = normalize(vFar.xyz / vFar.w - uCamPos);
    vec3 c = d.y >= 0.0 ? mix(uHorizon, uTop, sqrt(d.y)) : mix(uHorizon, uGround, sqrt(-d.y));
    // The far distance is all fog: blend the sky into it near the horizon.
    c = mix(c, uFogColor, uFogOn * (1.0 - smoothstep(0.0, 0.3, abs(d.y))));
    oColor = vec4(c, 1.0);
}
)";

// Positions arrive in world space, with no model matrix, and the tint is per vertex, so quads with
// different places and colours can share one draw. The attribute order differs from the lit
// layout: location 1 is the texture coordinate here, not the normal.
const char* kBillboardVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Without a texture the quad becomes a soft round dot. r is 0 in the centre, 1 at the middle of an
// edge and about 1.41 in a corner; alpha stays full up to 0.3, is halved at 0.65 and reaches 0 at
// 1, so the corners vanish. The cut at 0.004 is about one step of an 8-bit channel, and a
// discarded fragment writes neither colour nor depth.
const char* kBillboardFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform float uUseTex;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 c = vColor;
    if (uUseTex > 0.5) {
        c *= texture(uTex, vUv);
    } else {
        float r = length(vUv - 0.5) * 2.0;
        c.a *= 1.0 - smoothstep(0.3, 1.0, r);
    }
    if (c.a < 0.004)
        discard;
    oColor = c;
}
)";

// Screen-space ambient occlusion at a quarter of the 3D image's size: view positions from depth,
// normals from their derivatives, and eight samples on a disc whose pattern turns per pixel of a 2x2
// tile (the upsample's footprint evens it out). Writes the occlusion and, for the depth-aware
// upsample, the pixel's linear depth over the far distance in 16 bits (two 8-bit channels).
const char* kAoFs = R"(
in vec2 vUv;
uniform sampler2D uDepth;
uniform vec2 uNearFar;
uniform vec2 uTanHalf;  // tan of half the field of view: x, y
uniform float uRadius;  // metres
uniform float uIntensity;
uniform float uProjScale; // pixels of the AO target per metre at 1 m distance
uniform vec2 uTexel;
layout(location = 0) out vec4 oColor;
// Eight points on a golden-angle spiral, radius (i + 0.5) / 8.
const vec2 kSpiral[8] = vec2[8](vec2(0.0625, 0.0), vec2(-0.1383, 0.1267), vec2(0.0273, -0.3113),
                                vec2(0.2662, 0.3472), vec2(-0.5539, -0.0980), vec2(0.5801, -0.3690),
                                vec2(-0.2109, 0.7846), vec2(-0.4321, -0.8320));
float LinearDepth(float d) {
    float z = d * 2.0 - 1.0;
    return 2.0 * uNearFar.x * uNearFar.y / (uNearFar.y + uNearFar.x - z * (uNearFar.y - uNearFar.x));
}
vec3 ViewPos(vec2 uv) {
    float l = LinearDepth(texture(uDepth, uv).r);
    return vec3((uv * 2.0 - 1.0) * uTanHalf * l, -l);
}
void main() {
    float d0 = texture(uDepth, vUv).r;
    if (d0 >= 1.0) {
        oColor = vec4(1.0);
        return;
    }
    vec3 p = ViewPos(vUv);
    vec3 n = normalize(cross(dFdx(p), dFdy(p)));
    ivec2 px = ivec2(gl_FragCoord.xy) & 1;
    float angle = float(px.x * 2 + px.y) * 1.5708 + float(px.x) * 0.7854;
    // One turn per pixel; the spiral of sample offsets itself is fixed.
    mat2 turn = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));
    float r = clamp(uRadius * uProjScale / -p.z, 1.0, 20.0);
    float sum = 0.0;
    for (int i = 0; i < 8; ++i) {
        vec2 uv = vUv + turn * kSpiral[i] * r * uTexel;
        vec3 v = ViewPos(uv) - p;
        float vv = dot(v, v);
        float fall = max(0.0, 1.0 - vv / (uRadius * uRadius * 4.0));
        sum += max(0.0, dot(v, n) - 0.02 * -p.z) / (vv + 0.01) * fall;
    }
    float ao = max(0.0, 1.0 - uIntensity * sum * (1.0 / 8.0) * uRadius);
    float z = clamp(-p.z / uNearFar.y, 0.0, 1.0) * 255.0;
    oColor = vec4(ao, floor(z) / 255.0, fract(z), 1.0);
}
)";

// The occlusion brought up to twice its size: the four nearest occlusion texels, weighted
// bilinearly and by how close their depth lies to this pixel's, so occlusion does not bleed across
// a silhouette onto what lies behind or in front of it. With BLOOM the blurred glow rides along in
// the colour channels (occlusion in alpha), so the composite reads one texture for both.
const char* kAoUpFs = R"(
in vec2 vUv;
uniform sampler2D uAo;
uniform sampler2D uDepth;
#ifdef BLOOM
uniform sampler2D uBloom;
#endif
uniform vec2 uNearFar;
layout(location = 0) out vec4 oColor;
float LinearDepth(float d) {
    float z = d * 2.0 - 1.0;
    return 2.0 * uNearFar.x * uNearFar.y / (uNearFar.y + uNearFar.x - z * (uNearFar.y - uNearFar.x));
}
void main() {
    float z0 = LinearDepth(texture(uDepth, vUv).r) / uNearFar.y;
    ivec2 size = textureSize(uAo, 0);
    vec2 t = vUv * vec2(size) - 0.5;
    ivec2 i0 = ivec2(floor(t));
    vec2 f = t - floor(t);
    float sum = 0.0, weight = 0.0;
    for (int k = 0; k < 4; ++k) {
        ivec2 o = ivec2(k & 1, k >> 1);
        vec3 a = texelFetch(uAo, clamp(i0 + o, ivec2(0), size - 1), 0).rgb;
        float z = a.g + a.b / 255.0;
        vec2 b = mix(1.0 - f, f, vec2(o));
        float w = b.x * b.y / (0.002 + abs(z - z0) / max(z0, 0.0001));
        sum += a.r * w;
        weight += w;
    }
    float ao = weight > 0.0 ? sum / weight : 1.0;
#ifdef BLOOM
    oColor = vec4(texture(uBloom, vUv).rgb, ao);
#else
    oColor = vec4(ao, ao, ao, 1.0);
#endif
}
)";

// Downsamples with four bilinear taps (a 4x4 footprint); with a threshold keeps only bright parts.
const char* kDownFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec2 uSrcTexel;
uniform float uThreshold;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = texture(uSrc, vUv + uSrcTexel * vec2(-1.0, -1.0)).rgb;
    c += texture(uSrc, vUv + uSrcTexel * vec2(1.0, -1.0)).rgb;
    c += texture(uSrc, vUv + uSrcTexel * vec2(-1.0, 1.0)).rgb;
    c += texture(uSrc, vUv + uSrcTexel * vec2(1.0, 1.0)).rgb;
    c *= 0.25;
    if (uThreshold > 0.0) {
        float b = max(max(c.r, c.g), c.b);
        c *= max(b - uThreshold, 0.0) / max(b, 0.0001);
    }
    oColor = vec4(c, 1.0);
}
)";

// Nine-tap Gaussian in five fetches (bilinear taps between texel pairs).
const char* kBlurFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec2 uStep;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = texture(uSrc, vUv).rgb * 0.2270270;
    c += texture(uSrc, vUv + uStep * 1.3846154).rgb * 0.3162162;
    c += texture(uSrc, vUv - uStep * 1.3846154).rgb * 0.3162162;
    c += texture(uSrc, vUv + uStep * 3.2307692).rgb * 0.0702703;
    c += texture(uSrc, vUv - uStep * 3.2307692).rgb * 0.0702703;
    oColor = vec4(c, 1.0);
}
)";

// Every effect is a compile-time switch, so a frame pays only for the effects that are on.
const char* kCompositeFs = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uDepth;
uniform sampler2D uBloom;
uniform sampler2D uAo;
uniform sampler2D uBlurred;
uniform float uBloomIntensity;
uniform vec2 uAoTexel;
uniform vec2 uVignette;   // intensity, smoothness
uniform vec3 uDof;        // focus distance, focus range, unused
uniform vec2 uNearFar;
uniform mat4 uReproject;  // this frame's clip space to the last frame's
uniform float uMotionBlur;
layout(location = 0) out vec4 oColor;
float LinearDepth(float d) {
    float z = d * 2.0 - 1.0;
    return 2.0 * uNearFar.x * uNearFar.y / (uNearFar.y + uNearFar.x - z * (uNearFar.y - uNearFar.x));
}
void main() {
    vec3 c = texture(uScene, vUv).rgb;
#if defined(MOTION_BLUR) || defined(DEPTH_OF_FIELD)
    float d = texture(uDepth, vUv).r;
#endif
#ifdef MOTION_BLUR
    vec4 prev = uReproject * vec4(vUv * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    vec2 vel = (vUv - (prev.xy / prev.w * 0.5 + 0.5)) * uMotionBlur;
    c += texture(uScene, vUv - vel * 0.333).rgb;
    c += texture(uScene, vUv - vel * 0.666).rgb;
    c += texture(uScene, vUv - vel).rgb;
    c *= 0.25;
#endif
#ifdef DEPTH_OF_FIELD
    float coc = clamp(abs(LinearDepth(d) - uDof.x) / max(uDof.y, 0.001), 0.0, 1.0);
    c = mix(c, texture(uBlurred, vUv).rgb, coc);
#endif
#if defined(AMBIENT_OCCLUSION) && defined(BLOOM)
    vec4 glowAndAo = texture(uAo, vUv); // one fetch: the occlusion's upsample carries the glow
    c = c * glowAndAo.a + glowAndAo.rgb * uBloomIntensity;
#elif defined(AMBIENT_OCCLUSION)
    c *= texture(uAo, vUv).r;
#elif defined(BLOOM)
    c += texture(uBloom, vUv).rgb * uBloomIntensity;
#endif
#ifdef VIGNETTE
    float r = length((vUv - 0.5) * vec2(1.0, 0.8)) * 1.4142;
    c *= 1.0 - uVignette.x * smoothstep(1.0 - uVignette.y - 0.3, 1.0, r);
#endif
    oColor = vec4(c, 1.0);
}
)";

// Scales the finished 3D image onto the window (a draw is much cheaper than a scaled blit on
// software drivers).
const char* kCopyFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(texture(uSrc, vUv).rgb, 1.0); }
)";

// Takes positions with the origin at the top left and y pointing down, in the same units as
// uScreen, and flips y for clip space. On a 1920 by 1080 screen (0, 0) becomes (-1, 1) and (960,
// 270) becomes (0, 0.5). Both parts of uScreen must be non-zero.
const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// PLAIN: a command without a texture (panels, backdrops) skips the fetch of the white texel.
// COVERAGE: a one-channel texture (the glyph atlas) gives the alpha of the quad's colour.
const char* kUiFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
layout(location = 0) out vec4 oColor;
void main() {
#if defined(PLAIN)
    oColor = vColor;
#elif defined(COVERAGE)
    oColor = vec4(vColor.rgb, vColor.a * texture(uTex, vUv).r);
#else
    oColor = texture(uTex, vUv) * vColor;
#endif
}
)";

} // namespace

Source Get(const char* name) {
    struct Entry {
        const char* name;
        Source source;
    };
    static const Entry kEntries[] = {
        {"lit", {kLitVs, kLitFs}},
        {"depth", {kDepthVs, kDepthFs}},
        {"sky", {kSkyVs, kSkyFs}},
        {"billboard", {kBillboardVs, kBillboardFs}},
        {"ao", {kFullscreenVs, kAoFs}},
        {"ao up", {kFullscreenVs, kAoUpFs}},
        {"down", {kFullscreenVs, kDownFs}},
        {"blur", {kFullscreenVs, kBlurFs}},
        {"composite", {kFullscreenVs, kCompositeFs}},
        {"copy", {kFullscreenVs, kCopyFs}},
        {"ui", {kUiVs, kUiFs}},
    };
    for (const Entry& e : kEntries)
        if (std::strcmp(e.name, name) == 0)
            return e.source;
    return {nullptr, nullptr};
}

} // namespace qv::render_shaders
