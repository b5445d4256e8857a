#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// Edge contours (single-pixel kernel, for the folded picture): a Sobel gradient on brightness, scaled by intensity. white 0 keeps the
// picture's colours along the edges, white 1 draws them white; mix_ brings the picture back.
uniform float intensity;
uniform float mix_;
uniform float white;

float lum(vec2 q) {
    vec3 c = texture(tex0, q).rgb;
    return dot(c, vec3(0.299, 0.587, 0.114));
}

float gradientAt(vec2 tc, float d) {
    float tl = lum(tc + vec2(-d, d)), tm = lum(tc + vec2(0.0, d)), tr = lum(tc + vec2(d, d));
    float ml = lum(tc + vec2(-d, 0.0)), mr = lum(tc + vec2(d, 0.0));
    float bl = lum(tc + vec2(-d, -d)), bm = lum(tc + vec2(0.0, -d)), br = lum(tc + vec2(d, -d));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tm + tr) - (bl + 2.0 * bm + br);
    return length(vec2(gx, gy));
}

void main() {
    vec2 tc = texCoordVarying;
    vec4 c = texture(tex0, tc);
    float g = gradientAt(tc, 1.0);
    float e = clamp(g * intensity * 2.0, 0.0, 1.0);
    vec3 edge = mix(c.rgb * e, vec3(e), clamp(white, 0.0, 1.0));
    vec3 rgb = mix(edge, c.rgb, clamp(mix_, 0.0, 1.0));
    fragColor = vec4(rgb, c.a) * globalColor;
}
