#version 150
// Typhoon: the picture is twisted around the centre by a slow noise field, most strongly near the
// middle, like a storm seen from above. intensity (signed: the sense of the twist) sets the strength
// (0 leaves the picture as it is), freq the size of the noise's swirls, evolution moves through the
// noise over time. WIDTH and HEIGHT are the picture's size (0 means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform float intensity;
uniform float freq;
uniform float evolution;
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

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    float k = isnan(intensity) ? 0.0 : clamp(intensity, -8.0, 8.0);
    if (k != 0.0) {
        float evo = isnan(evolution) ? 0.0 : mod(evolution, 251.0);
        float f = 0.5 + 4.0 * clamp(isnan(freq) ? 0.0 : freq, 0.0, 4.0);
        vec2 centre = 0.5 * size;
        vec2 p = tc - centre;
        float radius = 0.5 * length(size);
        float r = length(p) / radius;
        float n = valueNoise3(vec3(tc / min(size.x, size.y) * f, evo)) * 2.0 - 1.0;
        float twist = k * (1.0 - smoothstep(0.0, 1.0, r)) * 3.0 * (1.0 + 0.3 * n);
        float cs = cos(twist), sn = sin(twist);
        tc = centre + vec2(p.x * cs - p.y * sn, p.x * sn + p.y * cs);
    }
    fragColor = texture(tex0, tc) * colorVarying * globalColor;
}
