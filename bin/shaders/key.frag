#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// Chroma key: pixels whose hue lies near `hue` (0..1 around the wheel) and that carry some colour
// turn transparent, so what the destination held shows through.
uniform float hue;

vec3 rgb2hsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

void main() {
    vec4 c = texture(tex0, texCoordVarying);
    vec3 h = rgb2hsv(c.rgb);
    float d = abs(fract(h.x - fract(hue) + 0.5) - 0.5);
    float keyed = (1.0 - smoothstep(0.04, 0.08, d)) * smoothstep(0.15, 0.3, h.y) * smoothstep(0.05, 0.15, h.z);
    c.a *= 1.0 - keyed;
    fragColor = c * globalColor;
}
