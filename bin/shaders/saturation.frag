#version 150
// Saturation, hue turn, black floor and brightness. (saturation 1, hue 0, _floor 0, value 1) leaves
// the picture unchanged. hue is a fraction of a full turn of the colour wheel; _floor lifts the
// blacks toward that grey level; value multiplies the colours.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float saturation;
uniform float hue;
uniform float _floor;
uniform float value;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    vec3 rgb = c.rgb;
    float s = isnan(saturation) ? 1.0 : clamp(saturation, -10.0, 10.0);
    if (s != 1.0) rgb = mix(vec3(dot(rgb, kLuma)), rgb, s);
    if (hue != 0.0 && !isnan(hue) && !isinf(hue)) {
        // turn the chroma plane of YIQ
        float angle = fract(hue) * 6.28318530718;
        mat3 toYiq = mat3(0.299, 0.596, 0.211, 0.587, -0.274, -0.523, 0.114, -0.322, 0.312);
        mat3 toRgb = mat3(1.0, 1.0, 1.0, 0.956, -0.272, -1.106, 0.621, -0.647, 1.703);
        vec3 yiq = toYiq * rgb;
        float cs = cos(angle), sn = sin(angle);
        yiq.yz = vec2(yiq.y * cs - yiq.z * sn, yiq.y * sn + yiq.z * cs);
        rgb = toRgb * yiq;
    }
    if (_floor != 0.0 && !isnan(_floor)) {
        float f = clamp(_floor, -1.0, 1.0);
        rgb = f + rgb * (1.0 - f);
    }
    if (value != 1.0) rgb *= isnan(value) ? 1.0 : clamp(value, -10.0, 10.0);
    fragColor = vec4(clamp(rgb, 0.0, 1.0), c.a) * globalColor;
}
