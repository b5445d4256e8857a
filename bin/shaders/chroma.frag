#version 150
// Colour of the picture (re-tint) and of the paint strokes, three roles chosen by useTexture:
//
// useTexture 0, re-tint: reTint (0..1) colours the picture toward `hue` (a fraction of the colour
// wheel), keeping its brightness; gradient (-1..1) turns every hue by that fraction of the wheel
// times the pixel's brightness, so light and dark parts part ways; reSaturate (-1..1) makes the
// colours richer (down to grey when negative). (reTint 0, gradient 0, reSaturate 0) leaves the
// picture exactly as it is. Only hue, gradient, reSaturate and reTint are read.
//
// useTexture 1, one paint stroke: the brush (tex0, its shape in the alpha channel) is filled with
// the colour (hue, saturation, forceBrightness), all 0..1, turned by gradient and enriched by
// reSaturate as above. The paint texture tex1, read at the brush's own coordinates moved by (texOffX,
// texOffY) pixels, gives the stroke its grain; reTint weighs the sampled colour against the paint
// texture's own colour (1 all sampled colour, 0 all paint). intensity (0..1) lets the brush image's
// own colour through. Without a paint texture the strokes are flat.
//
// useTexture 2, many strokes in one draw: as 1, but each stroke brings its colour in the vertex
// colour (hue, saturation, brightness) and its texture offset in the vertex stage's `extra`
// (stampOffset). hue, saturation, forceBrightness, texOffX and texOffY are not read.
uniform sampler2DRect tex0;
uniform sampler2DRect tex1;
uniform vec4 globalColor;
uniform float useTexture;
uniform float WIDTH;
uniform float HEIGHT;
uniform float hue;
uniform float gradient;
uniform float reSaturate;
uniform float reTint;
uniform float intensity;
uniform float saturation;
uniform float forceBrightness;
uniform float texOffX;
uniform float texOffY;
in vec2 texCoordVarying;
in vec4 colorVarying;
flat in vec2 stampOffset;
out vec4 fragColor;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

vec3 rgb2hsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 hsv2rgb(vec3 c) {
    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}
float finite(float v, float lo, float hi) { return isnan(v) ? 0.0 : clamp(v, lo, hi); }

// gradient turn and saturation on a colour given as hsv
vec3 shade(vec3 hsv) {
    float g = finite(gradient, -1.0, 1.0);
    float s = finite(reSaturate, -1.0, 1.0);
    hsv.x = fract(hsv.x + g * hsv.z);
    if (s > 0.0) hsv.y = 1.0 - pow(1.0 - clamp(hsv.y, 0.0, 1.0), 1.0 + 3.0 * s);
    else hsv.y *= 1.0 + s;
    return hsv;
}

vec3 paintStroke(vec3 hsb, vec2 offset, vec4 brush) {
    vec3 rgb = hsv2rgb(shade(clamp(hsb, 0.0, 1.0)));
    ivec2 paintSize = textureSize(tex1);
    if (paintSize.x > 1 && paintSize.y > 1) {
        vec3 paint = texture(tex1, texCoordVarying + offset).rgb;
        vec3 grained = clamp(rgb * (0.55 + 0.9 * dot(paint, kLuma)), 0.0, 1.0);
        rgb = mix(paint, grained, finite(reTint, 0.0, 1.0));
    }
    return mix(rgb, brush.rgb * rgb, finite(intensity, 0.0, 1.0));
}

void main() {
    vec4 c = texture(tex0, texCoordVarying);
    if (useTexture > 1.5) {
        vec3 rgb = paintStroke(colorVarying.rgb, stampOffset, c);
        fragColor = vec4(rgb, c.a) * globalColor;
        return;
    }
    c *= colorVarying;
    if (useTexture > 0.5) {
        vec3 rgb = paintStroke(vec3(hue, saturation, forceBrightness), vec2(texOffX, texOffY), c);
        fragColor = vec4(rgb, c.a) * globalColor;
        return;
    }
    float t = finite(reTint, 0.0, 1.0);
    if (t == 0.0 && finite(gradient, -1.0, 1.0) == 0.0 && finite(reSaturate, -1.0, 1.0) == 0.0) {
        fragColor = c * globalColor;
        return;
    }
    vec3 hsv = shade(rgb2hsv(clamp(c.rgb, 0.0, 1.0)));
    vec3 rgb = hsv2rgb(hsv);
    vec3 tinted = hsv2rgb(vec3(fract(isnan(hue) ? 0.0 : hue), max(hsv.y, 0.6), hsv.z));
    fragColor = vec4(mix(rgb, tinted, t), c.a) * globalColor;
}
