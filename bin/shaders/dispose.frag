#version 150
// Dispose: the picture is cut into horizontal bands and each band is moved by its own fixed random
// amount, up or down by yShift and sideways by xShift (fractions of a quarter of the frame; the
// picture wraps around). freq sets the number of bands (0.2 gives about ten; more, thinner bands).
// (yShift 0, xShift 0) leaves the picture as it is. WIDTH and HEIGHT are the picture's size (0 means
// the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform float freq;
uniform float yShift;
uniform float xShift;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

float hash11(float p) {
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    float ys = isnan(yShift) ? 0.0 : clamp(yShift, -4.0, 4.0);
    float xs = isnan(xShift) ? 0.0 : clamp(xShift, -4.0, 4.0);
    if (ys != 0.0 || xs != 0.0) {
        float bands = 2.0 + floor(clamp(isnan(freq) ? 0.0 : freq, 0.0, 10.0) * 40.0);
        float bandH = size.y / bands;
        float k = floor(tc.y / bandH);
        vec2 d = vec2(xs * (hash11(k + 1.7) * 2.0 - 1.0), ys * (hash11(k * 3.1 + 11.3) * 2.0 - 1.0));
        tc = mod(tc + d * 0.25 * size, size);
    }
    fragColor = texture(tex0, tc) * colorVarying * globalColor;
}
