// The shell's globals, with the values they hold before the setup dialog runs.
#include "shell/shell.h"

std::atomic<int> quitRequests{0};
int playbackStarted = 0;
int loadingSteps = 0;
int windowWidth = 640, windowHeight = 480;
int renderTexWidth = 0, renderTexHeight = 0;

int fullscreen = 1;
int loopMusic = 0;
int fsaaEnabled = 1;
int displayMode = -1;
int fewerFlashes = 0;
float displayAspect = 1.2f;
float viewFraction = 0.75f;

int windowReplacing = 0;
