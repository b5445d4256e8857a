#version 150
// Projection masks: black over the parts of the frame that must not reach the surface. mode 2: an
// ellipse inscribed in the frame, scaled by |thresh| (1 reaches the corners); a positive thresh keeps
// the inside, a negative one the outside. mode 1: a horizontal band around the middle row, |thresh|
// of the frame high (1 keeps everything); positive keeps the band, negative the rest. Edges are one
// pixel soft. Any other mode leaves the picture as it is. WIDTH and HEIGHT are the picture's size
// (0 means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float thresh;
uniform float mode;
uniform float WIDTH;
uniform float HEIGHT;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    vec4 c = texture(tex0, tc) * colorVarying;
    float th = isnan(thresh) ? 0.0 : clamp(thresh, -4.0, 4.0);
    float keep = 1.0;
    if (abs(mode - 2.0) < 0.5) {
        // distance in pixels from the ellipse's rim, along the short half axis
        vec2 half_ = 0.5 * size * 1.41421356 * abs(th);
        vec2 p = tc - 0.5 * size;
        float e = length(p / max(half_, vec2(0.001)));
        float px = (e - 1.0) * min(half_.x, half_.y);
        float inside = 1.0 - clamp(px + 0.5, 0.0, 1.0);
        keep = th >= 0.0 ? inside : 1.0 - inside;
    } else if (abs(mode - 1.0) < 0.5) {
        float halfH = 0.5 * size.y * abs(th);
        float px = abs(tc.y - 0.5 * size.y) - halfH;
        float inside = 1.0 - clamp(px + 0.5, 0.0, 1.0);
        keep = th >= 0.0 ? inside : 1.0 - inside;
    }
    fragColor = vec4(c.rgb * keep, c.a) * globalColor;
}
