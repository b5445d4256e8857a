#version 150
// Two roles. Effect chain ("to circle"): the picture is bent into a disc: its columns run around the
// centre (out over one half and back over the other) and its rows from the rim inward, mixed in by
// `amount` (0 leaves the geometry as it is, 1 is the full disc; outside the disc is transparent).
// Cinema tunnel: amount stays 0 and `alpha` fades the planes. The output alpha is always multiplied
// by `alpha` (the chain sets it to 1).
// WIDTH and HEIGHT are the picture's size (0 means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform float amount;
uniform float alpha;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const float TWO_PI = 6.28318530718;

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    float k = isnan(amount) ? 0.0 : clamp(amount, 0.0, 1.0);
    vec4 c;
    if (k == 0.0) {
        c = texture(tex0, tc);
    } else {
        vec2 centre = 0.5 * size;
        vec2 p = tc - centre;
        float radius = 0.5 * min(size.x, size.y);
        float r = length(p) / radius;
        // the columns run out and back around the disc, so the picture meets itself without a seam
        float a = abs(atan(p.y, p.x)) / (0.5 * TWO_PI);
        vec2 polar = vec2(a * size.x, (1.0 - r) * size.y);
        vec2 src = mix(tc, polar, k);
        c = texture(tex0, src);
        // outside the disc the picture fades out as the warp takes hold
        c *= 1.0 - k * smoothstep(1.0, 1.0 + 2.0 / radius, r);
    }
    c *= colorVarying;
    c.a *= isnan(alpha) ? 0.0 : clamp(alpha, 0.0, 1.0);
    fragColor = c * globalColor;
}
