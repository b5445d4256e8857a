#version 150
// White and black point: the tones between blackPoint and whitePoint are stretched over the whole
// range (below the black point is black, above the white point white). (whitePoint 1, blackPoint 0)
// leaves the picture unchanged, and so does any pair whose white point is not above the black point.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float whitePoint;
uniform float blackPoint;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    vec3 rgb = c.rgb;
    float w = whitePoint, b = blackPoint;
    if (w > b + 0.001 && !(w == 1.0 && b == 0.0) && !isinf(w) && !isinf(b))
        rgb = clamp((rgb - b) / (w - b), 0.0, 1.0);
    fragColor = vec4(rgb, c.a) * globalColor;
}
