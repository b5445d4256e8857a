#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// Film grain: intensity above 0 adds grey grain, below 0 coloured grain of the same strength;
// seed (the frame number) changes the pattern every frame.
uniform float intensity;
uniform float seed;

float hash(vec2 p) {
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

void main() {
    vec2 tc = texCoordVarying;
    vec4 c = texture(tex0, tc);
    float s = mod(seed, 997.0);
    vec2 p = tc + vec2(s * 17.13, s * 5.71);
    vec3 n;
    if (intensity >= 0.0) n = vec3(hash(p) - 0.5);
    else n = vec3(hash(p), hash(p + 31.7), hash(p + 73.1)) - 0.5;
    vec3 rgb = clamp(c.rgb + abs(intensity) * n, 0.0, 1.0);
    fragColor = vec4(rgb, c.a) * globalColor;
}
