#version 150
// Square mandala: the frame is folded into a grid of mirrored square tiles around the centre, so
// one corner of the picture repeats in a square pattern that drifts slowly with t. resolution (0..1)
// sets the number of tiles across the short side (1 plus 8 x resolution); 0 or less leaves the
// picture as it is. _border (0..1) darkens the seams between the tiles. WIDTH and HEIGHT are the
// picture's size (0 means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform float t;
uniform float resolution;
uniform float _border;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    if (!(resolution > 0.0)) {
        fragColor = texture(tex0, tc) * colorVarying * globalColor;
        return;
    }
    float tiles = 1.0 + floor(min(resolution, 8.0) * 8.0);
    float cell = min(size.x, size.y) / tiles;
    float drift = isnan(t) ? 0.0 : mod(t * 0.25, 2.0 * cell);
    vec2 p = abs(tc - 0.5 * size) + vec2(drift);
    vec2 m = mod(p, 2.0 * cell);
    vec2 q = mix(m, 2.0 * cell - m, step(cell, m));  // 0..cell, mirrored every other tile
    vec2 src = 0.5 * size - vec2(cell) + q;
    vec4 c = texture(tex0, src) * colorVarying;
    float b = isnan(_border) ? 0.0 : clamp(_border, 0.0, 1.0);
    if (b > 0.0) {
        vec2 edge = min(q, vec2(cell) - q);
        float seam = 1.0 - smoothstep(0.0, max(1.0, b * 0.15 * cell), min(edge.x, edge.y));
        c.rgb *= 1.0 - b * seam;
    }
    fragColor = c * globalColor;
}
