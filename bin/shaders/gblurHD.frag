#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// One-direction gaussian blur: `resolution` taps on each side (at most 64), `blurDistance` x 2
// pixels apart. originalMix weighs the centre tap more (1 doubles it; the picture still blurs),
// brightness scales the result, tiltShift keeps a band around the middle row sharp. WIDTH and
// HEIGHT are the render size (0 means the texture's own).
uniform float vertical;
uniform int resolution;
uniform float blurDistance;
uniform float originalMix;
uniform float brightness;
uniform float tiltShift;
uniform float WIDTH;
uniform float HEIGHT;

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (size.x < 1.0 || size.y < 1.0) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    vec2 dir = vertical > 0.5 ? vec2(0.0, 1.0) : vec2(1.0, 0.0);
    float spread = 1.0;
    float tilt = clamp(tiltShift, 0.0, 1.0);
    if (tilt > 0.0) spread = mix(1.0, clamp(abs(tc.y / size.y - 0.5) * 2.0, 0.0, 1.0), tilt);
    float stepPx = blurDistance * 2.0 * spread;

    int n = clamp(resolution, 0, 64);
    float sigma = max(float(n) * 0.5, 0.5);
    float centre = 1.0 + clamp(originalMix, 0.0, 4.0);
    vec4 sum = texture(tex0, tc) * centre;
    float total = centre;
    for (int i = 1; i <= 64; ++i) {
        if (i > n) break;
        float w = exp(-0.5 * float(i * i) / (sigma * sigma));
        vec2 d = dir * float(i) * stepPx;
        sum += (texture(tex0, tc + d) + texture(tex0, tc - d)) * w;
        total += 2.0 * w;
    }
    vec4 c = sum / total;
    c.rgb *= brightness;
    fragColor = c * globalColor;
}
