#version 150
// Shared vertex stage: positions through the kit's matrix, texture coordinates in pixels.
uniform mat4 modelViewProjectionMatrix;
in vec4 position;
in vec2 texcoord;
in vec4 color;
out vec2 texCoordVarying;
out vec4 colorVarying;
void main() {
    texCoordVarying = texcoord;
    colorVarying = color;
    gl_Position = modelViewProjectionMatrix * position;
}
