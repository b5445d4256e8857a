#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// Tiles: the picture repeated nb x 7 + 1 times (rounded up) along each axis, at most 64; a negative
// nb mirrors every other tile. WIDTH/HEIGHT is the picture, SRC_WIDTH/SRC_HEIGHT the render size
// the repeat is laid out on. nb 0 leaves the picture unchanged.
uniform float WIDTH;
uniform float HEIGHT;
uniform float SRC_WIDTH;
uniform float SRC_HEIGHT;
uniform float nb;

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (size.x < 1.0 || size.y < 1.0) size = vec2(textureSize(tex0));
    vec2 grid = vec2(SRC_WIDTH, SRC_HEIGHT);
    if (grid.x < 1.0 || grid.y < 1.0) grid = size;
    vec2 tc = texCoordVarying;
    float n = clamp(ceil(abs(nb) * 7.0) + 1.0, 1.0, 64.0);
    if (abs(nb) == 0.0) n = 1.0;
    vec2 cell = grid / n;
    vec2 index = floor(tc / cell);
    vec2 inside = mod(tc, cell) * n;
    if (nb < 0.0) {
        vec2 odd = mod(index, 2.0);
        inside = mix(inside, grid - inside, odd);
    }
    vec2 q = clamp(inside * size / grid, vec2(0.0), size);
    fragColor = texture(tex0, q) * globalColor;
}
