#version 150
// Perlin noise laid over the picture: clouds of fractal noise that brighten and darken it.
// intensity (0..1 and beyond) sets their strength (0 leaves the picture as it is); freq the size of
// the clouds; persistance (0..1) how much the finer octaves add; evolution moves through the noise
// over time. mode 0 adds grey clouds, 1 multiplies the picture by them (dark holes), 2 adds coloured
// clouds whose hue starts at hueZ (a fraction of the colour wheel), 3 turns the hues of the picture
// by the clouds. WIDTH and HEIGHT are the picture's size (0 means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform float intensity;
uniform float evolution;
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
    vec4 c = texture(tex0, tc) * colorVarying;
    float k = isnan(intensity) ? 0.0 : clamp(intensity, -4.0, 4.0);
    if (k == 0.0) {
        fragColor = c * globalColor;
        return;
    }
    float evo = isnan(evolution) ? 0.0 : mod(evolution, 251.0);
    float f = 1.5 + 30.0 * clamp(isnan(freq) ? 0.0 : freq, 0.0, 4.0);
    vec3 p = vec3(tc / min(size.x, size.y) * f, evo);
    float n = fbm(p, isnan(persistance) ? 0.0 : persistance);  // -1..1
    vec3 rgb = c.rgb;
    float hz = isnan(hueZ) ? 0.0 : hueZ;
    if (mode == 1) {
        rgb *= clamp(1.0 - k * (0.5 - 0.5 * n) * 2.0, 0.0, 1.0);
    } else if (mode == 2) {
        vec3 cloud = hsv2rgb(vec3(fract(hz + 0.5 * n), 0.8, 1.0));
        rgb += cloud * k * max(n, 0.0) * 2.0;
    } else if (mode == 3) {
        vec3 hsv = rgb2hsv(clamp(rgb, 0.0, 1.0));
        hsv.x = fract(hsv.x + k * n + hz);
        rgb = hsv2rgb(hsv);
    } else {
        rgb += vec3(k * n);
    }
    fragColor = vec4(clamp(rgb, 0.0, 1.0), c.a) * globalColor;
}
