#version 150
// Keystone: the picture becomes a trapezium, its top edge narrowed by the fraction "trapeze" of the
// width (a negative amount widens the top instead, cropping it) about the vertical centre line,
// the bottom edge kept. Outside the trapezium the result is opaque black: the pass draws over an
// older frame, which must not show there.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float trapeze;
uniform float WIDTH;
uniform float HEIGHT;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec2 size = vec2(textureSize(tex0));
    if (WIDTH > 0.0 && HEIGHT > 0.0 && !isinf(WIDTH) && !isinf(HEIGHT)) size = vec2(WIDTH, HEIGHT);
    size = max(size, vec2(1.0));
    float k = (isnan(trapeze) || isinf(trapeze)) ? 0.0 : clamp(trapeze, -10.0, 1.0);
    // frame-buffer textures are stored bottom row first: v = 1 is the top of the picture as shown
    float v = clamp(texCoordVarying.y / size.y, 0.0, 1.0);
    float rowScale = 1.0 - k * v;
    vec4 c = vec4(0.0, 0.0, 0.0, 1.0);
    if (rowScale > 0.001) {
        float cx = 0.5 * size.x;
        float x = cx + (texCoordVarying.x - cx) / rowScale;
        if (x >= 0.0 && x <= size.x) c = texture(tex0, vec2(x, texCoordVarying.y)) * colorVarying;
    }
    fragColor = c * globalColor;
}
