#version 150
// Border mask: the picture fades to black toward its border over a band "thresh" wide (a fraction
// of the half size), starting "minDistance" in from the edge. circleMode 1 makes the border an
// ellipse inscribed in WIDTH x HEIGHT; rectMode 1 makes a hard-edged frame instead of a soft one.
// "alpha" (0..1) sets how strongly the mask applies. thresh 0 leaves the picture unchanged.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float thresh;
uniform float alpha;
uniform int circleMode;
uniform int rectMode;
uniform float WIDTH;
uniform float HEIGHT;
uniform float minDistance;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    vec2 size = vec2(textureSize(tex0));
    if (WIDTH > 0.0 && HEIGHT > 0.0 && !isinf(WIDTH) && !isinf(HEIGHT)) size = vec2(WIDTH, HEIGHT);
    vec2 half_ = max(0.5 * size, vec2(1.0));
    vec2 q = abs(texCoordVarying - half_) / half_;  // 0 at the centre, 1 at the edges
    float inside;  // 1 at the centre, 0 on the border
    if (circleMode != 0)
        inside = 1.0 - length(q);
    else
        inside = 1.0 - max(q.x, q.y);
    float t = (isnan(thresh) || isinf(thresh)) ? 0.0 : clamp(thresh, 0.0, 1.0);
    float d0 = (isnan(minDistance) || isinf(minDistance)) ? 0.0 : clamp(minDistance, 0.0, 1.0);
    float m = 1.0;
    if (t > 0.0) {
        if (rectMode != 0)
            m = step(d0 + t, inside);
        else
            m = smoothstep(d0, d0 + t, inside);
    }
    float k = isnan(alpha) ? 1.0 : clamp(alpha, 0.0, 1.0);
    c.rgb *= mix(1.0, m, k);
    fragColor = c * globalColor;
}
