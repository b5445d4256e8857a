#version 150
// Mosaic: cells of xresolution x yresolution pixels, each filled with the colour of its middle pixel.
// A resolution of 0 or 1 on an axis leaves that axis as it is (at most 4096 pixels per cell).
// WIDTH and HEIGHT are the picture's size (0 means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform int xresolution;
uniform int yresolution;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    float cx = float(clamp(xresolution, 0, 4096));
    float cy = float(clamp(yresolution, 0, 4096));
    // the middle pixel of the cell (its centre, so that nothing is mixed in)
    if (cx > 1.0) tc.x = min(floor(tc.x / cx) * cx + floor(cx * 0.5) + 0.5, size.x - 0.5);
    if (cy > 1.0) tc.y = min(floor(tc.y / cy) * cy + floor(cy * 0.5) + 0.5, size.y - 0.5);
    fragColor = texture(tex0, tc) * colorVarying * globalColor;
}
