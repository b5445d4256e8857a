#version 150
// The shared vertex stage, and the batched paint strokes' texture offset: each stroke's vertices
// bring it in `extra`, handed on unchanged (flat) to every fragment of the stroke.
uniform mat4 modelViewProjectionMatrix;
in vec4 position;
in vec2 texcoord;
in vec4 color;
in vec2 extra;
out vec2 texCoordVarying;
out vec4 colorVarying;
flat out vec2 stampOffset;
void main() {
    texCoordVarying = texcoord;
    colorVarying = color;
    stampOffset = extra;
    gl_Position = modelViewProjectionMatrix * position;
}
