#version 150
// Perturbation: the picture is pushed around by fractal noise. intensity (signed) sets how far, in
// fractions of half the frame's short side (0 leaves the picture as it is); freq sets the size of the noise (0 gives
// broad swells, 1 fine ripples); persistance (0..1) how much the finer octaves add; evolution moves
// through the noise over time and scale drifts it sideways. mode 0 pushes both ways, 1 only
// sideways, 2 only up and down, 3 turns the hues by the noise instead of moving anything. hueZ
// also turns the hues by the noise, by that fraction of the colour wheel, in every mode.
// WIDTH and HEIGHT are the picture's size (0 means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform float intensity;
uniform float evolution;
uniform float scale;
uniform float freq;
uniform float persistance;
uniform float hueZ;
uniform int mode;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

float hash13(vec3 p) {
    p = fract(p * 0.1031);
    p += dot(p, p.zyx + 31.32);
    return fract((p.x + p.y) * p.z);
}
// Smooth value noise in 0..1.
float valueNoise3(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    vec3 u = f * f * (3.0 - 2.0 * f);
    float n000 = hash13(i), n100 = hash13(i + vec3(1, 0, 0));
    float n010 = hash13(i + vec3(0, 1, 0)), n110 = hash13(i + vec3(1, 1, 0));
    float n001 = hash13(i + vec3(0, 0, 1)), n101 = hash13(i + vec3(1, 0, 1));
    float n011 = hash13(i + vec3(0, 1, 1)), n111 = hash13(i + vec3(1, 1, 1));
    return mix(mix(mix(n000, n100, u.x), mix(n010, n110, u.x), u.y),
               mix(mix(n001, n101, u.x), mix(n011, n111, u.x), u.y), u.z);
}

// Fractal sum of up to 6 octaves, each `persist` as strong as the one before; about -1..1.
float fbm(vec3 p, float persist) {
    float g = clamp(persist, 0.0, 1.0);
    float sum = 0.0, amp = 1.0, total = 0.0;
    for (int i = 0; i < 6; ++i) {
        sum += amp * (valueNoise3(p) * 2.0 - 1.0);
        total += amp;
        amp *= g;
        if (amp < 0.01) break;
        p = p * 2.03 + vec3(17.1, 9.7, 3.3);
    }
    return sum / total;
}

vec3 rgb2hsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 hsv2rgb(vec3 c) {
    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    float k = isnan(intensity) ? 0.0 : clamp(intensity, -4.0, 4.0);
    float hz = isnan(hueZ) ? 0.0 : clamp(hueZ, -4.0, 4.0);
    if (k == 0.0 && hz == 0.0) {
        fragColor = texture(tex0, tc) * colorVarying * globalColor;
        return;
    }
    // the clocks grow without bound: wrap them where the noise repeats anyway
    float evo = isnan(evolution) ? 0.0 : mod(evolution, 251.0);
    float drift = isnan(scale) ? 0.0 : mod(scale * 0.37, 251.0);
    float f = 1.5 + 30.0 * clamp(isnan(freq) ? 0.0 : freq, 0.0, 4.0);
    vec2 uv = tc / min(size.x, size.y);
    vec3 p = vec3(uv * f + vec2(drift, 0.0), evo);
    float nx = fbm(p, isnan(persistance) ? 0.0 : persistance);
    float ny = fbm(p + vec3(41.3, 17.9, 7.1), isnan(persistance) ? 0.0 : persistance);
    vec2 d = vec2(nx, ny) * k * 0.5 * min(size.x, size.y);
    if (mode == 1) d.y = 0.0;
    else if (mode == 2) d.x = 0.0;
    else if (mode == 3) d = vec2(0.0);
    vec4 c = texture(tex0, tc + d) * colorVarying;
    float turn = hz * nx + (mode == 3 ? k * nx : 0.0);
    if (turn != 0.0) {
        vec3 hsv = rgb2hsv(clamp(c.rgb, 0.0, 1.0));
        hsv.x = fract(hsv.x + turn);
        c.rgb = hsv2rgb(hsv);
    }
    fragColor = c * globalColor;
}
