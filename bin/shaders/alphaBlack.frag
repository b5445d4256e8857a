#version 150
// Black becomes transparent, so that what is drawn lays only its lit parts over the target.
// Two users: the feedback scene sets "alphaOffset" (a gain on the key; 1 = the plain key) for its
// nested scene, the cinema mixer sets "thresh" (the brightness below which a pixel is transparent;
// 0 = only black). Each user leaves the other's uniform at 0: "alphaOffset" of 0 or less counts as 1.
// Untextured drawing (coordinates (0, 0) everywhere) takes the vertex colour.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float alphaOffset;
uniform float thresh;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    ivec2 s0 = textureSize(tex0);
    bool textured = (s0.x > 1 || s0.y > 1) && texCoordVarying != vec2(0.0);
    vec4 c = textured ? texture(tex0, texCoordVarying) * colorVarying : colorVarying;
    float t = (isnan(thresh) || isinf(thresh)) ? 0.0 : clamp(thresh, 0.0, 1.0);
    float gain = (alphaOffset > 0.0 && !isinf(alphaOffset)) ? alphaOffset : 1.0;
    float bright = max(c.r, max(c.g, c.b));
    float key = clamp((bright - t) * 20.0 * gain, 0.0, 1.0);
    fragColor = vec4(c.rgb, c.a * key) * globalColor;
}
