// tinyobj.cpp: the OBJ reader's code for a build without the target's
// libtinyobjloader (scripts/test-arch.sh), from the header Debian ships.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
