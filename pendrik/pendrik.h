// pendrik: the glTF reader of level scenes and character models (GLB container, scene, placements, model
// meshes, skins and animations, images) and its guarded file reader.
// Include only this.
#pragma once
#include "pendrik/src/scene/files.h"
#include "pendrik/src/scene/glb.h"
#include "pendrik/src/scene/model.h"
#include "pendrik/src/scene/scene.h"
