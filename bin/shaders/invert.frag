#version 150
// Colour inversion, whole frame or by a circle, and the strobe.
// mode 0 leaves the picture as it is; mode 1 inverts; mode 2 or more inverts and lifts the picture
// toward white (a harder strobe flash).
// circle 0 inverts the whole frame; a positive circle inverts inside a centred disc whose radius is
// circle x half the frame diagonal, a negative one inverts outside that disc.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform float circle;
uniform int mode;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    if (mode <= 0) {
        fragColor = c * globalColor;
        return;
    }
    bool inside = true;
    float amount = isnan(circle) ? 0.0 : clamp(circle, -4.0, 4.0);
    if (amount != 0.0 && WIDTH > 0.0 && HEIGHT > 0.0) {
        vec2 centre = vec2(WIDTH, HEIGHT) * 0.5;
        float radius = abs(amount) * length(centre);
        float d = distance(texCoordVarying, centre);
        inside = amount > 0.0 ? d <= radius : d > radius;
    }
    vec3 rgb = c.rgb;
    if (inside) {
        rgb = vec3(1.0) - rgb;
        if (mode >= 2) rgb = mix(rgb, vec3(1.0), 0.5);
    }
    fragColor = vec4(rgb, c.a) * globalColor;
}
