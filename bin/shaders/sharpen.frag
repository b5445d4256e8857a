#version 150
// Sharpen (unsharp mask): the picture minus a blurred copy of itself, added back `sharpen` times
// (0 leaves the picture as it is). nPixels is the radius of the blur (at most 16 pixels). mode 0
// blurs with a cross of samples, 1 with a square, 2 sharpens only the brightness (colours stay).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float sharpen;
uniform float nPixels;
uniform int mode;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

void main() {
    vec2 tc = texCoordVarying;
    vec4 c = texture(tex0, tc) * colorVarying;
    float k = isnan(sharpen) ? 0.0 : clamp(sharpen, -4.0, 16.0);
    if (k == 0.0) {
        fragColor = c * globalColor;
        return;
    }
    float r = clamp(isnan(nPixels) ? 1.0 : nPixels, 1.0, 16.0);
    vec3 blur = vec3(0.0);
    if (mode == 1) {
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) blur += texture(tex0, tc + vec2(i, j) * r).rgb;
        blur /= 9.0;
    } else {
        blur = (texture(tex0, tc + vec2(r, 0.0)).rgb + texture(tex0, tc - vec2(r, 0.0)).rgb +
                texture(tex0, tc + vec2(0.0, r)).rgb + texture(tex0, tc - vec2(0.0, r)).rgb + c.rgb) / 5.0;
    }
    vec3 rgb;
    if (mode == 2) {
        float l = dot(c.rgb, kLuma);
        float lb = dot(blur, kLuma);
        float l2 = clamp(l + k * (l - lb), 0.0, 1.0);
        rgb = c.rgb * (l2 / max(l, 0.004));
        if (l < 0.004) rgb = vec3(l2);
    } else {
        rgb = c.rgb + k * (c.rgb - blur);
    }
    fragColor = vec4(clamp(rgb, 0.0, 1.0), c.a) * globalColor;
}
