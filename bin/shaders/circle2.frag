#version 150
// "To circle", the other way round: the disc inscribed in the picture is unrolled into the whole
// frame (columns become angles around the centre, rows the distance from it), mixed in by `amount`
// (0 leaves the picture as it is, 1 is fully unrolled). WIDTH and HEIGHT are the picture's size (0
// means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform float amount;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const float TWO_PI = 6.28318530718;

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    float k = isnan(amount) ? 0.0 : clamp(amount, 0.0, 1.0);
    vec2 src = tc;
    if (k > 0.0) {
        vec2 centre = 0.5 * size;
        float radius = 0.5 * min(size.x, size.y);
        float a = (tc.x / size.x - 0.5) * TWO_PI;
        float r = (1.0 - tc.y / size.y) * radius;
        src = mix(tc, centre + r * vec2(cos(a), sin(a)), k);
    }
    fragColor = texture(tex0, src) * colorVarying * globalColor;
}
