// pendrik: the level scene reader (GLB container, scene, placements, images) and its guarded file reader.
// Include only this.
#pragma once
#include "pendrik/src/scene/files.h"
#include "pendrik/src/scene/glb.h"
#include "pendrik/src/scene/scene.h"
