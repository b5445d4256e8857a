#version 150
// Positions through the kit's matrix, texture coordinates in pixels. The colour steps of the
// fragment stage depend on the uniforms alone, so they are folded here, once per vertex, into one
// matrix and one offset: the fragment stage then does one multiply-add per texel.
uniform mat4 modelViewProjectionMatrix;
uniform float saturation;
uniform float hue;
uniform float _floor;
uniform float value;
in vec4 position;
in vec2 texcoord;
in vec4 color;
out vec2 texCoordVarying;
out vec4 colorVarying;
flat out mat3 colourMatrix;
flat out vec3 colourOffset;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

void main() {
    texCoordVarying = texcoord;
    colorVarying = color;
    gl_Position = modelViewProjectionMatrix * position;

    // saturation: mix(luma, rgb, s); exactly the identity at s = 1
    float s = isnan(saturation) ? 1.0 : clamp(saturation, -10.0, 10.0);
    mat3 sat = mat3(1.0);
    if (s != 1.0) sat = s * mat3(1.0) + (1.0 - s) * mat3(vec3(kLuma.x), vec3(kLuma.y), vec3(kLuma.z));
    // hue: a turn of the chroma plane of YIQ by a fraction of a full turn
    mat3 turn = mat3(1.0);
    if (hue != 0.0 && !isnan(hue) && !isinf(hue)) {
        float angle = fract(hue) * 6.28318530718;
        mat3 toYiq = mat3(0.299, 0.596, 0.211, 0.587, -0.274, -0.523, 0.114, -0.322, 0.312);
        mat3 toRgb = mat3(1.0, 1.0, 1.0, 0.956, -0.272, -1.106, 0.621, -0.647, 1.703);
        float cs = cos(angle), sn = sin(angle);
        mat3 rot = mat3(1.0, 0.0, 0.0, 0.0, cs, sn, 0.0, -sn, cs);
        turn = toRgb * rot * toYiq;
    }
    // black floor: f + rgb (1 - f); brightness: times v
    float f = (_floor != 0.0 && !isnan(_floor)) ? clamp(_floor, -1.0, 1.0) : 0.0;
    float v = (value != 1.0 && !isnan(value)) ? clamp(value, -10.0, 10.0) : 1.0;
    colourMatrix = (v * (1.0 - f)) * (turn * sat);
    colourOffset = vec3(v * f);
}
