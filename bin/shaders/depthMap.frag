#version 150
// Depth map of the picture-bank scene: the brightness of the picture as a grey depth, mixed in by
// `amount` (0 leaves the picture as it is, 1 shows the depth alone).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float amount;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    float a = isnan(amount) ? 0.0 : clamp(amount, 0.0, 1.0);
    float depth = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    fragColor = vec4(mix(c.rgb, vec3(depth), a), c.a) * globalColor;
}
