// hullark: the collision world (bounding-volume hierarchies, capsule and ray queries). Include only this.
#pragma once
#include "hullark/src/bvh/collider.h"
#include "hullark/src/bvh/geometry.h"
