#version 150
// Erosion for the feedback loop: every channel takes the smallest value of its neighbourhood, so
// bright shapes lose a pixel of their rim per pass. "fast" non-zero looks at the four direct
// neighbours only; 0 takes the full 3 x 3 square. Alpha is kept.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform int fast;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec2 p = texCoordVarying;
    vec4 centre = texture(tex0, p);
    vec3 m = centre.rgb;
    if (fast != 0) {
        m = min(m, texture(tex0, p + vec2(1.0, 0.0)).rgb);
        m = min(m, texture(tex0, p + vec2(-1.0, 0.0)).rgb);
        m = min(m, texture(tex0, p + vec2(0.0, 1.0)).rgb);
        m = min(m, texture(tex0, p + vec2(0.0, -1.0)).rgb);
    } else {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                m = min(m, texture(tex0, p + vec2(float(dx), float(dy))).rgb);
    }
    fragColor = vec4(m, centre.a) * colorVarying * globalColor;
}
