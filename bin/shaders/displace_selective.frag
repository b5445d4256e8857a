#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// Glitch bands from the per-column profile `displace` (values in [-1, 1), runs of equal values; a
// one-row table of floats, entry k at texel (k, 0), at most 4096 entries: later rows and columns
// reuse the last).
// vertical 0: rows slide sideways, row y by displace[y] x intensity pixels; vertical 1: columns
// slide up or down, column x by displace[x] x intensity. Samples wrap around the picture.
// An all-zero profile (or intensity 0) leaves the picture unchanged. Only pixels whose
// brightness passes `selective` move.
uniform float selective;
uniform int WIDTH;
uniform int HEIGHT;
uniform float vertical;
uniform float intensity;
uniform sampler2DRect displace;

// Weight of the effect at a colour: everywhere while selective is 0; for selective > 0 only where the
// brightness is above it, for selective < 0 only where it is below -selective.
float selection(vec3 c) {
    if (selective == 0.0) return 1.0;
    float l = dot(c, vec3(0.299, 0.587, 0.114));
    float t = abs(selective);
    float w = smoothstep(t - 0.05, t + 0.05, l);
    return selective > 0.0 ? w : 1.0 - w;
}

float entry(float i) {
    float last = float(textureSize(displace).x - 1);
    return texelFetch(displace, ivec2(int(clamp(floor(i), 0.0, last)), 0)).r;
}

void main() {
    vec2 size = vec2(float(WIDTH), float(HEIGHT));
    if (size.x < 1.0 || size.y < 1.0) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    vec4 original = texture(tex0, tc);
    vec2 q = tc;
    if (vertical > 0.5) q.y += entry(tc.x) * intensity;
    else q.x += entry(tc.y) * intensity;
    q = mod(q, size);
    vec4 moved = texture(tex0, q);
    fragColor = mix(original, moved, selection(moved.rgb)) * globalColor;
}
