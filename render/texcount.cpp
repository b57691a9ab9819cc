// texcount.cpp: the number of tiles the texture set is cut into. It sits
// apart from the texture set so that the world tools can check texture
// numbers against it without linking the texture loader and the display.
#include "render/mapping.h"

uint16_t TexturesNumber = 15;
