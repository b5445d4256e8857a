#version 150
// To line: the picture is drawn out along a line through the centre, so every point takes the colour
// of its foot on that line and the frame fills with streaks across it. da turns the line (0..1 is a
// half turn: 0 horizontal, 0.5 vertical), dx moves it across the frame (in fractions of the frame),
// intensity (0..1) mixes the streaks in (0 leaves the picture as it is). WIDTH and HEIGHT are the
// picture's size (0 means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform float da;
uniform float dx;
uniform float intensity;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const float PI = 3.14159265358979;

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    float k = isnan(intensity) ? 0.0 : clamp(intensity, 0.0, 1.0);
    if (k > 0.0) {
        float a = (isnan(da) ? 0.0 : mod(da, 2.0)) * PI;
        vec2 dir = vec2(cos(a), sin(a));
        vec2 normal = vec2(-dir.y, dir.x);
        float shift = isnan(dx) ? 0.0 : clamp(dx, -2.0, 2.0);
        vec2 origin = 0.5 * size + normal * shift * 0.5 * min(size.x, size.y);
        vec2 foot = origin + dir * dot(tc - origin, dir);
        tc = mix(tc, foot, k);
    }
    fragColor = texture(tex0, tc) * colorVarying * globalColor;
}
