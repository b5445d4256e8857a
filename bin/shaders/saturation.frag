#version 150
// Saturation, hue turn, black floor and brightness. (saturation 1, hue 0, _floor 0, value 1) leaves
// the picture unchanged. hue is a fraction of a full turn of the colour wheel; _floor lifts the
// blacks toward that grey level; value multiplies the colours. The vertex stage folds the four into
// colourMatrix and colourOffset (the identity and 0 at those values).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float saturation;
uniform float hue;
uniform float _floor;
uniform float value;
in vec2 texCoordVarying;
in vec4 colorVarying;
flat in mat3 colourMatrix;
flat in vec3 colourOffset;
out vec4 fragColor;

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    vec3 rgb = colourMatrix * c.rgb + colourOffset;
    fragColor = vec4(clamp(rgb, 0.0, 1.0), c.a) * globalColor;
}
