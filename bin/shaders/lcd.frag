#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// LCD look: every pixel becomes a cell of red, green and blue stripes with a dark gap row, the
// cells growing with intensity (3 to 9 pixels wide) and shifted by offset pixels. intensity 0
// leaves the picture unchanged.
uniform float intensity;
uniform float offset;

void main() {
    vec2 tc = texCoordVarying;
    float k = clamp(intensity, 0.0, 1.0);
    float cell = floor(3.0 + 6.0 * k);
    vec2 p = tc + vec2(offset, 0.0);
    vec2 cellCentre = floor(p / cell) * cell - vec2(offset, 0.0) + 0.5 * cell;
    vec4 c = texture(tex0, k > 0.0 ? cellCentre : tc);
    float sub = floor(mod(p.x, cell) / (cell / 3.0));
    vec3 mask = sub < 1.0 ? vec3(1.0, 0.25, 0.25) : (sub < 2.0 ? vec3(0.25, 1.0, 0.25) : vec3(0.25, 0.25, 1.0));
    if (mod(p.y, cell) < 1.0) mask *= 0.5;
    vec3 rgb = mix(c.rgb, clamp(c.rgb * mask * 1.6, 0.0, 1.0), k);
    fragColor = vec4(rgb, c.a) * globalColor;
}
