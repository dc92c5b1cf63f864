// The scene table, drawn once through desktop GL and once through the layer.
#pragma once

namespace desktopscenes {
int sceneCount();
const char* sceneName(int index);
void drawScene(int index);
void readScene(unsigned char* rgba);  // sceneSize x sceneSize, bottom row first
}  // namespace desktopscenes

namespace layerscenes {
int sceneCount();
const char* sceneName(int index);
void drawScene(int index);
void readScene(unsigned char* rgba);
}  // namespace layerscenes

constexpr int fixedglSceneSize = 64;
