#version 150
// Warp: the picture flows along slow interleaved waves, as if seen through moving water. intensity
// (signed) sets how far it flows, in fractions of the frame (0 leaves it as it is). remap above 0.5
// folds the samples that would leave the frame back into it (mirror), else they stop at the edge.
// WIDTH and HEIGHT are the picture's size (0 means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float intensity;
uniform float remap;
uniform float WIDTH;
uniform float HEIGHT;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const float TWO_PI = 6.28318530718;

vec2 fold(vec2 q, vec2 size) {
    vec2 m = mod(q, 2.0 * size);
    return mix(m, 2.0 * size - m, step(size, m));
}

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    float k = isnan(intensity) ? 0.0 : clamp(intensity, -4.0, 4.0);
    if (k != 0.0) {
        vec2 uv = tc / size;
        vec2 d = vec2(sin(TWO_PI * (2.0 * uv.y + 0.7 * sin(TWO_PI * uv.x))),
                      cos(TWO_PI * (2.0 * uv.x + 0.7 * sin(TWO_PI * uv.y * 1.5))));
        d += 0.5 * vec2(sin(TWO_PI * 5.0 * (uv.x + uv.y)), cos(TWO_PI * 4.0 * (uv.x - uv.y)));
        tc += d * k * 0.08 * min(size.x, size.y);
        if (remap > 0.5) tc = fold(tc, size);
    }
    fragColor = texture(tex0, tc) * colorVarying * globalColor;
}
